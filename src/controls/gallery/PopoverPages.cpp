/*
 * Builds gallery pages for pop-over windows, menus, flying pictures, progress bars and animated
 * views, and hands their pictures to a GalleryBook. Top-level windows are first rendered to images
 * by renderAt, then shot as picture labels. Animations are driven by setting their current time
 * directly, with no waiting, and the frames are joined side by side into a captioned strip.
 * popoverPages runs the groups in a fixed order, and each group closes its cards with finishCard.
 */
#include "controls/ATPopupWindow.h"
#include "controls/AddToAnimationView.h"
#include "controls/AddToTaskAnimationWnd.h"
#include "controls/AppImages.h"
#include "controls/CircleAnimationView.h"
#include "controls/CircleImageView.h"
#include "controls/ControlSlices.h"
#include "controls/EditMenu.h"
#include "controls/EditMenuItem.h"
#include "controls/FrameAnimator.h"
#include "controls/ImageAnimationView.h"
#include "controls/MAAttachedWindow.h"
#include "controls/MGAnimationView.h"
#include "controls/MGProgressIndicator.h"
#include "controls/MTArrowPopView.h"
#include "controls/MTPopUpButtonCell.h"
#include "controls/MTThreePartButton.h"
#include "controls/MenuItemView.h"
#include "controls/PlainGlyphs.h"
#include "controls/ProgressBarView.h"
#include "controls/ProgressIndicatorView.h"
#include "controls/ShowTipMessage.h"
#include "controls/gallery/GalleryBook.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include <functional>
#include <memory>

// Gallery pages of the pop-overs, menus, flying pictures, progress and animation views. Windows
// are rendered into pictures first; an animation is shown as a strip of frames.
namespace {

const QColor Caption(95, 107, 122);

QImage renderAt(QWidget *w, qreal ratio)
{
    // A window that is not yet visible is shown off screen first, so it is polished and laid out
    // before render. A widget already visible is rendered as it stands.
    if (w->isWindow() && !w->isVisible()) {
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        QApplication::processEvents();
    }
    QImage img(w->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    // Child widgets are painted into the same image, so a window's content view appears with its
    // frame.
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// A picture as a widget the book can shoot.
QLabel *picture(const QImage &img)
{
    auto *label = new QLabel;
    // A translucent background lets the transparent parts of the picture show the book's page
    // colour.
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setPixmap(QPixmap::fromImage(img));
    return label;
}

QSize pointSize(const QImage &img)
{
    // The size in points: a 200x100 image at ratio 2 gives 100x50.
    return (QSizeF(img.size()) / img.devicePixelRatio()).toSize();
}

void shootPicture(GalleryBook &book, const QString &control, const QString &state, const QImage &img)
{
    // The book takes ownership of the label and deletes it after the shot.
    book.shoot(control, state, picture(img), pointSize(img));
}

// Frames side by side, each captioned with its time.
QImage strip(const QList<QImage> &frames, const QStringList &captions, qreal ratio, int gap = 8)
{
    int w = 0, h = 0;
    for (const QImage &f : frames) {
        // The width adds each frame plus the gap, and the trailing gap is dropped below. std::max
        // keeps the strip one point wide when there are no frames.
        w += pointSize(f).width() + gap;
        h = std::max(h, pointSize(f).height());
    }
    // The caption band is 14 points high only when captions are given.
    const int captionH = captions.isEmpty() ? 0 : 14;
    QImage out(QSize(std::max(1, w - gap), h + captionH) * ratio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    QFont font = QApplication::font();
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(Caption);
    int x = 0;
    for (int i = 0; i < frames.size(); ++i) {
        const QSize s = pointSize(frames[i]);
        // Frames shorter than the tallest are centred vertically.
        p.drawImage(QRectF(QPointF(x, (h - s.height()) / 2.0), QSizeF(s)), frames[i]);
        // Frames beyond the end of the caption list are left uncaptioned.
        if (i < captions.size())
            PlainGlyphs::drawText(p, QRect(x, h, s.width(), captionH), Qt::AlignCenter, captions[i]);
        x += s.width() + gap;
    }
    return out;
}

QWidget *sizedView(int w, int h, const QColor &fill, const QString &text = {})
{
    auto *label = new QLabel(text);
    label->resize(w, h);
    label->setAlignment(Qt::AlignCenter);
    // A fully transparent fill leaves the label unpainted, so the window's own background shows
    // through.
    label->setAutoFillBackground(fill.alpha() > 0);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, fill);
    // Dark text on light fills and white on dark, with a lightness above 128 of 255 counting as
    // light. The transparent fill has lightness 0 and gets white text.
    pal.setColor(QPalette::WindowText, fill.lightness() > 128 ? QColor(31, 41, 51) : QColor(Qt::white));
    label->setPalette(pal);
    return label;
}

// Shoots MAAttachedWindow in several looks, then the shared tip window with text and with a view.
// Each is rendered as a window picture.
void attachedWindows(GalleryBook &book, qreal ratio)
{
    const QString c = QStringLiteral("MAAttachedWindow");
    struct Look { const char *state; int side; bool white; bool arrow; bool squareCorner; };
    // Each look's side value goes to create unchanged, with the point (400, 400) and a 150x60
    // view.
    const Look looks[] = {
        {"default-below", 1, false, true, false}, {"default-right", 2, false, true, false},
        {"default-left", 0, false, true, false},  {"default-above", 3, false, true, false},
        {"white-below-right", 11, true, true, false}, {"white-above-left-square", 8, true, true, true},
        {"scheduler-no-arrow", 1, true, false, false},
    };
    for (const Look &l : looks) {
        // The unique_ptr deletes each window once it has been rendered.
        std::unique_ptr<MAAttachedWindow> w(MAAttachedWindow::create(
            sizedView(150, 60, l.white ? QColor(Qt::white) : QColor(0, 0, 0, 0), QStringLiteral("Scheduled at 23:00")),
            QPointF(400, 400), nullptr, l.side, 0));
        if (l.white) {
            w->setBackgroundColor(Qt::white);
            w->setBorderColor(QColor(213, 218, 224));
            w->setBorderWidth(1.0);
        }
        if (l.squareCorner)
            w->setDrawsRoundCornerBesideArrow(0.0);
        if (!l.arrow) {
            // With no arrow, the base width and height are zeroed as well as the flag, and a 3 px
            // corner is set.
            w->setCornerRadius(3.0);
            w->setArrowBaseWidth(0);
            w->setArrowHeight(0);
            w->setHasArrow(0.0);
        }
        shootPicture(book, c, QLatin1String(l.state), renderAt(w.get(), ratio));
    }
    book.finishCard(c);

    const QString tip = QStringLiteral("ShowTipMessage");
    QWidget host;
    // The host is shown off screen, so the tips are placed against a window that counts as
    // visible.
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(400, 200);
    host.show();
    // The same shared object serves every call below. Each tip is rendered before the next call
    // changes it.
    ShowTipMessage &tips = ShowTipMessage::share();
    for (const QString &text : {QStringLiteral("Download"), QStringLiteral("Convert your videos to any format")}) {
        tips.showTipWithString(text, QPointF(200, 40), &host);
        // Strings under 10 characters are named "short"; "Download" has 8.
        shootPicture(book, tip, text.size() < 10 ? QStringLiteral("short") : QStringLiteral("long"),
                     renderAt(tips.getTipWindow(), ratio));
    }
    auto *view = sizedView(140, 44, QColor(231, 247, 237), QStringLiteral("Any view fits"));
    // The button is a child of the host, so the view tip has a widget on a visible window to be
    // placed against.
    auto *button = new QPushButton(&host);
    button->setGeometry(150, 60, 80, 28);
    tips.showTipWithView(view, button);
    shootPicture(book, tip, QStringLiteral("with-view"), renderAt(tips.getTipWindow(), ratio));
    tips.showTipWithString(QStringLiteral("x"), QPointF(0, 0), &host);  // the text field back in place
    tips.closeTipWindow();
    delete view;
    book.finishCard(tip);
}

// The receiver for menu items. Its slot does nothing, so items have a target and a slot name
// without acting on a pick.
class NoAction : public QObject
{
    Q_OBJECT
public slots:
    void picked(QObject *) {}
};

void menus(GalleryBook &book, qreal ratio)
{
    NoAction target;
    const QString c = QStringLiteral("EditMenu");
    {
        // Each menu lives in its own scope and is destroyed right after its shot.
        EditMenu menu(QImage(), QSizeF(140, 38));
        menu.addItemWithTitle(QStringLiteral("Download MP3"), &target, "picked")->setIsSelected(true);
        shootPicture(book, c, QStringLiteral("download-mp3-selected"), renderAt(&menu, ratio));
    }
    for (const char *state : {"rows", "hover", "hover-selected"}) {
        // The height is 4 + 30 × 4 + 1 + 4 = 129, which matches the four titled items and one
        // separator added below.
        EditMenu menu(QImage(), QSizeF(170, 4 + 30 * 4 + 1 + 4));
        menu.addItemWithTitle(QStringLiteral("Best quality"), &target, "picked")->setIsSelected(true);
        EditMenuItem *mid = menu.addItemWithTitle(QStringLiteral("Medium quality"), &target, "picked");
        menu.addItemWithTitle(QStringLiteral("Audio only"), &target, "picked");
        menu.addSeparator();
        menu.addItemWithTitle(QStringLiteral("Not available"), &target, "picked")->setIsEnable(false);
        // "hover" and "hover-selected" both hover the middle item. Only the second also selects
        // it, which leaves two items selected.
        if (QLatin1String(state) != QLatin1String("rows"))
            mid->mouseEntered();
        if (QLatin1String(state) == QLatin1String("hover-selected"))
            mid->setIsSelected(true);
        shootPicture(book, c, QLatin1String(state), renderAt(&menu, ratio));
    }
    {
        EditMenu menu(QSizeF(170, 96), true);
        for (const char *t : {"Pixel 8", "Galaxy Tab S9", "iPhone 15", "Car play", "Walkman"})
            menu.addItem(QString::fromLatin1(t), &target, "picked");
        // The five items are arranged in a 96-high frame before the second item is hovered.
        menu.arrangeFrame();
        menu.itemAtIndex(1)->mouseEntered();
        shootPicture(book, c, QStringLiteral("scrolling"), renderAt(&menu, ratio));
    }
    book.finishCard(c);

    const QString m = QStringLiteral("MenuItemView");
    const struct { const char *title; const char *icon; } rows[] = {
        {"Do nothing", "mainform-564"}, {"Shut down", "mainform-565"}, {"Sleep", "mainform-566"},
        {"Quit the application", "mainform-567"}};
    for (int i = 0; i < 4; ++i) {
        for (const char *state : {"normal", "selected", "disabled"}) {
            // Only the first row gets a disabled shot: 3 + 2 + 2 + 2 = 9 shots in all.
            if (i > 0 && QLatin1String(state) == QLatin1String("disabled"))
                continue;
            auto *v = new MenuItemView;
            v->setTitle(QString::fromLatin1(rows[i].title));
            v->setIcon(ControlSlices::image(QString::fromLatin1(rows[i].icon)));
            v->setTagValue(i + 1);
            v->setIsSelected(QLatin1String(state) == QLatin1String("selected"));
            v->setIsEnable(QLatin1String(state) != QLatin1String("disabled"));
            // Shot names look like "1-normal" or "4-selected".
            book.shoot(m, QStringLiteral("%1-%2").arg(i + 1).arg(QLatin1String(state)), v, QSize(200, 36));
        }
    }
    book.finishCard(m);
}

void arrowPopAndButtons(GalleryBook &book)
{
    const QString c = QStringLiteral("MTArrowPopView");
    for (const char *state : {"normal", "hover-second-row", "no-pictures"}) {
        // "no-pictures" passes empty slice names for all three parts.
        const bool art = QLatin1String(state) != QLatin1String("no-pictures");
        auto *v = new MTArrowPopView(art ? QStringLiteral("findlist_t") : QString(),
                                     art ? QStringLiteral("findlist_m") : QString(),
                                     art ? QStringLiteral("findlist_b") : QString(), true);
        v->addOneRowString(QStringLiteral("Show downloaded file"));
        v->addOneRowString(QStringLiteral("Show converted file"));
        // Stays empty for every state but one; shoot checks it before calling it.
        std::function<void(QWidget *)> prepare;
        if (QLatin1String(state) == QLatin1String("hover-second-row"))
            prepare = [](QWidget *w) {
                const QPointF p(60, 80 - 20);  // 20 above the bottom: hit row 0, the lower row
                QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(w, &e);
            };
        book.shoot(c, QLatin1String(state), v, QSize(260, 80), prepare);
    }
    book.finishCard(c);

    const QString p = QStringLiteral("MTPopUpButtonCell");
    for (const char *state : {"normal", "disabled", "long-title"}) {
        auto *b = new MTPopUpButtonCell;
        b->addItem(QLatin1String(state) == QLatin1String("long-title") ? QStringLiteral("MP4 video, 1080p, H.264 and AAC")
                                                                      : QStringLiteral("MP4 video"));
        b->setEnabled(QLatin1String(state) != QLatin1String("disabled"));
        book.shoot(p, QLatin1String(state), b, QSize(160, 26));
    }
    book.finishCard(p);

    const QString t = QStringLiteral("MTThreePartButton");
    for (const char *state : {"normal", "pressed", "fitted-right-edge"}) {
        auto *b = new MTThreePartButton;
        b->resize(120, 26);
        b->setHeadImg(AppImages::named(QStringLiteral("select_l")), AppImages::named(QStringLiteral("select_m")),
                      AppImages::named(QStringLiteral("select_l")).mirrored(true, false));
        b->setAlterHead(AppImages::named(QStringLiteral("select_l")), AppImages::named(QStringLiteral("select_m")),
                        AppImages::named(QStringLiteral("select_l")).mirrored(true, false));
        b->setTitle(QStringLiteral("Transfer"));
        std::function<void(QWidget *)> prepare;
        if (QLatin1String(state) == QLatin1String("pressed")) {
            b->setForeColor(QColor(231, 247, 237));
            // setDown runs in prepare, after the page has been shown and its events processed.
            prepare = [](QWidget *w) { static_cast<MTThreePartButton *>(w)->setDown(true); };
        } else if (QLatin1String(state) == QLatin1String("fitted-right-edge")) {
            prepare = [](QWidget *w) {
                auto *b = static_cast<MTThreePartButton *>(w);
                b->scaleToFitTitle(QStringLiteral("Transfer All"), 2, 14);
                // The head images are set again after scaleToFitTitle.
                b->setHeadImg(AppImages::named(QStringLiteral("select_l")), AppImages::named(QStringLiteral("select_m")),
                              AppImages::named(QStringLiteral("select_l")).mirrored(true, false));
            };
        }
        book.shoot(t, QLatin1String(state), b, QSize(120, 26), prepare);
    }
    book.finishCard(t);
}

// Shoots ATPopupWindow's bounce as a strip of frames plus its settled state, then
// AddToTaskAnimationWnd's flight as one trail image.
void bounceAndFlight(GalleryBook &book, qreal ratio)
{
    // The bounce: a small wait-transfer card growing past its size, back below it, settling.
    const QString b = QStringLiteral("ATPopupWindow");
    // The window is owned on the stack and shown off screen; its content view carries the card
    // that bounces.
    ATPopupWindow window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.setGeometry(300, 300, 180, 70);
    QWidget *content = window.contentView();
    content->setGeometry(0, 0, 180, 70);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::white);
    content->setPalette(pal);
    auto *text = new QLabel(QStringLiteral("3 files wait for a device"), content);
    text->setGeometry(12, 10, 160, 20);
    auto *button = new QPushButton(QStringLiteral("Transfer"), content);
    button->setGeometry(12, 36, 90, 24);
    window.show();
    QList<QImage> frames;
    QStringList captions;
    // Each frame restarts the bounce and runs it to its time through the phases (0.2, 0.1, 0.1 s).
    for (int ms : {0, 60, 120, 200, 250, 300, 350, 400}) {
        // popup restarts the bounce, so every frame is timed from zero.
        window.popup();
        int left = ms;
        // Each finished phase is run to its end so the window moves on to the next, and the
        // remainder is set within the current phase. For 250 ms, 200 finishes the first phase and
        // the second is set to 50.
        while (window.isBouncing() && left >= window.animation()->duration()) {
            left -= window.animation()->duration();
            window.animation()->setCurrentTime(window.animation()->duration());
        }
        if (window.isBouncing())
            window.animation()->setCurrentTime(left);
        // The bounce stays near the card: crop the grown window's empty margins.
        const QImage grown = renderAt(&window, ratio);
        // While bouncing, the window is larger than the card, so a 240x100 point area from (60,
        // 28) is kept, scaled to device pixels. A settled window is used whole.
        const QImage cropped = window.isBouncing() ? grown.copy(QRectF(60 * ratio, 28 * ratio, 240 * ratio, 100 * ratio).toRect())
                                                   : grown;
        frames << cropped;
        // Captions read like "0.25 s".
        captions << QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 2);
    }
    shootPicture(book, b, QStringLiteral("bounce-strip"), strip(frames, captions, ratio));
    shootPicture(book, b, QStringLiteral("settled"), renderAt(&window, ratio));
    book.finishCard(b);

    // The flight: a green pill from a row to a tool-bar icon, drawn as a trail.
    const QString f = QStringLiteral("AddToTaskAnimationWnd");
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(420, 200);
    host.show();
    AddToTaskAnimationWnd overlay(&host);
    // Start and end rectangles in host coordinates; both are outlined in dashes on the trail.
    const QRectF from(30, 150, 80, 24), to(360, 14, 32, 32);
    overlay.animateImage(QImage(), from, to);
    // The trail image is the host's size at the book's ratio, on white.
    QImage trail(host.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    trail.setDevicePixelRatio(ratio);
    trail.fill(Qt::white);
    {
        QPainter p(&trail);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(213, 218, 224), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(to, 8, 8);
        p.drawRoundedRect(from, 4, 4);
    }
    // Each frame is painted onto the same image to build the trail. renderAt fills with
    // transparent, so earlier frames stay visible.
    for (int ms : {0, 160, 320, 480, 640, 799}) {
        overlay.flightAnimation(0)->setCurrentTime(ms);
        const QImage frame = renderAt(&overlay, ratio);
        QPainter p(&trail);
        p.drawImage(QPointF(0, 0), frame);
    }
    overlay.flightAnimation(0)->setCurrentTime(800);
    shootPicture(book, f, QStringLiteral("flight-trail"), trail);
    book.finishCard(f);
}

// Renders a started frame animation at the given times into a strip.
template <class View>
QImage frameStrip(View *view, FrameAnimator *animator, const QList<int> &times, qreal ratio)
{
    QList<QImage> frames;
    QStringList captions;
    for (int ms : times) {
        animator->animation()->setCurrentTime(ms);
        frames << renderAt(view, ratio);
        captions << QStringLiteral("%1").arg(ms / 1000.0, 0, 'f', 2);
    }
    return strip(frames, captions, ratio);
}

void progressViews(GalleryBook &book, qreal ratio)
{
    const QString c = QStringLiteral("MGProgressIndicator");
    struct V { const char *state; double value, min, max; QRectF margins; };
    // A value of 70 in the range 20 to 120 lies halfway, as the state name says.
    for (const V &v : {V{"empty", 0, 0, 100, {}}, V{"35", 35, 0, 100, {}}, V{"99.5-full", 99.5, 0, 100, {}},
                       V{"min20-max120-value70-half", 70, 20, 120, {}}, V{"margins-60", 60, 0, 100, {2, 2, 2, 2}}}) {
        auto *bar = new MGProgressIndicator;
        bar->setMinValue(v.min);
        bar->setMaxValue(v.max);
        bar->setDoubleValue(v.value);
        bar->setFillMargins(v.margins);
        book.shoot(c, QLatin1String(v.state), bar, QSize(200, 8));
    }
    book.finishCard(c);
    const QString wc = QStringLiteral("MGProgressIndicator-waiting");
    {
        MGProgressIndicator bar;
        bar.resize(120, 8);
        bar.setAnimationImages({QStringLiteral("Animation4-01"), QStringLiteral("Animation4-03"), QStringLiteral("Animation4-05"),
                                QStringLiteral("Animation4-07"), QStringLiteral("Animation4-09"), QStringLiteral("Animation4-11")});
        bar.startAnimation();
        // Six times across 420 ms sample the image sequence. stopAnimation runs only after the
        // strip is rendered.
        shootPicture(book, wc, QStringLiteral("animation4-strip"), frameStrip(&bar, bar.animator(), {0, 90, 170, 250, 340, 420}, ratio));
        bar.stopAnimation();
    }
    {
        MGProgressIndicator bar;
        bar.resize(64, 64);
        // The same indicator without setAnimationImages, at 64x64.
        bar.startAnimation();
        shootPicture(book, wc, QStringLiteral("guide-frames-strip"),
                     frameStrip(&bar, bar.animator(), {0, 80, 150, 220, 290, 360, 430}, ratio));
    }
    book.finishCard(wc);

    const QString s = QStringLiteral("ProgressIndicatorView");
    for (int size : {40, 20}) {
        QList<QImage> frames;
        QStringList captions;
        // Two spinners, at 40 and 20 points, each made and destroyed inside the loop.
        ProgressIndicatorView spinner;
        spinner.resize(size, size);
        spinner.setColor(QColor(31, 41, 51));
        spinner.setSpinning(true);
        for (int step = 0; step < 6; ++step) {
            // Six steps of 1/12 cover 0 to 5/12, captioned "0/12" to "5/12".
            spinner.setDoubleValue(step / 12.0);
            frames << renderAt(&spinner, ratio);
            captions << QStringLiteral("%1/12").arg(step);
        }
        shootPicture(book, s, QStringLiteral("spinning-%1pt-strip").arg(size), strip(frames, captions, ratio));
    }
    // Not set spinning, and shot in green at 40x40.
    auto *stopped = new ProgressIndicatorView;
    stopped->setColor(QColor(32, 192, 91));
    book.shoot(s, QStringLiteral("stopped-green"), stopped, QSize(40, 40));
    book.finishCard(s);

    const QString p = QStringLiteral("ProgressBarView");
    for (double v : {0.0, 40.0, 100.0}) {
        auto *bar = new ProgressBarView;
        bar->setDoubleValue(v);
        // arg of a double gives "value-0", "value-40" and "value-100".
        book.shoot(p, QStringLiteral("value-%1").arg(v), bar, QSize(220, 11));
    }
    auto *themed = new ProgressBarView;
    // Plain 8x3 images stand in for slices: a pale track and a green fill, with the value at 65.
    QImage track(QSize(8, 3), QImage::Format_ARGB32_Premultiplied);
    track.fill(QColor(231, 247, 237));
    QImage fill(QSize(8, 3), QImage::Format_ARGB32_Premultiplied);
    fill.fill(QColor(32, 192, 91));
    themed->setBgImage(track);
    themed->setProgressImage(fill);
    themed->setDoubleValue(65);
    book.shoot(p, QStringLiteral("with-images-65"), themed, QSize(220, 11));
    book.finishCard(p);
}

void animationViews(GalleryBook &book, qreal ratio)
{
    const QString c = QStringLiteral("AnimationViews");
    {
        MGAnimationView v;
        v.resize(60, 16);
        v.startAnimation();
        shootPicture(book, c, QStringLiteral("MGAnimationView-strip"), frameStrip(&v, v.animator(), {0, 85, 170, 255, 340, 425}, ratio));
    }
    {
        AddToAnimationView v;
        v.resize(48, 48);
        QStringList names;
        for (int k = 1; k <= 8; ++k)
            names << QStringLiteral("AddTransferAnimate-%1").arg(k, 2, 10, QLatin1Char('0'));
        v.setAnimationImages(names, QStringLiteral("AddTransferAnimate"));
        v.startAnimation();
        shootPicture(book, c, QStringLiteral("AddToAnimationView-strip"),
                     frameStrip(&v, v.animator(), {0, 130, 260, 390, 510, 640, 770, 900}, ratio));
    }
    {
        ImageAnimationView v;
        v.resize(120, 68);
        v.setValues({ControlSlices::image(QStringLiteral("mainform-595")), ControlSlices::image(QStringLiteral("mainform-663"))});
        v.startAnimation();
        // Two frames, at 0 and 800 ms.
        shootPicture(book, c, QStringLiteral("ImageAnimationView-strip"), frameStrip(&v, v.animator(), {0, 800}, ratio));
    }
    {
        QWidget page;
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.resize(64, 64);
        // Unlike the views above, this one is parented to a shown page before startAnimating.
        auto *circle = new CircleImageView(&page);
        circle->resize(64, 64);
        circle->setImage(ControlSlices::image(QStringLiteral("id1-02002_"), QStringLiteral("Animation")));
        page.show();
        circle->startAnimating();
        QList<QImage> frames;
        QStringList captions;
        for (int ms : {0, 125, 250, 375, 500}) {
            // Rotation is driven through rotation() instead of an animator, in 125 ms steps.
            circle->rotation()->setCurrentTime(ms);
            frames << renderAt(circle, ratio);
            captions << QStringLiteral("%1").arg(ms / 1000.0, 0, 'f', 2);
        }
        shootPicture(book, c, QStringLiteral("CircleImageView-strip"), strip(frames, captions, ratio));
    }
    {
        QWidget page;
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.resize(64, 64);
        auto *wait = new CircleAnimationView(&page);
        wait->resize(64, 64);
        // The ring and the arc are drawn at the book's ratio, so they stay sharp. The arc spans
        // 100 degrees anticlockwise from twelve o'clock, since QPainter angles count sixteenths of
        // a degree from three o'clock.
        QImage bg(QSize(64, 64) * ratio, QImage::Format_ARGB32_Premultiplied);
        bg.setDevicePixelRatio(ratio);
        bg.fill(Qt::transparent);
        {
            QPainter p(&bg);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(210, 240, 221), 5));
            p.drawEllipse(QRectF(9, 9, 46, 46));
        }
        wait->setBgImage(bg);
        QImage arc(QSize(64, 64) * ratio, QImage::Format_ARGB32_Premultiplied);
        arc.setDevicePixelRatio(ratio);
        arc.fill(Qt::transparent);
        {
            QPainter p(&arc);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(32, 192, 91), 5, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(QRectF(9, 9, 46, 46), 90 * 16, 100 * 16);
        }
        wait->setCircleImage(arc);
        page.show();
        wait->startAnimating();
        QList<QImage> frames;
        QStringList captions;
        for (int ms : {0, 500, 1000, 1500, 2000, 2500}) {
            wait->rotation()->setCurrentTime(ms);
            frames << renderAt(wait, ratio);
            captions << QStringLiteral("%1").arg(ms / 1000.0, 0, 'f', 1);
        }
        wait->stopAnimating();
        // One last frame after stopAnimating, captioned "stopped".
        frames << renderAt(wait, ratio);
        captions << QStringLiteral("stopped");
        shootPicture(book, c, QStringLiteral("CircleAnimationView-strip"), strip(frames, captions, ratio));
    }
    book.finishCard(c);
}

} // namespace

// Runs the groups in this order. Each closes its cards with finishCard, so their cards keep this
// order among themselves on the contact sheet.
void popoverPages(GalleryBook &book, qreal ratio)
{
    attachedWindows(book, ratio);
    menus(book, ratio);
    arrowPopAndButtons(book);
    bounceAndFlight(book, ratio);
    progressViews(book, ratio);
    animationViews(book, ratio);
}

#include "PopoverPages.moc"
