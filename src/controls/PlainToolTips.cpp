#include "controls/PlainToolTips.h"

#include "controls/PlainText.h"
#include "platform/MainBundle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QToolTip>

#include <algorithm>

namespace {

QPointer<PlainToolTips> &installed()
{
    static QPointer<PlainToolTips> filter;
    return filter;
}

} // namespace

void PlainToolTips::install()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || installed())
        return;
    installed() = new PlainToolTips(app);
    app->installEventFilter(installed());
}

bool PlainToolTips::isInstalled()
{
    return !installed().isNull();
}

QString PlainToolTips::tipText(const QString &text, const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QFontMetrics metrics(QToolTip::font());
    // A rich tip is laid out at most 80 average letters wide (QLabel's word-wrap width); a word
    // is broken to that width, or to the screen's where the screen is narrower, less the tip's
    // margins.
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const int letters = std::min(metrics.horizontalAdvance(QLatin1Char('x')), metrics.averageCharWidth()) * 80;
    const int width = std::max(40, std::min(letters, room.width() * 9 / 10) - 16);
    const QString whole = PlainText::toRichText(text, metrics, width);
    // The pointer's own line stays clear of a tip that would fill the screen.
    const QSize fits(room.width() * 9 / 10, room.height() * 9 / 10);
    const auto fitsIn = [&](const QString &rich) {
        const QSize size = tipSize(rich);
        return size.width() <= fits.width() && size.height() <= fits.height();
    };
    if (fitsIn(whole))
        return whole;

    // Cut between letters as a reader counts them; the length is told in them too.
    QList<qsizetype> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary())
        ends.append(at);
    const auto cut = [&](qsizetype count) {
        return PlainText::toRichText(cutText(text.left(count ? ends[count - 1] : 0), ends.size()), metrics, width);
    };
    // No more letters than the screen could hold at the narrowest letter's width (a title of a
    // million letters is not laid out whole to find that out).
    const int narrowest = std::max(1, metrics.horizontalAdvance(QLatin1Char('.')));
    const qsizetype lines = fits.height() / std::max(1, metrics.lineSpacing()) + 1;
    qsizetype low = 0;
    qsizetype high = std::min<qsizetype>(ends.size(), lines * (width / narrowest + 1));
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fitsIn(cut(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return cut(low);
}

QSize PlainToolTips::tipSize(const QString &richText)
{
    // Laid out as the tip's own label lays itself out: its font, margin and indent.
    QLabel probe(nullptr, Qt::ToolTip);
    probe.setFont(QToolTip::font());
    probe.ensurePolished();
    probe.setMargin(1 + probe.style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, &probe));
    probe.setFrameStyle(QFrame::NoFrame);
    probe.setIndent(1);
    probe.setWordWrap(true);
    probe.setText(richText);
    // The tip adds a pixel each way to its size hint at most.
    return probe.sizeHint() + QSize(1, 1);
}

QString PlainToolTips::cutText(const QString &part, qsizetype wholeLength)
{
    // Both at once: a part that holds "%2" stays as it is.
    return MainBundle::localizedString("%1… (%2 characters)").arg(part, QString::number(wholeLength));
}

bool PlainToolTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const auto *help = static_cast<QHelpEvent *>(event);
    QString tip = widget->toolTip();
    QRect area; // the tip stays while the pointer is in it; empty: the whole widget
    if (tip.isEmpty()) {
        // An item view asks the row under the pointer, on its viewport.
        const auto *view = qobject_cast<const QAbstractItemView *>(widget->parentWidget());
        if (!view || view->viewport() != widget)
            return false;
        const QModelIndex index = view->indexAt(help->pos());
        tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty())
            return false;
        area = view->visualRect(index);
    }
    QToolTip::showText(help->globalPos(), tipText(tip, widget->screen()), widget, area, widget->toolTipDuration());
    return true;
}
