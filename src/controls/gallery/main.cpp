// controls-gallery: renders every drawn control in every state into PNG files, for a look by
// eye and for the test that runs it.  Usage: controls-gallery --out DIR [--ratio 2]

#include "controls/AFGradientButton.h"
#include "controls/AFSwitchControl.h"
#include "controls/ATBorderView.h"
#include "controls/BackgroundView.h"
#include "controls/BordBackgroundView.h"
#include "controls/CleanupStarView.h"
#include "controls/ControlSlices.h"
#include "controls/CustomBox.h"
#include "controls/FNClickTextField.h"
#include "controls/ImageDrawView.h"
#include "controls/LoadingView.h"
#include "controls/MGAnimationButton.h"
#include "controls/MGBackgroundButton.h"
#include "controls/MGCheckButton.h"
#include "controls/MGHandCurButton.h"
#include "controls/MGHoverButton.h"
#include "controls/MGPopupButton.h"
#include "controls/MGPullDownButtonCell.h"
#include "controls/MGScroller.h"
#include "controls/MGSearchFieldCell.h"
#include "controls/MGTextFieldCell.h"
#include "controls/MaskView.h"
#include "controls/MyUrlLabel.h"
#include "controls/PlaceHolderTextView.h"
#include "controls/QVCustomTextField.h"
#include "controls/QVUrlLabel.h"
#include "controls/RoundBackgroundView.h"
#include "controls/SplitBackgroundView.h"
#include "controls/TGImageCell.h"
#include "controls/TGTransferControl.h"
#include "controls/TabShowView.h"
#include "controls/TextLabel.h"
#include "controls/ThinProgressView.h"
#include "controls/URLLabel.h"
#include "controls/VolumerCell.h"
#include "controls/WhiteBackgroundView.h"
#include "controls/gallery/GalleryBook.h"

// Builds a gallery of drawn controls by creating each control once per state and handing it to a
// GalleryBook, together with a card name, a state label, a fixed logical size and an optional
// callback that puts the widget into that state. The callbacks send synthetic enter or press
// events, hold a button down with setDown, disable the widget, or set flags on a control's cell
// directly. Each group of shots is closed by finishCard with the same card name. main forces the
// offscreen platform unless one is already chosen, checks --out and --ratio, and fixes the
// application font. It then runs the page builders in a fixed order, followed by any registered
// page makers, and finally writes the contact sheet and the sheet overviews.
void tablePages(GalleryBook &book, qreal ratio);
// Called from main right after tablePages, with the same book and ratio as the page builders in
// this file.
void popoverPages(GalleryBook &book, qreal ratio);
#include "shell/UIManager.h"
#include "shell/UIStyle.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>

namespace {

// Sends a QEnterEvent at the widget's centre straight to the widget, so it sees the pointer arrive
// without a real cursor; a 120×28 button gets the point (60, 14), with the global position mapped
// from it.
void hover(QWidget *w)
{
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent e(p, p, w->mapToGlobal(p));
    QApplication::sendEvent(w, &e);
}

// A negative x is the sentinel for "use the centre", which is why the default is (-1, -1). Only a
// press is sent, never a release, so a control that tracks the press is shot while it is still
// down.
void press(QWidget *w, QPointF p = QPointF(-1, -1))
{
    if (p.x() < 0)
        p = QPointF(w->width() / 2.0, w->height() / 2.0);
    // The left button is passed both as the button that changed and as the held buttons, matching
    // a real press.
    QMouseEvent e(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A plain function, so it converts to the std::function<void(QWidget *)> that the state helpers
// return.
void disable(QWidget *w) { w->setEnabled(false); }

// Buttons that draw from isDown(): held down for the down state, disabled for "disabled".
std::function<void(QWidget *)> heldDown(const QString &state, const QString &downState)
{
    // The widget is cast to QAbstractButton, so this helper is only handed buttons; here those are
    // MGPullDownButtonCell and AFGradientButton.
    if (state == downState)
        return [](QWidget *w) { static_cast<QAbstractButton *>(w)->setDown(true); };
    if (state == QLatin1String("disabled"))
        return disable;
    // An empty function means no preparation. "normal" and any label with no matching case, such
    // as "no-arrow" or "long-title", end up here.
    return {};
}

// The four labels used by most cards; their order is the order of the shots within each card.
const QStringList States = {QStringLiteral("normal"), QStringLiteral("hover"), QStringLiteral("pressed"),
                            QStringLiteral("disabled")};

// Maps a States label to a preparation step; "normal" and unknown labels get an empty function.
std::function<void(QWidget *)> stateFn(const QString &state)
{
    if (state == QLatin1String("hover"))
        return hover;
    if (state == QLatin1String("pressed"))
        return [](QWidget *w) { press(w); };
    if (state == QLatin1String("disabled"))
        return disable;
    return {};
}

// Paints a star on a 16×16 logical canvas whose backing store is scaled by the ratio, so ratio 2
// gives a 32×32 pixel image that is still drawn in logical coordinates.
QImage starImage(bool light, qreal ratio)
{
    QImage img(QSize(16, 16) * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, so it is cleared to transparent before painting.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF star;
    // The ten points alternate between an outer radius of 7.6 and an inner radius of 3.4, stepping
    // 36° from straight up around (8, 8.4). Point 0 is at angle -90° with r = 7.6, giving (8,
    // 0.8). Point 1 is at -54° with r = 3.4, giving about (10.0, 5.65).
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? 3.4 : 7.6;
        star << QPointF(8 + r * std::cos(a), 8.4 + r * std::sin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(light ? QColor(32, 192, 91) : QColor(213, 218, 224));
    p.drawPolygon(star);
    return img;
}

// Emits one card per display type 1 to 5 with the four States, a card of one-off variants, one
// card per themed icon button and a card for the tips theme.
void hoverButtons(GalleryBook &book)
{
    // Index 0 is an empty placeholder so the array can be indexed by the display type itself,
    // which starts at 1.
    const char *names[] = {"", "dialog", "large", "accent-text", "filled", "filled-large"};
    for (int type = 1; type <= 5; ++type) {
        // For example, type 2 gives the card name "MGHoverButton-type2-dialog".
        const QString control = QStringLiteral("MGHoverButton-type%1-%2").arg(type).arg(QLatin1String(names[type]));
        for (const QString &state : States) {
            auto *b = new MGHoverButton;
            b->setButtonDisplayType(type);
            b->setTitle(QStringLiteral("Download"));
            // Types 2 and 5 get a height of 32; the other types get 28.
            book.shoot(control, state, b, QSize(120, type == 2 || type == 5 ? 32 : 28), stateFn(state));
        }
        book.finishCard(control);
    }
    // Each variant in this card is a single shot with its own label rather than a run over States.
    const QString control = QStringLiteral("MGHoverButton-variants");
    auto icon = new MGHoverButton;
    icon->setButtonDisplayType(1);
    icon->setTitle(QStringLiteral("Convert All"));
    icon->setIconSliceName(QStringLiteral("mainform-706"));
    icon->setHoverIconSliceName(QStringLiteral("mainform-706721"));
    icon->setDownIconSliceName(QStringLiteral("mainform-706722"));
    icon->cell()->setIconTitleSpace(6);
    book.shoot(control, QStringLiteral("icon"), icon, QSize(130, 28));
    // Unlike the first variant, this one sets no down icon and is shot with the hover event
    // applied.
    auto iconHover = new MGHoverButton;
    iconHover->setButtonDisplayType(1);
    iconHover->setTitle(QStringLiteral("Convert All"));
    iconHover->setIconSliceName(QStringLiteral("mainform-706"));
    iconHover->setHoverIconSliceName(QStringLiteral("mainform-706721"));
    iconHover->cell()->setIconTitleSpace(6);
    book.shoot(control, QStringLiteral("icon-hover"), iconHover, QSize(130, 28), hover);
    auto dot = new MGHoverButton;
    // The theme is a comma-separated list of four slice names passed to UIManager; the "feedback"
    // icon button further down uses the same string.
    UIManager::setupHoverButtonThemeInMain(dot, QStringLiteral("mainform-187,mainform-189,mainform-191,mainform-193"));
    dot->setDrawRedOval(true);
    book.shoot(control, QStringLiteral("red-dot"), dot, QSize(28, 28));
    auto sticky = new MGHoverButton;
    sticky->setButtonDisplayType(3);
    sticky->setTitle(QStringLiteral("Sticky"));
    // setButtonType(1) is set before the press/release sequence below, which is what the
    // "sticky-locked" shot exercises.
    sticky->setButtonType(1);
    book.shoot(control, QStringLiteral("sticky-locked"), sticky, QSize(100, 28), [](QWidget *w) {
        press(w);
        // The release is sent at (5, 5) with Qt::NoButton as the held buttons, since no button is
        // down after it. The hover that follows leaves the pointer over the button for the shot.
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
        hover(w);
    });
    // No display type is set here; only the background and text colours are changed.
    auto bg = new MGHoverButton;
    bg->setTitle(QStringLiteral("Flat fill"));
    bg->setBgColor(QColor(231, 247, 237));
    bg->setTextColor(QColor(23, 160, 75));
    book.shoot(control, QStringLiteral("bg-color"), bg, QSize(100, 28));
    book.finishCard(control);

    // Icon buttons themed through the look-and-feel manager.
    const QList<std::pair<QString, QString>> themes = {
        {QStringLiteral("pause"), QStringLiteral("mainform-761,mainform-762,mainform-763,mainform-764")},
        {QStringLiteral("resume"), QStringLiteral("mainform-769,mainform-770,mainform-771,mainform-772")},
        {QStringLiteral("retry"), QStringLiteral("mainform-753,mainform-754,mainform-755,mainform-756")},
        {QStringLiteral("cancel"), QStringLiteral("mainform-745,mainform-746,mainform-747,mainform-748")},
        {QStringLiteral("convert"), QStringLiteral("mainform-712,mainform-714,mainform-716,mainform-718")},
        {QStringLiteral("transfer"), QStringLiteral("mainform-728,mainform-729,mainform-730,mainform-731")},
        {QStringLiteral("home"), QStringLiteral("mainform-480,mainform-481,mainform-482,mainform-483")},
        {QStringLiteral("back"), QStringLiteral("mainform-513,mainform-514,mainform-515,mainform-516")},
        {QStringLiteral("forward"), QStringLiteral("mainform-535,mainform-536,mainform-537,mainform-538")},
        {QStringLiteral("refresh"), QStringLiteral("mainform-557,mainform-558,mainform-559,mainform-560")},
        {QStringLiteral("add"), QStringLiteral("mainform-484,mainform-485,mainform-486,mainform-487")},
        {QStringLiteral("delete"), QStringLiteral("mainform-328,mainform-329,mainform-330,mainform-331")},
        {QStringLiteral("folder"), QStringLiteral("mainform-441,mainform-442,mainform-443,mainform-444")},
        {QStringLiteral("output-folder"), QStringLiteral("mainform-445,mainform-446,mainform-447,mainform-448")},
        {QStringLiteral("feedback"), QStringLiteral("mainform-187,mainform-189,mainform-191,mainform-193")},
        {QStringLiteral("scheduler"), QStringLiteral("mainform-523,mainform-525,mainform-527,mainform-529")},
        {QStringLiteral("turbo"), QStringLiteral("mainform-260,mainform-261,mainform-262,mainform-263")},
    };
    // Each entry yields a card named "IconButton-" plus the entry's name, with four 28×28 shots
    // using the States labels.
    for (const auto &[name, theme] : themes) {
        const QString c = QStringLiteral("IconButton-") + name;
        for (const QString &state : States) {
            auto *b = new MGHoverButton;
            UIManager::setupHoverButtonThemeInMain(b, theme);
            book.shoot(c, state, b, QSize(28, 28), stateFn(state));
        }
        book.finishCard(c);
    }
    const QString tips = QStringLiteral("IconButton-survey-tips");
    for (const QString &state : States) {
        auto *b = new MGHoverButton;
        // The tips card goes through setupHoverButtonThemeInTips with a style built by
        // UIStyle::styleWithSlice, not through a raw slice string.
        UIManager::setupHoverButtonThemeInTips(b, UIStyle::styleWithSlice(QStringLiteral("tips01_,tips03_,tips05_,tips07_")));
        book.shoot(tips, state, b, QSize(28, 28), stateFn(state));
    }
    book.finishCard(tips);
}

// Covers background, popup, pull-down and gradient buttons plus a mixed card of small buttons. The
// ratio parameter is not used in the body.
void otherButtons(GalleryBook &book, qreal ratio)
{
    QString c = QStringLiteral("MGBackgroundButton");
    for (const QString &state : States) {
        auto *b = new MGBackgroundButton;
        b->setImageName(QStringLiteral("Guidancemap"));
        b->setBgNormalSliceName(QStringLiteral("Guidancemap-17"));
        b->setBgHoverSliceName(QStringLiteral("Guidancemap-13"));
        b->setBgDownSliceName(QStringLiteral("Guidancemap-13"));
        b->setBgDisableSliceName(QStringLiteral("Guidancemap-17"));
        b->setAlterImageName(QStringLiteral("mainform"));
        b->setNormalSliceName(QStringLiteral("Guidancemap-57"));
        b->setHoverSliceName(QStringLiteral("Guidancemap-57"));
        b->setDownSliceName(QStringLiteral("Guidancemap-57"));
        // The icon size is set to zero on both axes for every state shot of this button.
        b->setIconSize(QSizeF(0, 0));
        book.shoot(c, state, b, QSize(149, 130), stateFn(state));
    }
    book.finishCard(c);

    c = QStringLiteral("MGPopupButton");
    for (const QString &state : States) {
        auto *b = new MGPopupButton;
        b->setText(QStringLiteral("Paste URL"));
        book.shoot(c, state, b, QSize(140, 30), stateFn(state));
    }
    book.finishCard(c);

    c = QStringLiteral("MGPullDownButtonCell");
    // This card uses its own five labels. heldDown turns "highlighted" into setDown(true) and
    // "disabled" into a disabled widget. "no-arrow" and "long-title" get no callback; their look
    // comes from showArrow and the title set before the shot.
    for (const QString &state : {QStringLiteral("normal"), QStringLiteral("highlighted"), QStringLiteral("disabled"),
                                 QStringLiteral("no-arrow"), QStringLiteral("long-title")}) {
        auto *b = new MGPullDownButtonCell;
        b->setText(state == QLatin1String("long-title") ? QStringLiteral("Samsung Galaxy Tab S9 Ultra of Anna")
                                                       : QStringLiteral("Pixel 8"));
        if (state == QLatin1String("no-arrow"))
            b->showArrow = false;
        book.shoot(c, state, b, QSize(170, 28), heldDown(state, QStringLiteral("highlighted")));
    }
    book.finishCard(c);

    c = QStringLiteral("AFGradientButton");
    // The "pressed" look here comes from setDown through heldDown, not from a synthetic mouse
    // press.
    for (const QString &state : {QStringLiteral("normal"), QStringLiteral("pressed"), QStringLiteral("disabled")}) {
        auto *b = new AFGradientButton;
        b->setText(QStringLiteral("Continue"));
        book.shoot(c, state, b, QSize(130, 40), heldDown(state, QStringLiteral("pressed")));
    }
    book.finishCard(c);

    // A mixed card whose labels are the control class names, one shot each.
    c = QStringLiteral("SmallButtons");
    auto *hand = new MGHandCurButton;
    hand->setText(QStringLiteral("Learn more"));
    book.shoot(c, QStringLiteral("MGHandCurButton"), hand, QSize(110, 28));
    auto *img = new TGImageCell;
    img->setImage(ControlSlices::image(QStringLiteral("mainform-504")));
    book.shoot(c, QStringLiteral("TGImageCell"), img, QSize(40, 40));
    // Type 1 is labelled "rotating" and type 2 "breathing"; startAnimation is called before the
    // widget reaches the book, so the shot is taken with the animation already started.
    for (int type : {1, 2}) {
        auto *a = new MGAnimationButton;
        a->setAnimationType(type);
        a->setImgCircle(ControlSlices::image(QStringLiteral("Guidancemap-05"), QStringLiteral("Guidancemap")));
        a->setImgBreathing(ControlSlices::image(QStringLiteral("mainform-145")));
        a->startAnimation();
        book.shoot(c, type == 1 ? QStringLiteral("MGAnimationButton-rotating") : QStringLiteral("MGAnimationButton-breathing"),
                   a, QSize(40, 40));
    }
    book.finishCard(c);
    Q_UNUSED(ratio);
}

// Check boxes show their looks from the cell's flags; set them as the pointer would.
std::function<void(QWidget *)> checkLook(const QString &state)
{
    // The state is captured by value because the lambda is called after checkLook returns.
    // "normal" and unknown labels fall through every branch and leave the button as built.
    return [state](QWidget *w) {
        auto *cb = static_cast<MGCheckButton *>(w);
        if (state == QLatin1String("hover"))
            cb->cell()->mouseOver = true;
        else if (state == QLatin1String("pressed"))
            cb->cell()->mouseDown = true;
        else if (state == QLatin1String("disabled"))
            cb->setEnabled(false);
    };
}

void checkBoxes(GalleryBook &book)
{
    const QString c = QStringLiteral("MGCheckButton");
    // Values 1, 0 and -1 are labelled "on", "off" and "mixed". Crossed with the four States this
    // gives 12 shots in one card, labelled like "mixed-hover".
    for (int value : {1, 0, -1}) {
        const QString v = value == 1 ? QStringLiteral("on") : value == 0 ? QStringLiteral("off") : QStringLiteral("mixed");
        for (const QString &state : States) {
            auto *b = new MGCheckButton;
            b->setTitle(QStringLiteral("Remember my choice"));
            b->setState(value);
            const auto prep = checkLook(state);
            book.shoot(c, v + QLatin1Char('-') + state, b, QSize(170, 20), prep);
        }
    }
    book.finishCard(c);

    const QString r = QStringLiteral("MGCheckButton-radio");
    for (int value : {1, 0}) {
        for (const QString &state : States) {
            auto *b = new MGCheckButton;
            b->setTitle(value ? QStringLiteral("Once at:") : QStringLiteral("Daily:"));
            // The only difference from the card above is this initRadioImages call, made before
            // setState. Two values by four states give eight shots.
            b->cell()->initRadioImages();
            b->setState(value);
            const auto prep = checkLook(state);
            book.shoot(r, (value ? QStringLiteral("on-") : QStringLiteral("off-")) + state, b, QSize(120, 20), prep);
        }
    }
    book.finishCard(r);

    const QString s = QStringLiteral("AFSwitchControl");
    // Three labels of its own; the switch is set on before it is disabled for "disabled-on".
    for (const QString &state : {QStringLiteral("off"), QStringLiteral("on"), QStringLiteral("disabled-on")}) {
        auto *sw = new AFSwitchControl;
        if (state != QLatin1String("off"))
            sw->setState(1);
        if (state == QLatin1String("disabled-on"))
            sw->setEnabled(false);
        book.shoot(s, state, sw, QSize(44, 24));
    }
    book.finishCard(s);
}

void textFields(GalleryBook &book)
{
    QString c = QStringLiteral("MGTextFieldCell");
    for (const QString &state : {QStringLiteral("empty"), QStringLiteral("text"), QStringLiteral("editing"),
                                 QStringLiteral("disabled")}) {
        auto *f = new MGTextFieldCell;
        // The "empty" field gets only a placeholder; every other state shows typed text.
        if (state != QLatin1String("empty"))
            f->setText(QStringLiteral("My Videos"));
        else
            f->setPlaceholderText(QStringLiteral("Device name"));
        std::function<void(QWidget *)> prep;
        if (state == QLatin1String("editing"))
            prep = [](QWidget *w) {
                // The window is made active before setFocus, because Qt only gives focus straight
                // away to a widget in the active window; otherwise the focus waits until the
                // window is activated.
                QApplication::setActiveWindow(w->window());
                w->setFocus();
            };
        // The "editing" and "disabled" branches exclude each other, so at most one callback is
        // set.
        if (state == QLatin1String("disabled"))
            prep = disable;
        book.shoot(c, state, f, QSize(200, 28), prep);
    }
    book.finishCard(c);

    c = QStringLiteral("MGSearchFieldCell");
    // Both shots set the placeholder; only "text" adds a query that hides it.
    for (const QString &state : {QStringLiteral("empty"), QStringLiteral("text")}) {
        auto *f = new MGSearchFieldCell;
        f->setPlaceholderText(QStringLiteral("Search"));
        if (state == QLatin1String("text"))
            f->setText(QStringLiteral("holiday"));
        book.shoot(c, state, f, QSize(200, 26));
    }
    book.finishCard(c);

    c = QStringLiteral("TextInputs");
    auto *url = new QVCustomTextField;
    url->setPlaceholderText(QStringLiteral("Paste or enter URL"));
    book.shoot(c, QStringLiteral("QVCustomTextField"), url, QSize(240, 26));
    auto *ph = new PlaceHolderTextView;
    ph->setPlaceHolderStr(QStringLiteral("Tell us what happened..."));
    book.shoot(c, QStringLiteral("PlaceHolderTextView-placeholder"), ph, QSize(240, 70));
    auto *ph2 = new PlaceHolderTextView;
    ph2->setPlaceHolderStr(QStringLiteral("Tell us what happened..."));
    // The press goes to the viewport at (5, 5) rather than to the view itself, and then text is
    // inserted, so the shot shows typed text in place of the placeholder.
    book.shoot(c, QStringLiteral("PlaceHolderTextView-typed"), ph2, QSize(240, 70), [](QWidget *w) {
        auto *v = static_cast<PlaceHolderTextView *>(w);
        press(v->viewport(), QPointF(5, 5));
        v->insertPlainText(QStringLiteral("The download stops at 80%."));
    });
    auto *label = new TextLabel;
    label->setText(QStringLiteral("Supported Devices:"));
    book.shoot(c, QStringLiteral("TextLabel"), label, QSize(160, 20));
    book.finishCard(c);
}

// Uses the ratio only for the star images, so they match the book's pixel density.
void smallViews(GalleryBook &book, qreal ratio)
{
    QString c = QStringLiteral("SmallViews");
    auto *stars = new CleanupStarView;
    stars->setLightStarImage(starImage(true, ratio));
    stars->setGrayStarImage(starImage(false, ratio));
    // Two of the stars are set to the light image; the "2of5" label names the shot.
    stars->setLightStarCount(2);
    book.shoot(c, QStringLiteral("CleanupStarView-2of5"), stars, QSize(110, 20));
    // One shot per value, labelled like "VolumerCell-40".
    for (int v : {0, 40, 100}) {
        auto *vol = new VolumerCell;
        vol->setValue(v);
        book.shoot(c, QStringLiteral("VolumerCell-%1").arg(v), vol, QSize(120, 21));
    }
    auto *tab = new TabShowView;
    tab->setCaption(QStringLiteral("Write Message"));
    book.shoot(c, QStringLiteral("TabShowView"), tab, QSize(260, 44));
    auto *tab2 = new TabShowView;
    // Same 260×44 size as the first tab view, with a caption longer than one line at that width.
    tab2->setCaption(QStringLiteral("A caption far too long to fit on one line of this header"));
    book.shoot(c, QStringLiteral("TabShowView-two-lines"), tab2, QSize(260, 44));
    auto *img3 = new ImageDrawView;
    // Draw modes 1 and 2 take a sheet and a slice name. The mode-0 view below sets no mode and
    // gets its image directly.
    img3->setDrawMode(1);
    img3->setSliceName(QStringLiteral("mainform"));
    img3->setDrawName(QStringLiteral("mainform-62"));
    book.shoot(c, QStringLiteral("ImageDrawView-three-part"), img3, QSize(160, 32));
    auto *img9 = new ImageDrawView;
    img9->setDrawMode(2);
    img9->setSliceName(QStringLiteral("Guidancemap"));
    img9->setDrawName(QStringLiteral("Guidancemap-13"));
    book.shoot(c, QStringLiteral("ImageDrawView-nine-part"), img9, QSize(160, 60));
    auto *img0 = new ImageDrawView;
    img0->setDrawImage(ControlSlices::image(QStringLiteral("slice-127_")));
    book.shoot(c, QStringLiteral("ImageDrawView-mode0"), img0, QSize(160, 20));
    // The values include 0 and 1.5, the latter outside 0..1, and each is shot at 160×4. Labels
    // come from the float converted to double.
    for (float v : {0.0f, 0.4f, 1.5f}) {
        auto *tp = new ThinProgressView;
        tp->setProgress(v);
        book.shoot(c, QStringLiteral("ThinProgressView-%1").arg(double(v)), tp, QSize(160, 4));
    }
    auto *scroller = new MGScroller(Qt::Vertical);
    // With range 0..100, page step 30 and value 30, the vertical scroller is shot with its handle
    // away from the start.
    scroller->setRange(0, 100);
    scroller->setPageStep(30);
    scroller->setValue(30);
    book.shoot(c, QStringLiteral("MGScroller"), scroller, QSize(12, 120));
    auto *scrollerH = new MGScroller(Qt::Horizontal);
    scrollerH->setRange(0, 100);
    scrollerH->setPageStep(50);
    // The horizontal scroller keeps its default value and gets a page step of 50; it is shot with
    // the hover event applied.
    book.shoot(c, QStringLiteral("MGScroller-horizontal-hover"), scrollerH, QSize(160, 12), hover);
    book.finishCard(c);
}

// The page colour is set on the book before any shot of this card is taken.
void backgrounds(GalleryBook &book)
{
    const QString c = QStringLiteral("BackgroundViews");
    // A grey page so white views show their edges.
    book.setPageColor(QColor(226, 231, 236));
    // Each entry holds a shot label, the value for setBoundsToMask, a corner radius and whether
    // line colours are set. All three entries set the line flag.
    struct BV { const char *name; unsigned mask; qreal radius; bool line; };
    for (const BV &v : {BV{"BackgroundView-title-strip", 0, 0, true}, BV{"BackgroundView-mask5", 5, 6, true},
                        BV{"BackgroundView-mask15-outline", 15, 8, true}}) {
        auto *b = new BackgroundView;
        b->setBackgroundColor(QColor(231, 247, 237));
        b->setBoundsToMask(v.mask);
        b->setCornerRadius(v.radius);
        if (v.line) {
            b->setBottomLineColor(QColor(32, 192, 91), false);
            b->setBoundsLineColor(QColor(32, 192, 91), false);
        }
        book.shoot(c, QLatin1String(v.name), b, QSize(120, 50));
    }
    // Same fill colour as the views above, with mask 1 and radius 8.
    auto *flip = new FlipBackgroundView;
    flip->setBackgroundColor(QColor(231, 247, 237));
    flip->setBoundsToMask(1);
    flip->setCornerRadius(8);
    book.shoot(c, QStringLiteral("FlipBackgroundView-mask1"), flip, QSize(120, 50));
    auto *box = new CustomBox;
    box->setTopLineColor(QColor(23, 160, 75));
    book.shoot(c, QStringLiteral("CustomBox"), box, QSize(120, 50));
    auto *round = new RoundBackgroundView;
    round->setBordColor(QColor(213, 218, 224));
    round->setCornerRadius(8);
    book.shoot(c, QStringLiteral("RoundBackgroundView"), round, QSize(120, 50));
    auto *white = new WhiteBackgroundView;
    white->setBgColor(QColor(244, 246, 248));
    white->setTopBlack(10);
    book.shoot(c, QStringLiteral("WhiteBackgroundView-topBlack10"), white, QSize(120, 50));
    auto *split = new SplitBackgroundView;
    book.shoot(c, QStringLiteral("SplitBackgroundView"), split, QSize(120, 100));
    // These four views are shot as default-constructed, with no setters called.
    book.shoot(c, QStringLiteral("BordBackgroundView"), new BordBackgroundView, QSize(120, 50));
    book.shoot(c, QStringLiteral("ATBorderView"), new ATBorderView, QSize(140, 70));
    book.shoot(c, QStringLiteral("LoadingView"), new LoadingView, QSize(120, 50));
    book.shoot(c, QStringLiteral("MaskView"), new MaskView, QSize(120, 50));
    auto *noEvent = new NoEventWithBgLayerView;
    noEvent->setBgColor(QColor(32, 192, 91, 60));
    book.shoot(c, QStringLiteral("NoEventWithBgLayerView"), noEvent, QSize(120, 50));
    book.finishCard(c);
}

// A single card of link-style labels, each shot once.
void links(GalleryBook &book)
{
    const QString c = QStringLiteral("LinkLabels");
    auto *link = new QVUrlLabel;
    link->setText(QStringLiteral("FAQ: my device is not found"));
    link->setUrl(QStringLiteral("https://example.org/faq"));
    // resetAttributedString is called after the text and URL are set, so it works from the final
    // values.
    link->resetAttributedString();
    book.shoot(c, QStringLiteral("QVUrlLabel"), link, QSize(220, 20));
    auto *hoverLink = new QVUrlLabel;
    hoverLink->setText(QStringLiteral("FAQ: my device is not found"));
    hoverLink->setMoveOverForegroundColor(QColor(23, 160, 75));
    // This label gets no URL, only a text and a move-over colour.
    hoverLink->resetAttributedString();
    book.shoot(c, QStringLiteral("QVUrlLabel-hover"), hoverLink, QSize(220, 20),
               [](QWidget *w) { static_cast<QVUrlLabel *>(w)->resetMoveOverAttributedString(); });
    auto *u = new URLLabel;
    u->setText(QStringLiteral("https://example.org"));
    book.shoot(c, QStringLiteral("URLLabel"), u, QSize(180, 20));
    auto *my = new MyUrlLabel;
    my->setText(QStringLiteral("Contact support"));
    book.shoot(c, QStringLiteral("MyUrlLabel"), my, QSize(180, 20));
    auto *fn = new FNClickTextField;
    fn->setText(QStringLiteral("Show details"));
    book.shoot(c, QStringLiteral("FNClickTextField"), fn, QSize(180, 20));
    book.finishCard(c);
}

// Shoots the transfer control in five states that aim at its left or right part by position.
void transferControls(GalleryBook &book)
{
    const QString c = QStringLiteral("TGTransferControl");
    // Both points sit at mid-height of the 300×40 control, one at x = 60 and one at x = 230.
    const QPointF leftPoint(60, 20), rightPoint(230, 20);
    // Returns a callback that captures the point by value and sends an enter event there, so each
    // state can target a different spot.
    auto at = [](QPointF p) {
        return [p](QWidget *w) {
            QEnterEvent e(p, p, w->mapToGlobal(p));
            QApplication::sendEvent(w, &e);
        };
    };
    const QList<std::pair<QString, std::function<void(QWidget *)>>> states = {
        {QStringLiteral("normal"), {}},
        {QStringLiteral("hover-left"), at(leftPoint)},
        {QStringLiteral("hover-right"), at(rightPoint)},
        // The widget's own update() stands in for an owner's action, so the press stays locked.
        {QStringLiteral("pressed-right"), [rightPoint](QWidget *w) { press(w, rightPoint); }},
        {QStringLiteral("disabled"), disable},
    };
    for (const auto &[state, prepare] : states) {
        auto *t = new TGTransferControl;
        t->setLeftString(QStringLiteral("Add Files"));
        t->setRightString(QStringLiteral("Transfer All"));
        // The right action is the control's own "update" slot, so no other object is needed.
        t->setRightAction(t, "update");
        book.shoot(c, state, t, QSize(300, 40), prepare);
    }
    book.finishCard(c);
}

} // namespace

// Exits with 2 on bad arguments, 1 when the folder can't be made or the book reports a failure,
// and 0 otherwise.
int main(int argc, char **argv)
{
    // QT_QPA_PLATFORM is set before QApplication is built, because the platform plugin is chosen
    // in its constructor. A value that is already set is kept; an empty or unset one becomes
    // "offscreen".
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders every drawn control in every state into PNG files."));
    parser.addHelpOption();
    QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the PNG files."), QStringLiteral("DIR"));
    QCommandLineOption ratio(QStringLiteral("ratio"), QStringLiteral("Device-pixel ratio (default 2)."),
                             QStringLiteral("R"), QStringLiteral("2"));
    parser.addOption(out);
    parser.addOption(ratio);
    // process() handles --help and unknown options itself and exits without returning.
    parser.process(app);
    if (!parser.isSet(out)) {
        QTextStream(stderr) << "controls-gallery: --out DIR is required\n";
        return 2;
    }
    bool ratioOk = false;
    const qreal r = parser.value(ratio).toDouble(&ratioOk);
    if (!ratioOk || r < 1 || r > 4) {
        QTextStream(stderr) << "controls-gallery: --ratio must be between 1 and 4\n";
        return 2;
    }
    QDir dir(parser.value(out));
    // mkpath(".") creates the folder and any missing parents, and also succeeds when the folder
    // already exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "controls-gallery: cannot make " << dir.path() << "\n";
        return 1;
    }
    // The 13-pixel font is set before any control is built, so every shot uses the same text size.
    QFont font = QApplication::font();
    font.setPixelSize(13);
    QApplication::setFont(font);

    // One book receives every shot, from both the built-in builders and the registered page
    // makers.
    GalleryBook book(dir, r);
    hoverButtons(book);
    otherButtons(book, r);
    checkBoxes(book);
    textFields(book);
    smallViews(book, r);
    backgrounds(book);
    links(book);
    transferControls(book);
    tablePages(book, r);
    popoverPages(book, r);
    // Registered page makers run after all the built-in builders, with the same book and ratio.
    for (const GalleryBook::PageMaker &maker : GalleryBook::registeredPages())
        maker(book, r);
    book.writeContactSheet();
    // The registered sheet names are joined with three fixed names, and each name gets an
    // overview.
    for (const QString &sheet : UIManager::registeredSheets() +
                                    QStringList{QStringLiteral("MainSlice"), QStringLiteral("DeviceSlice"),
                                                QStringLiteral("ToolboxSlice")})
        book.writeSheetOverview(sheet);
    // The picture count is printed whether or not the book reports success; the exit code reflects
    // that separately.
    QTextStream(stdout) << "controls-gallery: wrote " << book.fileCount() << " pictures to " << dir.path() << "\n";
    return book.ok() ? 0 : 1;
}
