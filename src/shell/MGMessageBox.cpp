/*
 * Implements a modal message box with an optional picture, a message, a note or link, an optional
 * check button and up to three buttons, and the static operations that build one, show it and
 * return the answer. Each static operation fills a Question and passes it to runQuestion.
 * runQuestion applies the setters in a fixed order, grows the box to fit its text and keeps it on
 * screen, lets a test hook see the box, then runs it modally. Setters that change the buttons,
 * picture, check button or link call layoutControls, which places everything top-down from the
 * current size. The verify layout and a link's fixed button frames take precedence over that. The
 * answer is the button's code, plus 3 when the check button is ticked.
 */
#include "shell/MGMessageBox.h"

#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "controls/PlainGlyphs.h"
#include "controls/PlainText.h"
#include "controls/QVUrlLabel.h"
#include "platform/AddressMask.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/log/ScribletLogger.h"
#include "shell/ShellDialogParts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>

namespace {

// A function-local static, empty until a test sets a hook.
MGMessageBox::RunHook &runHook()
{
    static MGMessageBox::RunHook hook;
    return hook;
}

// Qt's y grows downwards; the frames given bottom-up (y from the bottom edge) are turned here.
QRect fromBottom(int windowHeight, int x, int y, int w, int h)
{
    // For example, window height 200 with y 20 and h 32 gives a top edge of 148.
    return QRect(x, windowHeight - y - h, w, h);
}

} // namespace

void MGMessageBox::setRunHookForTesting(RunHook hook)
{
    // The stored hook runs on every box runQuestion shows, until another hook replaces it.
    runHook() = std::move(hook);
}

MGMessageBox::MGMessageBox(QWidget *parent) : ShellDialog(parent)
{
    setObjectName(QStringLiteral("MGMessageBox"));
    resize(DefaultWidth, DefaultHeight);
    setModal(true);

    m_imageView = new QLabel(this);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->hide();

    m_messageTextField = ShellDialogParts::wrappedLabel(this, Qt::AlignLeft | Qt::AlignTop, 14, QStringLiteral("#2f3439"));
    m_messageTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mf = m_messageTextField->font();
    mf.setWeight(QFont::DemiBold);
    m_messageTextField->setFont(mf);

    m_noteTextField = ShellDialogParts::wrappedLabel(this, Qt::AlignLeft | Qt::AlignTop, 12, QStringLiteral("#7b848c"));

    m_urlTextField = new QVUrlLabel(this);
    m_urlTextField->hide();

    m_noteCheckButton = new MGCheckButton(this);
    m_noteCheckButton->hide();

    using ShellDialogParts::dialogButton;
    m_noButton = dialogButton(this, QStringLiteral("otherButton"), MGHoverButton::DisplayAccentText,
                              MainBundle::localizedString("NO"));
    m_yesButton = dialogButton(this, QStringLiteral("defaultButton"), MGHoverButton::DisplayFilled,
                               MainBundle::localizedString("YES"));
    m_threeButton = dialogButton(this, QStringLiteral("thirdButton"), MGHoverButton::DisplayAccentText);
    m_threeButton->hide();
    // Each button passes itself, so clickButton can tell which one answered.
    for (MGHoverButton *b : {m_noButton, m_yesButton, m_threeButton})
        connect(b, &QAbstractButton::clicked, this, [this, b] { clickButton(b); });
    // Places the controls once at the default size; later setters and resizes place them again.
    layoutControls();
}

// ---- class operations

// What one class operation puts into its box; unset texts keep the box's defaults.
struct MGMessageBox::Question
{
    // Null strings leave the box's own defaults, because the setters skip null text; threeButton
    // and checkTitle are skipped even when merely empty.
    QString message, title, note, tip, tipUrl, checkTitle, defaultButton, otherButton, threeButton;
    QImage image;
    QSize frameSize;
    QRect parentRect;
    bool onlyDefault = false;
};

int MGMessageBox::runQuestion(const Question &q)
{
    // The order of the setters matters: size before placement, link before buttons.
    MGMessageBox box;
    box.setFrameSize(q.frameSize);
    box.setFrameOriginWithParentRect(q.parentRect);
    box.setTitle(q.title);
    box.setMessage(q.message);
    box.setNote(q.note);
    // A null tipUrl means no link, so the plain note stays. questionWithLink turns a null url into
    // an empty one so that the link form is still used.
    if (!q.tipUrl.isNull()) {
        box.setTip(q.tip);
        box.setTipUrl(q.tipUrl);
    }
    box.setCheckButtonTitle(q.checkTitle);
    box.setDefaultButton(q.defaultButton);
    box.setOtherButton(q.otherButton);
    box.setThreeButton(q.threeButton);
    box.setImage(q.image);
    if (q.onlyDefault)
        box.setHiddenOtherButton();
    // A long list of names or a long path would be cut at the box's fixed size.
    if (box.fitToText()) {
        // The size changed, so the box is placed over the parent again before it is clamped.
        box.setFrameOriginWithParentRect(q.parentRect);
        // Grown past its parent, the box still stays on the parent's screen.
        const QScreen *screen = q.parentRect.isEmpty() ? nullptr : QGuiApplication::screenAt(q.parentRect.center());
        if (!screen)
            screen = box.screen();
        if (screen) {
            const QRect room = screen->availableGeometry();
            // std::max keeps each upper bound at least its lower bound, so a box larger than the
            // room is pinned to the room's left or top edge. With room 0–1919 and width 600, x is
            // kept within 0–1320.
            box.move(std::clamp(box.x(), room.left(), std::max(room.left(), room.right() + 1 - box.width())),
                     std::clamp(box.y(), room.top(), std::max(room.top(), room.bottom() + 1 - box.height())));
        }
    }
    // The hook sees the fully set-up box just before it runs, for example to read its texts or
    // close it.
    if (runHook())
        runHook()(&box);
    return box.runModal();
}

int MGMessageBox::message(const QString &message, const QString &title, const QString &question,
                          const QString &defaultButton, const QString &otherButton, const QImage &image,
                          const QRect &parentRect)
{
    Question q;
    // The question text becomes the box's note.
    q.message = message, q.title = title, q.note = question, q.defaultButton = defaultButton;
    q.otherButton = otherButton, q.image = image, q.parentRect = parentRect;
    return runQuestion(q);
}

int MGMessageBox::message(const QString &message, const QString &title, const QString &question,
                          const QString &defaultButton, const QString &otherButton, const QImage &image,
                          const QSize &frameSize, const QRect &parentRect)
{
    Question q;
    q.message = message, q.title = title, q.note = question, q.defaultButton = defaultButton;
    q.otherButton = otherButton, q.image = image, q.frameSize = frameSize, q.parentRect = parentRect;
    return runQuestion(q);
}

int MGMessageBox::messageWithNote(const QString &message, const QString &title, const QString &note,
                                  const QString &defaultButton, const QImage &image, const QRect &parentRect)
{
    Question q;
    q.message = message, q.title = title, q.note = note, q.defaultButton = defaultButton;
    q.image = image, q.parentRect = parentRect, q.onlyDefault = true;
    return runQuestion(q);
}

int MGMessageBox::warning(const QString &message, const QString &title, const QString &note,
                          const QString &defaultButton, const QImage &image, const QRect &parentRect)
{
    return messageWithNote(message, title, note, defaultButton, image, parentRect);
}

int MGMessageBox::question(const QString &message, const QString &title, const QString &defaultButton,
                           const QString &otherButton, const QImage &image, const QRect &parentRect)
{
    Question q;
    q.message = message, q.title = title, q.defaultButton = defaultButton, q.otherButton = otherButton;
    q.image = image, q.parentRect = parentRect;
    return runQuestion(q);
}

int MGMessageBox::question(const QString &message, const QString &title, const QString &note,
                           const QString &defaultButton, const QString &otherButton, const QString &threeButton,
                           const QImage &image, const QRect &parentRect)
{
    Question q;
    q.message = message, q.title = title, q.note = note, q.defaultButton = defaultButton;
    q.otherButton = otherButton, q.threeButton = threeButton, q.image = image, q.parentRect = parentRect;
    return runQuestion(q);
}

int MGMessageBox::questionWithLink(const QString &message, const QString &title, const QString &note,
                                   const QString &noteUrl, const QString &defaultButton, const QString &otherButton,
                                   const QImage &image, const QRect &parentRect)
{
    Question q;
    // A null url becomes an empty, non-null one, so runQuestion still switches the box to the link
    // form.
    q.message = message, q.title = title, q.tip = note, q.tipUrl = noteUrl.isNull() ? QStringLiteral("") : noteUrl;
    q.defaultButton = defaultButton, q.otherButton = otherButton, q.image = image;
    // A fixed 600 × 220 frame; fitToText leaves it alone because setTipUrl fixes the button
    // frames.
    q.frameSize = QSize(600, 220), q.parentRect = parentRect;
    return runQuestion(q);
}

int MGMessageBox::questionWithLink(const QString &message, const QString &title, const QString &note,
                                   const QString &noteUrl, const QSize &frameSize, const QString &defaultButton,
                                   const QImage &image, const QRect &parentRect)
{
    Question q;
    q.message = message, q.title = title, q.tip = note, q.tipUrl = noteUrl.isNull() ? QStringLiteral("") : noteUrl;
    q.defaultButton = defaultButton, q.image = image, q.frameSize = frameSize, q.parentRect = parentRect;
    q.onlyDefault = true;
    return runQuestion(q);
}

int MGMessageBox::questionWithNoAskCheck(const QString &message, const QString &title, const QString &noAskCheckTitle,
                                         const QString &defaultButton, const QString &otherButton,
                                         const QImage &image, const QRect &parentRect)
{
    // Delegates with a null third title, so no third button is shown.
    return questionWithNoAskCheck(message, title, noAskCheckTitle, defaultButton, otherButton, QString(), image, parentRect);
}

int MGMessageBox::questionWithNoAskCheck(const QString &message, const QString &title, const QString &noAskCheckTitle,
                                         const QString &defaultButton, const QString &otherButton,
                                         const QString &threeButton, const QImage &image, const QRect &parentRect)
{
    Question q;
    q.message = message, q.title = title, q.checkTitle = noAskCheckTitle, q.defaultButton = defaultButton;
    q.otherButton = otherButton, q.threeButton = threeButton, q.image = image, q.parentRect = parentRect;
    return runQuestion(q);
}

void MGMessageBox::showHaveTaskmessage(const QRect &parentRect)
{
    messageWithNote(MainBundle::localizedString("Item(s) can't be deleted while transferring. Please wait for a few minutes."),
                    MainBundle::localizedString("Warning!"), QString(), MainBundle::localizedString("OK"), QImage(),
                    parentRect);
}

// ---- setters: nil keeps what the box shows

void MGMessageBox::setTitle(const QString &title) { setTitleText(title); }

void MGMessageBox::setMessage(const QString &message)
{
    // A null message keeps the text already shown.
    if (!message.isNull())
        m_messageTextField->setText(PlainGlyphs::drawable(message, m_messageTextField->font()));
}

void MGMessageBox::setNote(const QString &note)
{
    if (!note.isNull())
        m_noteTextField->setText(PlainGlyphs::drawable(note, m_noteTextField->font()));
}

void MGMessageBox::setTip(const QString &tip)
{
    if (!tip.isNull())
        m_urlTextField->setStringValue(tip);
}

void MGMessageBox::setImage(const QImage &image)
{
    if (image.isNull())
        return;
    // Scaled to fit 48 × 48 with its aspect kept, matching the 48 × 48 slot in layoutControls.
    m_imageView->setPixmap(QPixmap::fromImage(image.scaled(QSize(48, 48), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_imageView->show();
    layoutControls();
}

void MGMessageBox::setDefaultButton(const QString &title)
{
    if (!title.isNull())
        m_yesButton->setTitle(title);
    layoutControls();
}

void MGMessageBox::setOtherButton(const QString &title)
{
    if (!title.isNull())
        m_noButton->setTitle(title);
    layoutControls();
}

void MGMessageBox::setThreeButton(const QString &title)
{
    // Unlike the other button setters, an empty title also leaves the third button hidden.
    if (title.isEmpty())
        return;
    m_threeButton->setTitle(title);
    m_threeButton->show();
    layoutControls();
}

void MGMessageBox::setCheckButtonTitle(const QString &title)
{
    if (title.isEmpty())
        return;
    m_noteCheckButton->setTitle(title);
    m_noteCheckButton->show();
    layoutControls();
}

// The link label takes the note's place. The fixed button frames stop fitToText from resizing the
// box and give the buttons set positions.
void MGMessageBox::setTipUrl(const QString &url)
{
    m_noteTextField->hide();
    m_urlTextField->show();
    m_urlTextField->setUrl(url);
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(13);
    m_urlTextField->setFont(f);
    m_urlTextField->setNormalForegroundColor(QColor::fromRgbF(0.604f, 0.82f, 0.0f));
    m_urlTextField->resetAttributedString();
    m_fixedButtonFrames = true;
    layoutControls();
}

void MGMessageBox::setHiddenNoButton() { setHiddenOtherButton(); }

void MGMessageBox::setHiddenOtherButton()
{
    m_noButton->hide();
    layoutControls();
}

void MGMessageBox::setTitleTextColor(const QColor &c)
{
    if (c.isValid())
        titleTextField()->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
}

void MGMessageBox::setMessageTextColor(const QColor &c)
{
    if (c.isValid())
        m_messageTextField->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
}

void MGMessageBox::setNoteTextColor(const QColor &c)
{
    if (c.isValid())
        m_noteTextField->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
}

void MGMessageBox::setNoteFont(const QFont &f)
{
    m_noteTextField->setFont(f);
}

void MGMessageBox::setFrameSize(const QSize &size)
{
    // An invalid or empty size, such as Question's default, keeps the current size.
    if (size.isValid() && !size.isEmpty())
        resize(size);
}

void MGMessageBox::setVerifyFrameSize(const QSize &windowSize, const QSize &imageSize)
{
    resize(windowSize);
    // Once this is set, layoutControls and fitToText return at once, so the hand-set frames below
    // survive later setters and resizes.
    m_verifyLayout = true;
    const int W = windowSize.width(), H = windowSize.height();
    const int iw = imageSize.width(), ih = imageSize.height();
    // The image is centred vertically: with H 300 and ih 100, the bottom offset is 100, so its top
    // is also 100.
    m_imageView->setGeometry(fromBottom(H, 60, (H - ih) / 2, iw, ih));
    m_messageTextField->setGeometry(fromBottom(H, iw + 110, (H - ih) / 4 + 40, W - 60 - (iw + 110), 2 * ih / 3));
    const QSize b = m_yesButton->size();
    m_yesButton->setGeometry(fromBottom(H, W - b.width() - 20, 20, b.width(), b.height()));
    m_noButton->hide();
}

void MGMessageBox::keyPressEvent(QKeyEvent *e)
{
    // Return and Enter answer with the default button; Escape closes (0).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Return and Enter give the same answer a click on the default button would, including the
        // check button's +3.
        clickButton(m_yesButton);
        return;
    }
    ShellDialog::keyPressEvent(e);
}

void MGMessageBox::resizeEvent(QResizeEvent *e)
{
    ShellDialog::resizeEvent(e);
    layoutControls();
}

void MGMessageBox::layoutControls()
{
    if (m_verifyLayout)
        return;
    const int W = width(), H = height();
    const int top = TitleStripHeight + 18;
    // 92 is the 28 margin plus the 48 image plus a 16 gap.
    const int textX = !m_imageView->isHidden() ? 92 : 28;
    if (!m_imageView->isHidden())
        m_imageView->setGeometry(28, top, 48, 48);
    const int textW = std::max(40, W - textX - 28);
    const int messageH = std::max(20, m_messageTextField->heightForWidth(textW));
    // Half the box at most, unless the box was made tall enough for the whole message.
    const int messageShown = std::min(messageH, std::max(H / 2, H - top - 72 - noteHeight(textW)));
    m_messageTextField->setGeometry(textX, top, textW, messageShown);
    const int noteY = top + messageShown + 8;
    // The note runs down to 64 above the bottom edge, which is where the button row begins.
    m_noteTextField->setGeometry(textX, noteY, textW, std::max(0, H - 64 - noteY));
    // The link label shares the note's place, since setTipUrl hides the note.
    m_urlTextField->setGeometry(textX, noteY, textW, 22);
    // The check button sits 52 above the bottom edge, on the left, below the note.
    m_noteCheckButton->setGeometry(textX, H - 52, std::max(60, m_noteCheckButton->sizeHint().width()), 28);

    if (m_fixedButtonFrames) {
        // Fixed frames: the other button at x 270, 180 wide, and the default button at x 460, both
        // 20 above the bottom.
        m_noButton->setGeometry(fromBottom(H, 270, 20, 180, 32));
        m_yesButton->setGeometry(fromBottom(H, 460, 20, 120, 32));
        return;
    }
    // Otherwise the default, other and third buttons are laid out from 20 inside the right edge,
    // on a row 20 above the bottom.
    ShellDialogParts::placeButtonsFromRight({m_yesButton, m_noButton, m_threeButton}, W - 20, H - 20 - 32, 96, 32);
}

int MGMessageBox::noteHeight(int textWidth) const
{
    // 22 is the link label's height set in layoutControls.
    if (!m_urlTextField->isHidden())
        return 22;
    if (m_noteTextField->isHidden() || m_noteTextField->text().isEmpty())
        return 0;
    return m_noteTextField->heightForWidth(textWidth);
}

bool MGMessageBox::fitToText()
{
    if (m_verifyLayout || m_fixedButtonFrames)
        return false;
    // With no screen, a 1280 × 1024 room is assumed.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    const int textX = !m_imageView->isHidden() ? 92 : 28;
    // The box is never made wider than nine tenths of the screen.
    const int widestBox = screen.width() * 9 / 10;
    // The widest word (a path, a file name) sets the least width: a label wraps only between
    // words. A word wider than the screen allows is broken.
    static const QRegularExpression breaks(QStringLiteral("[\\s\\x{200B}]+"));
    int widest = 0;
    for (QLabel *label : {m_messageTextField, m_noteTextField}) {
        // A hidden note is skipped; the message is always measured.
        if (label->isHidden() && label != m_messageTextField)
            continue;
        const QFontMetrics metrics(label->font());
        // The widest line a label can hold is the widest box minus the text inset, the 28 right
        // margin and 4 pixels of slack.
        const QString broken = PlainText::breakLongWords(label->text(), metrics, widestBox - textX - 28 - 4);
        if (broken != label->text()) {
            label->setText(broken);
            if (label == m_messageTextField)
                keepCopiesWhole();
        }
        for (const QString &word : label->text().split(breaks, Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word) + 4);
    }
    // For example, a 1920 screen gives widestBox 1728. With the image shown (textX 92), a widest
    // word of 900 asks for 1020, so W is the larger of the current width and 1020.
    const int W = std::min(std::max(width(), textX + widest + 28), widestBox);
    const int textW = std::max(40, W - textX - 28);
    const int top = TitleStripHeight + 18;
    const int messageH = std::max(20, m_messageTextField->heightForWidth(textW));
    const int checkH = m_noteCheckButton->isHidden() ? 0 : 36;
    // The height needed is the top offset, the message, an 8 gap, the note, an 8 gap, the check
    // row and 64 for the buttons; the result is capped at nine tenths of the screen height.
    const int needed = top + messageH + 8 + noteHeight(textW) + 8 + checkH + 64;
    const int H = std::min(std::max(height(), needed), screen.height() * 9 / 10);
    // Returning false when the size is unchanged spares runQuestion a second placement.
    if (W == width() && H == height())
        return false;
    resize(W, H);
    layoutControls();
    return true;
}

void MGMessageBox::keepCopiesWhole()
{
    // The message can be selected: what is copied from it must not carry the invisible breaks
    // (a path pasted elsewhere would not be found).
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The flag means the clipboard is connected at most once per box.
    if (!clipboard || m_copiesKeptWhole)
        return;
    m_copiesKeptWhole = true;
    connect(clipboard, &QClipboard::dataChanged, this, [this, clipboard] {
        const QString copied = clipboard->text();
        // Copied text is rewritten only while the message has a selection, and only when it
        // contains the zero-width space.
        if (copied.contains(PlainText::ZeroWidthSpace) && m_messageTextField->hasSelectedText())
            clipboard->setText(QString(copied).remove(PlainText::ZeroWidthSpace));
    });
}

int MGMessageBox::runModal()
{
    // While the application is quitting, 0 is returned without showing the box.
    if (applicationQuitting())
        return 0;
    // What the user was told stays in the log beside the details that led to it.
    // On one line, as the log keeps a line for each thing it was told.
    const auto line = [](const QString &text) {
        // Each text is cut to 2000 characters and masked before it is logged.
        return AddressMask::masked(text.left(2000)).replace(QLatin1Char('\n'), QLatin1String(" / "));
    };
    const QString note = m_urlTextField->isHidden() ? m_noteTextField->text() : m_urlTextField->text();
    ScribletLogInfo(QStringLiteral("box shown: %1 | %2").arg(line(m_messageTextField->text()), line(note)));
    show();
    raise();
    activateWindow();
    return exec();
}

void MGMessageBox::clickButton(QObject *sender)
{
    // The check counts only while the check button is shown and its state is 1.
    const int checked = (!m_noteCheckButton->isHidden() && m_noteCheckButton->state() == 1) ? 1 : 0;
    int code = -1;
    if (sender == m_yesButton)
        code = DefaultButton;
    else if (sender == m_noButton)
        code = OtherButton;
    else if (sender == m_threeButton)
        code = ThirdButton;
    if (code < 0)
        return;
    hide();
    // For example, a click on the third button with the check ticked ends the box with ThirdButton
    // + 3.
    done(code + 3 * checked);
}

void MGMessageBox::orderOutAndStopModal()
{
    // Off the main thread, the call is posted to the main thread, and the QPointer drops it if the
    // box is gone by then.
    if (!dispatch::isMainThread()) {
        QPointer<MGMessageBox> self(this);
        dispatch::async_main([self] {
            if (self)
                self->orderOutAndStopModal();
        });
        return;
    }
    hide();
    done(Closed);
}
