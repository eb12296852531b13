#include "controls/PlainToolTips.h"

#include "controls/PlainText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPointer>
#include <QScreen>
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
    // A rich tip is laid out at most 80 'x' wide (QTextDocument::adjustSize); a word is broken
    // to that width, or to the screen's where the screen is narrower, less the tip's margins.
    const int screenWidth = screen ? screen->availableGeometry().width() * 9 / 10 : 800;
    const int width = std::max(40, std::min(metrics.horizontalAdvance(QLatin1Char('x')) * 80, screenWidth) - 16);
    return PlainText::toRichText(text, metrics, width);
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
