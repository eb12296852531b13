/*
 * A modal question box asked before deleting downloading tasks (types 0 to 2) or before quitting
 * while tasks run (type 5). runModalForType() has setupForType() fill in the question, the
 * confirming button's title and which button Return presses, centres the box over its parent's
 * window and runs it modally. It returns m_returncode, which clickQuit() and clickCancel() set
 * just before ending the run. When the "Don't ask me again" box is shown and ticked, a confirm
 * writes false under the key keyForType() gives for the type.
 */
#include "shell/QuitCheckDialogboxController.h"

#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "controls/PlainGlyphs.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"
#include "shell/NSWindowCommon.h"
#include "shell/ShellDialogParts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {

// A function-local static, so the hook exists from first use. It stays empty unless a test sets
// it, and then runModalForType() skips it.
QuitCheckDialogboxController::RunHook &runHook()
{
    static QuitCheckDialogboxController::RunHook hook;
    return hook;
}

// A round warning sign in the accent colour, drawn once.
QPixmap warningIcon()
{
    // The sign is a bold white "!" centred in the same 44 by 44 square that accentBadge() paints.
    return ShellDialogParts::accentBadge([](QPainter &p) {
        p.setPen(Qt::white);
        QFont f;
        f.setPixelSize(26);
        f.setBold(true);
        p.setFont(f);
        PlainGlyphs::drawText(p, QRect(0, 0, 44, 44), Qt::AlignCenter, QStringLiteral("!"));
    });
}

} // namespace

// Set it before runModalForType(). The hook gets the box after it is set up and placed but before
// it is shown, so a test can press its buttons without a user.
void QuitCheckDialogboxController::setRunHookForTesting(RunHook hook)
{
    runHook() = std::move(hook);
}

QuitCheckDialogboxController::QuitCheckDialogboxController(QWidget *parent) : ShellDialog(parent)
{
    setObjectName(QStringLiteral("QuitCheckDialogbox"));
    setModal(true);
    // The full height is the quit question's; setupForType() takes 15 off it for the delete
    // questions.
    resize(Width, NibHeight);

    m_icon = new QLabel(this);
    m_icon->setPixmap(warningIcon());
    m_text = ShellDialogParts::wrappedLabel(this, Qt::AlignLeft | Qt::AlignTop, 13, QStringLiteral("#2f3439"));

    m_checkbox = new MGCheckButton(this);
    m_checkbox->setTitle(MainBundle::localizedString("Don't ask me again"));
    // The box stays hidden until setupForType() knows the type. clickQuit() skips a hidden box, so
    // types it does not set up never write a setting.
    m_checkbox->hide();

    m_okBtn = ShellDialogParts::dialogButton(this, QStringLiteral("okButton"), MGHoverButton::DisplayDialog,
                                             MainBundle::localizedString("OK"));
    m_cancelBtn = ShellDialogParts::dialogButton(this, QStringLiteral("cancelButton"), MGHoverButton::DisplayDialog,
                                                 MainBundle::localizedString("Cancel"));
    // OK is wired to clickQuit() whatever title it gets later ("Delete" or "Quit").
    connect(m_okBtn, &QAbstractButton::clicked, this, &QuitCheckDialogboxController::clickQuit);
    connect(m_cancelBtn, &QAbstractButton::clicked, this, &QuitCheckDialogboxController::clickCancel);
    setTitleText(MainBundle::localizedString("Fennix Pro"));
    // Places the children now, so they already have their places before any resize event arrives.
    layoutControls();
}

// Type 5 maps to the quit key and 2 to the delete-all key. Every other type, 0, 1, 3 and 4 alike,
// falls through to the single-delete key.
QString QuitCheckDialogboxController::keyForType(int type)
{
    if (type == 5)
        return QStringLiteral("isShowquitWhentaskRunning");
    if (type == 2)
        return QStringLiteral("AlertWhenDeleteAllDownloading");
    return QStringLiteral("AlertWhenDeleteDownloading");
}

void QuitCheckDialogboxController::setupForType(int type)
{
    m_windowType = type;
    QString question;
    QString confirm;
    // Deletions default to Cancel, so Return never deletes by accident; only case 5 turns this on.
    bool defaultIsConfirm = false;
    switch (type) {
    case 0:
    case 1:
        question = MainBundle::localizedString("Are you sure you want to delete these task(s) from the downloading queue?");
        confirm = MainBundle::localizedString("Delete");
        break;
    case 2:
        question = MainBundle::localizedString("Are you sure you want to delete all of the tasks from the downloading queue?");
        confirm = MainBundle::localizedString("Delete");
        break;
    case 5:
        question = MainBundle::localizedString("Some tasks are in progress, are you sure you want to quit?");
        confirm = MainBundle::localizedString("Quit");
        defaultIsConfirm = true;
        break;
    default:
        return;  // types 3 and 4 run as loaded
    }
    m_text->setText(question);
    m_okBtn->setTitle(confirm);
    // Shown only here, so just the four set-up types offer "Don't ask me again".
    m_checkbox->show();
    m_defaultIsConfirm = defaultIsConfirm;
    // The button Return presses is drawn filled, as every other box of the program draws it.
    m_okBtn->setButtonDisplayType(defaultIsConfirm ? MGHoverButton::DisplayFilled : MGHoverButton::DisplayDialog);
    m_cancelBtn->setButtonDisplayType(defaultIsConfirm ? MGHoverButton::DisplayDialog : MGHoverButton::DisplayFilled);
    // The height is set from NibHeight and not from the current height, so running a delete
    // question again does not shrink the box further.
    if (type != 5)
        resize(width(), NibHeight - 15);
    layoutControls();
}

// Once the application quits, this returns whatever m_returncode already holds, without setting up
// or showing the box.
int QuitCheckDialogboxController::runModalForType(int type)
{
    if (applicationQuitting())
        return m_returncode;
    setupForType(type);
    NSWindowCommon::moveToWindowCenter(this, parentWidget() ? parentWidget()->window() : nullptr);
    // The hook runs after setup and centring, so it sees the box as the user would.
    if (runHook())
        runHook()(this);
    show();
    raise();
    // exec()'s own return value is ignored; the answer is m_returncode as set by clickQuit() or
    // clickCancel().
    exec();
    return m_returncode;
}

void QuitCheckDialogboxController::clickQuit()
{
    // Only a visible, ticked box (state 1) turns the key off. synchronize() then writes it at
    // once, so the choice holds even if the program ends right after.
    if (!m_checkbox->isHidden() && m_checkbox->state() == 1) {
        UserDefaults &d = UserDefaults::standard();
        d.setBool(keyForType(m_windowType), false);
        d.synchronize();
    }
    // m_returncode is set before done(), because runModalForType() reads it as soon as exec()
    // returns.
    m_returncode = Confirmed;
    hide();
    done(Confirmed);
}

void QuitCheckDialogboxController::clickCancel()
{
    m_returncode = Cancelled;
    hide();
    done(Cancelled);
}

// Return and Enter go to the button setupForType() chose, so Return quits for type 5 and cancels
// for deletions. Every other key, Escape included, takes ShellDialog's usual handling.
void QuitCheckDialogboxController::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        m_defaultIsConfirm ? clickQuit() : clickCancel();
        return;
    }
    ShellDialog::keyPressEvent(e);
}

// Every size change, setupForType()'s shorter height among them, places the controls again.
void QuitCheckDialogboxController::resizeEvent(QResizeEvent *e)
{
    ShellDialog::resizeEvent(e);
    layoutControls();
}

// The icon sits 24 from the left, with the text at x 84 taking the width up to 24 from the right
// edge. The checkbox and buttons sit 48 above the bottom. For a width of 400 the text is 292 wide,
// and OK ends at 380 with Cancel 10 to its left.
void QuitCheckDialogboxController::layoutControls()
{
    const int W = width(), H = height();
    const int top = TitleStripHeight + 16;
    m_icon->setGeometry(24, top, 44, 44);
    m_text->setGeometry(84, top, W - 84 - 24, 44);
    // The checkbox is at least 120 wide, or wider when its localized title needs it.
    m_checkbox->setGeometry(84, H - 48, std::max(120, m_checkbox->sizeHint().width()), 28);
    // The confirming button sits at the right edge; "Cancel" to its left.
    ShellDialogParts::placeButtonsFromRight({m_okBtn, m_cancelBtn}, W - 20, H - 48, 88, 30);
}
