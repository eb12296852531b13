#include "controls/PlainToolTips.h"

#include "controls/PlainGlyphs.h"
#include "controls/PlainText.h"
#include "controls/ToolTipLabel.h"
#include "platform/MainBundle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QHelpEvent>
#include <QList>
#include <QMouseEvent>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// How far a tip keeps from the pointer's hot spot (px): below and right of it the arrow itself
// is drawn (up to 24 px at the usual cursor sizes); above and left of it nothing.
constexpr int PastArrow = 24;
constexpr int Gap = 4;

QPointer<PlainToolTips> &installed()
{
    static QPointer<PlainToolTips> filter;
    return filter;
}

enum class Side { Below,
                  Above,
                  Right,
                  Left };

struct Room
{
    Side side;
    QRect rect;
};

// The four rooms beside the pointer, in the order a tip prefers them.
std::array<Room, 4> roomsBeside(const QPoint &pointer, const QRect &screen)
{
    return {{
        {Side::Below, QRect(QPoint(screen.left(), pointer.y() + PastArrow), screen.bottomRight())},
        {Side::Above, QRect(screen.topLeft(), QPoint(screen.right(), pointer.y() - Gap))},
        {Side::Right, QRect(QPoint(pointer.x() + PastArrow, screen.top()), screen.bottomRight())},
        {Side::Left, QRect(screen.topLeft(), QPoint(pointer.x() - Gap, screen.bottom()))},
    }};
}

int within(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

// A tip of size in room, as near the pointer as the room lets it be.
QRect frameIn(const Room &room, const QSize &size, const QPoint &pointer)
{
    const QRect &r = room.rect;
    const int x = within(pointer.x() + 2, r.left(), r.right() - size.width() + 1);
    const int y = within(pointer.y() - size.height() / 2, r.top(), r.bottom() - size.height() + 1);
    switch (room.side) {
    case Side::Below:
        return {QPoint(x, r.top()), size};
    case Side::Above:
        return {QPoint(x, r.bottom() - size.height() + 1), size};
    case Side::Right:
        return {QPoint(r.left(), y), size};
    case Side::Left:
        return {QPoint(r.right() - size.width() + 1, y), size};
    }
    return {r.topLeft(), size};
}

} // namespace

void PlainToolTips::install()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || installed())
        return;
    installed() = new PlainToolTips(app);
    installed()->m_expiry.setSingleShot(true);
    connect(&installed()->m_expiry, &QTimer::timeout, installed(), &PlainToolTips::hide);
    app->installEventFilter(installed());
    // The tip's window goes while the windows still can.
    connect(app, &QCoreApplication::aboutToQuit, installed(), [] {
        if (installed())
            delete installed()->m_label;
    });
}

bool PlainToolTips::isInstalled()
{
    return !installed().isNull();
}

PlainToolTips::Placement PlainToolTips::place(const QString &text, const QPoint &pointer, const QRect &screen)
{
    const QFontMetrics metrics(QToolTip::font());
    ToolTipLabel probe;
    // A rich tip is laid out at most 80 average letters wide (QLabel's word-wrap width), or as
    // wide as the room where that is narrower; a word is broken to that width less the margins.
    const int letters = std::min(metrics.horizontalAdvance(QLatin1Char('x')), metrics.averageCharWidth()) * 80;
    const auto tipWidth = [&](const QRect &room) { return std::min(room.width(), letters + 16); };
    const auto wrapWidth = [&](const QRect &room) { return std::max(40, tipWidth(room) - 16); };
    // The tip's size in room, or an empty size where it does not fit. At the room's width first:
    // a text too tall there is too tall at the label's own width, which is not wider.
    const auto sizeIn = [&](const QString &rich, const QRect &room) {
        const int width = tipWidth(room);
        const int height = probe.heightAt(rich, width);
        if (height > room.height())
            return QSize();
        const QSize natural = probe.sizeFor(rich, width);
        return natural.height() <= room.height() ? natural : QSize(width, height);
    };

    // Letters as a reader counts them: a tip is cut between them and tells the length in them.
    QList<qsizetype> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary())
        ends.append(at);
    // No more letters than a room could hold at the narrowest letter's width (a title of a
    // million letters is not laid out whole to find that out).
    const int narrowest = std::max(1, metrics.horizontalAdvance(QLatin1Char('.')));
    const auto mostLetters = [&](const QRect &room) {
        const qsizetype lines = room.height() / std::max(1, metrics.lineSpacing()) + 1;
        return std::min<qsizetype>(ends.size(), lines * (wrapWidth(room) / narrowest + 1));
    };

    // A room too small for a few letters on a line is no room.
    const int smallest = metrics.averageCharWidth() * 8;
    const int lowest = metrics.lineSpacing() + 8;
    std::vector<Room> rooms;
    for (const Room &room : roomsBeside(pointer, screen))
        if (room.rect.width() >= smallest && room.rect.height() >= lowest)
            rooms.push_back(room);
    if (rooms.empty()) // a screen smaller than a tip's line: all of it
        rooms.push_back({Side::Below, screen});

    // Rooms above and below are as wide: the text is broken and laid out once for both.
    QHash<int, QString> wholeAt;
    for (const Room &room : rooms) {
        if (mostLetters(room.rect) < ends.size())
            continue;
        const int width = wrapWidth(room.rect);
        if (!wholeAt.contains(width))
            wholeAt.insert(width, PlainText::toRichText(text, metrics, width));
        if (const QSize size = sizeIn(wholeAt[width], room.rect); size.isValid())
            return {wholeAt[width], frameIn(room, size, pointer)};
    }

    // Too long for every room: cut to the largest.
    const Room room = *std::max_element(rooms.begin(), rooms.end(), [](const Room &a, const Room &b) {
        return qint64(a.rect.width()) * a.rect.height() < qint64(b.rect.width()) * b.rect.height();
    });
    const int width = wrapWidth(room.rect);
    const auto cut = [&](qsizetype count) {
        return PlainText::toRichText(cutText(text.left(count ? ends[count - 1] : 0), ends.size()), metrics, width);
    };
    qsizetype low = 0;
    qsizetype high = mostLetters(room.rect);
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (probe.heightAt(cut(middle), tipWidth(room.rect)) <= room.rect.height())
            low = middle;
        else
            high = middle - 1;
    }
    const QString shown = cut(low);
    QSize size = sizeIn(shown, room.rect);
    if (!size.isValid()) // a room too small for even the length
        size = QSize(tipWidth(room.rect), std::min(room.rect.height(), probe.heightAt(shown, tipWidth(room.rect))));
    return {shown, frameIn(room, size, pointer)};
}

QString PlainToolTips::cutText(const QString &part, qsizetype wholeLength)
{
    // Both at once: a part that holds "%2" stays as it is.
    return MainBundle::localizedString("%1… (%2 characters)").arg(part, QString::number(wholeLength));
}

void PlainToolTips::showTip(const QPoint &pointer, const QString &text, QWidget *widget, const QRect &area,
                            int msecDisplayTime)
{
    install();
    if (installed())
        installed()->show(pointer, text, widget, area, msecDisplayTime);
}

void PlainToolTips::hideTip()
{
    if (installed())
        installed()->hide();
}

QLabel *PlainToolTips::shownTip()
{
    return installed() && installed()->isShown() ? installed()->m_label.data() : nullptr;
}

bool PlainToolTips::isShown() const
{
    return m_label && m_label->isVisible();
}

void PlainToolTips::show(const QPoint &pointer, const QString &text, QWidget *widget, const QRect &area,
                         int msecDisplayTime)
{
    if (text.isEmpty() || !widget) {
        hide();
        return;
    }
    // The same tip again stays where it is, unless the pointer came onto it.
    if (isShown() && text == m_text && widget == m_widget && area == m_area && !m_label->geometry().contains(pointer))
        return;
    QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = widget->screen();
    const Placement placement = place(PlainGlyphs::drawable(text, m_label ? m_label->font() : QToolTip::font()), pointer,
                                      screen->availableGeometry());
    if (!m_label)
        m_label = new ToolTipLabel;
    m_label->setText(placement.richText);
    m_label->setGeometry(placement.frame);
    if (!m_label->isVisible()) {
        m_label->show();
        // The window lets the pointer through only when told so once it is shown (X11): the
        // flag given before is not kept by the window the show maps.
        if (QWindow *window = m_label->windowHandle()) {
            window->setFlag(Qt::WindowTransparentForInput, false);
            window->setFlag(Qt::WindowTransparentForInput, true);
        }
    }
    m_label->raise();
    m_widget = widget;
    m_text = text;
    m_area = area;
    m_displayTime = msecDisplayTime;
    // A long text is given longer to be read, as the style's own tips are (capped: a cut tip
    // shows a screenful).
    const qsizetype length = std::min<qsizetype>(text.size(), 4000);
    m_expiry.start(msecDisplayTime > 0 ? msecDisplayTime : int(10000 + 40 * std::max<qsizetype>(0, length - 100)));
}

void PlainToolTips::hide()
{
    m_expiry.stop();
    m_widget = nullptr;
    m_text.clear();
    if (m_label)
        m_label->hide();
}

bool PlainToolTips::showFor(QWidget *widget, const QPoint &pointer)
{
    QString tip = widget->toolTip();
    QRect area; // the tip stays while the pointer is in it; empty: the whole widget
    if (tip.isEmpty()) {
        // An item view asks the row under the pointer, on its viewport.
        const auto *view = qobject_cast<const QAbstractItemView *>(widget->parentWidget());
        if (!view || view->viewport() != widget)
            return false;
        const QModelIndex index = view->indexAt(widget->mapFromGlobal(pointer));
        tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty())
            return false;
        area = view->visualRect(index);
    }
    show(pointer, tip, widget, area, widget->toolTipDuration());
    return true;
}

void PlainToolTips::followPointer(QWidget *widget, const QPoint &global)
{
    if (!m_widget) {
        hide();
        return;
    }
    if (widget != m_widget && !m_widget->isAncestorOf(widget))
        return;
    const QPoint local = m_widget->mapFromGlobal(global);
    if (!m_widget->rect().contains(local) || (!m_area.isNull() && !m_area.contains(local)))
        hide();
    else if (m_label->geometry().contains(global))
        show(global, m_text, m_widget, m_area, m_displayTime);
}

bool PlainToolTips::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::ToolTip:
        return showFor(widget, static_cast<QHelpEvent *>(event)->globalPos());
    case QEvent::MouseMove:
        if (isShown())
            followPointer(widget, static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        break;
    case QEvent::Leave:
    case QEvent::Hide:
        if (isShown() && widget == m_widget)
            hide();
        break;
    case QEvent::WindowDeactivate:
        if (isShown() && m_widget && widget == m_widget->window())
            hide();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        if (isShown())
            hide();
        break;
    default:
        break;
    }
    return false;
}
