/*
 * Opens an address only if it parses strictly as an http or https URL with a host, or as a mailto
 * URL with a path. Any other address is refused and logged in masked form, cut to 200 characters,
 * and open() returns false.
 */
#include "controls/LinkOpening.h"

#include "controls/ControlLog.h"
#include "platform/AddressMask.h"
#include "platform/Workspace.h"

namespace LinkOpening {

bool isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool open(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!isAllowed(url)) {
        ControlLog::info(QStringLiteral("refused to open link: %1").arg(AddressMask::masked(address).left(200)));
        return false;
    }
    return Workspace::openUrl(url);
}

} // namespace LinkOpening
