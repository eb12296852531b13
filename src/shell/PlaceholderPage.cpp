/*
 * Collects the addresses and item counts the shell hands to a tool-bar page, and paints them.
 * PlaceholderPage records each request in m_requests and counts items, and builds its
 * PlaceholderPageView lazily on the first view() call. Every change runs refresh(), which flattens
 * the requests into text lines and passes them to the view's setLines(), and that schedules a
 * repaint. The view then paints either one row per line or, when there are none, the page's
 * picture, title and subtitle, with a two-tab strip on top for the Download tag.
 */
#include "shell/PlaceholderPage.h"

#include "controls/PlainGlyphs.h"
#include "platform/MainBundle.h"
#include "platform/log/ScribletLogger.h"
#include "shell/ShellRegistry.h"
#include "shell/UIManager.h"
#include "shell/URLEventDecoder.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// Any tag other than the four named cases, Online included, gets the browsing text.
QString subtitleForTag(int tag)
{
    switch (tag) {
    case ShellRegistry::Download: return MainBundle::localizedString("Paste a video page address, or send one from your browser, to start downloading.");
    case ShellRegistry::Record: return MainBundle::localizedString("Record your screen together with the sound of your computer.");
    case ShellRegistry::Convert: return MainBundle::localizedString("Convert videos and music to the format your devices play.");
    case ShellRegistry::Transfer: return MainBundle::localizedString("Copy videos and music to your phone or tablet.");
    default: return MainBundle::localizedString("Browse your favourite video sites and download what you watch.");
    }
}

// The tool-bar pictures are drawn for the dark bar: on white they take the accent colour.
QImage tinted(const QImage &icon, const QColor &color)
{
    // A null image is returned unchanged, so callers only need their own isNull() check before
    // drawing.
    if (icon.isNull())
        return icon;
    QImage out = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // SourceIn keeps each pixel's alpha from the icon but takes its colour from the fill, so the
    // shape stays and only its colour changes.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

} // namespace

PlaceholderPage::PlaceholderPage(int tag) : m_tag(tag) {}

// QPointer turns null if the view was already destroyed elsewhere, for example with its parent, so
// this delete is then a no-op.
PlaceholderPage::~PlaceholderPage()
{
    // The view may sit in the window's body: it goes with the page.
    delete m_view.data();
}

QString PlaceholderPage::titleForTag(int tag)
{
    static const char *const titles[] = {"Download", "Record", "Convert", "Transfer", "Online"};
    // Tags outside 0..4 fall back to the first title, so tag 7 reads "Download".
    return MainBundle::localizedString(titles[(tag >= 0 && tag < 5) ? tag : 0]);
}

QString PlaceholderPage::sliceForTag(int tag)
{
    static const char *const slices[] = {"mainform-111", "mainform-113", "mainform-109", "mainform-115", "mainform-117"};
    // Same clamping as titleForTag: any out-of-range tag gets the first slice name.
    return QString::fromLatin1(slices[(tag >= 0 && tag < 5) ? tag : 0]);
}

// The view is built on first use. refresh() right after creation shows requests that arrived
// before any view existed, because refresh() does nothing while m_view is null.
QWidget *PlaceholderPage::view()
{
    if (!m_view) {
        m_view = new PlaceholderPageView(m_tag);
        m_view->setObjectName(QStringLiteral("page-%1").arg(m_tag));
        refresh();
    }
    return m_view;
}

bool PlaceholderPage::answersPageOperations() const
{
    // Only the Online tag says it does not answer page operations; every other tag, unknown ones
    // included, does.
    return m_tag != ShellRegistry::Online;
}

void PlaceholderPage::setStateInfoLable(QLabel *label)
{
    m_label = label;
}

void PlaceholderPage::startShowView()
{
    ++m_showCount;
}

QString PlaceholderPage::formatMutiURL(const QString &text)
{
    return URLEventDecoder::formatAddress(text);
}

void PlaceholderPage::addReelgrabTask(const QString &url, const QVariantMap &params)
{
    // isTaskAdd() reflects only the latest call. An empty url clears the flag and records nothing.
    m_taskAdded = !url.isEmpty();
    if (!m_taskAdded)
        return;
    m_requests.append({url, params, {}});
    ScribletLogInfo(QStringLiteral("[PlaceholderPage addReelgrabTask] %1").arg(url));
    refresh();
}

void PlaceholderPage::addReelgrabTasks(const QList<QVariantMap> &items, const QString &fromPage, const QVariantMap &params)
{
    m_taskAdded = !items.isEmpty();
    if (!m_taskAdded)
        return;
    // The whole batch becomes one Request whose url is fromPage. refresh() then lists each item's
    // "PageUrl" rather than fromPage.
    m_requests.append({fromPage, params, items});
    ScribletLogInfo(QStringLiteral("[PlaceholderPage addReelgrabTasks] %1 items from %2").arg(items.size()).arg(fromPage));
    refresh();
}

void PlaceholderPage::addHandedPages(const QList<QPair<QString, QVariantMap>> &pages)
{
    m_taskAdded = !pages.isEmpty();
    // Each pair becomes its own Request, and the view is refreshed once after the loop rather than
    // per page.
    for (const auto &[url, params] : pages) {
        m_requests.append({url, params, {}});
        ScribletLogInfo(QStringLiteral("[PlaceholderPage addReelgrabTask] %1").arg(url));
    }
    if (m_taskAdded)
        refresh();
}

void PlaceholderPage::addConverterFiles(const QVariantList &items)
{
    // Converter files and downloaded items share one counter; only the count is kept, not the
    // items.
    m_receivedItems += int(items.size());
    refresh();
}

void PlaceholderPage::addDownloadedItem(const QVariantList &items)
{
    m_receivedItems += int(items.size());
    refresh();
}

void PlaceholderPage::refresh()
{
    if (!m_view)
        return;
    // Example: one request with url A and no items, one with items whose PageUrl are B and C, and
    // 2 received items give the lines A, B, C and "2 item(s) waiting".
    QStringList lines;
    for (const Request &r : m_requests) {
        if (r.items.isEmpty())
            lines.append(r.url);
        else
            for (const QVariantMap &item : r.items)
                lines.append(item.value(QStringLiteral("PageUrl")).toString());
    }
    if (m_receivedItems > 0)
        lines.append(MainBundle::localizedString("%1 item(s) waiting").arg(m_receivedItems));
    m_view->setLines(lines);
}

PlaceholderPageView::PlaceholderPageView(int tag, QWidget *parent) : QWidget(parent), m_tag(tag)
{
    // paintEvent fills the whole rect with white first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlaceholderPageView::setLines(const QStringList &lines)
{
    m_lines = lines;
    update();
}

void PlaceholderPageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::white);

    const QColor ink(0x3a, 0x40, 0x46);
    const QColor soft(0x8a, 0x93, 0x9b);
    const QColor green(36, 140, 79);

    int top = 0;
    if (m_tag == ShellRegistry::Download) {
        // The two tabs of the Download page: the running list and the library.
        const QRect strip(0, 0, width(), 44);
        p.fillRect(strip, QColor(0xf6, 0xf8, 0xf9));
        p.setPen(QColor(218, 224, 228));
        p.drawLine(strip.bottomLeft(), strip.bottomRight());
        QFont tabFont = font();
        tabFont.setPixelSize(13);
        p.setFont(tabFont);
        const QStringList tabs = {MainBundle::localizedString("Downloading"), MainBundle::localizedString("Downloaded")};
        int x = 24;
        for (int i = 0; i < tabs.size(); ++i) {
            const int w = p.fontMetrics().horizontalAdvance(tabs.at(i)) + 28;
            const QRect tab(x, 8, w, 28);
            if (i == 0) {
                QPainterPath path;
                path.addRoundedRect(tab, 14, 14);
                p.fillPath(path, green);
                p.setPen(Qt::white);
            } else {
                p.setPen(ink);
            }
            PlainGlyphs::drawText(p, tab, Qt::AlignCenter, tabs.at(i));
            x += w + 8;
        }
        // strip.bottom() is 43 for a 44-pixel strip, so the rows start at 44.
        top = strip.bottom() + 1;
    }

    if (!m_lines.isEmpty()) {
        // Rows of the addresses handed to the page.
        QFont rowFont = font();
        rowFont.setPixelSize(13);
        p.setFont(rowFont);
        int y = top;
        // Rows are 48 pixels and only rows that fit are drawn; with height 300 and top 44, rows
        // start at 44, 92, 140, 188 and 236, and the sixth (284 + 48 > 300) is left out.
        for (int i = 0; i < m_lines.size() && y + 48 <= height(); ++i) {
            const QRect row(0, y, width(), 48);
            if (i % 2)
                p.fillRect(row, QColor(0xfa, 0xfb, 0xfc));
            const QImage icon = tinted(UIManager::sliceNamedInMain(PlaceholderPage::sliceForTag(m_tag)), green);
            if (!icon.isNull())
                p.drawImage(QRect(24, y + 14, 20, 20), icon);
            const QString state = MainBundle::localizedString("Waiting");
            const int stateWidth = p.fontMetrics().horizontalAdvance(state) + 24;
            p.setPen(ink);
            PlainGlyphs::drawText(p, row.adjusted(60, 0, -stateWidth - 20, 0), Qt::AlignVCenter | Qt::AlignLeft,
                                  p.fontMetrics().elidedText(m_lines.at(i), Qt::ElideMiddle, row.width() - 100 - stateWidth));
            p.setPen(soft);
            PlainGlyphs::drawText(p, row.adjusted(0, 0, -24, 0), Qt::AlignVCenter | Qt::AlignRight, state);
            p.setPen(QColor(0xee, 0xf0, 0xf2));
            p.drawLine(row.left() + 20, row.bottom(), row.right() - 20, row.bottom());
            y += 48;
        }
        // Returning here keeps the empty-page picture from being painted under the rows.
        return;
    }

    // The empty page: the page's picture in a soft disc, its name and what it is for.
    const QRect area = rect().adjusted(0, top, 0, 0);
    // The disc centre sits two fifths down the area below the tab strip; the title and subtitle
    // are laid out from the disc's bottom edge (disc / 2 below the centre).
    const QPoint centre(area.center().x(), area.top() + area.height() * 2 / 5);
    const int disc = 112;
    QPainterPath circle;
    circle.addEllipse(QRectF(centre.x() - disc / 2.0, centre.y() - disc / 2.0, disc, disc));
    p.fillPath(circle, QColor(0xee, 0xf6, 0xf1));
    const QImage icon = tinted(UIManager::sliceNamedInMain(PlaceholderPage::sliceForTag(m_tag)), green);
    if (!icon.isNull())
        p.drawImage(QRect(centre.x() - 28, centre.y() - 28, 56, 56), icon);
    QFont titleFont = font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(ink);
    PlainGlyphs::drawText(p, QRect(area.left(), centre.y() + disc / 2 + 18, area.width(), 28), Qt::AlignCenter,
                          PlaceholderPage::titleForTag(m_tag));
    QFont textFont = font();
    textFont.setPixelSize(13);
    p.setFont(textFont);
    p.setPen(soft);
    PlainGlyphs::drawText(p, QRect(area.left() + 40, centre.y() + disc / 2 + 52, area.width() - 80, 40),
                          Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, subtitleForTag(m_tag));
}
