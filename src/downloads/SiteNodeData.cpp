/*
 * Holds one place of the favourites grid and keeps any password out of its stored address.
 * setSiteURL splits a password written in the address's user information into a separate in-memory
 * field, and loginURL puts it back for loading. The private loginPlaces scan finds the "@" that
 * ends the user information and a ":" before it; setSiteURL, setLogin, hasUserName and loginURL
 * all rely on that scan. Archiving writes the title, the address without its password, the
 * description, the pictures as PNG bytes, the loaded flag and the index. Reading back bounds the
 * pictures' size and the index.
 */
#include "downloads/SiteNodeData.h"

#include "platform/MainBundle.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

SiteNodeData::SiteNodeData()
    : m_siteTitle(MainBundle::localizedString("Add New"))
{
}

// m_siteIndex and m_siteDescription are left unchanged.
void SiteNodeData::clear()
{
    m_siteTitle = MainBundle::localizedString("Add New");
    m_isLoaded = false;
    m_siteURL.clear();
    m_password.clear();
    m_siteLogo = QImage();
    m_siteFavicon = QImage();
}

namespace {

// Where the user information of an address ends ("@") and where its password starts (":"),
// read as the engine reads an authority: the last "@" before the path. -1 each when absent.
void loginPlaces(const QString &url, qsizetype *colon, qsizetype *sign)
{
    *colon = *sign = -1;
    // Without "://" the address is treated as having no user information at all.
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return;
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    *sign = end > start ? url.lastIndexOf(u'@', end - 1) : -1;
    // lastIndexOf can find an "@" before start; such a hit is discarded. In the example, sign is
    // 11.
    if (*sign < start) {
        *sign = -1;
        return;
    }
    // The first ":" after start counts only if it comes before the "@". A ":" after it is a port,
    // not a password. In the example, colon is 9.
    const qsizetype c = url.indexOf(u':', start);
    *colon = c >= 0 && c < *sign ? c : -1;
}

} // namespace

void SiteNodeData::setSiteURL(const QString &url)
{
    qsizetype colon = -1, sign = -1;
    loginPlaces(url, &colon, &sign);
    if (colon < 0) {
        m_siteURL = url;
        m_password.clear();
        return;
    }
    m_password = url.mid(colon + 1, sign - colon - 1);
    m_siteURL = url.left(colon) + url.mid(sign);
}

void SiteNodeData::setPassword(const QString &password)
{
    // Without a user in the address the password is dropped, so loginURL never puts a password in
    // without a user.
    if (hasUserName())
        m_password = password;
}

void SiteNodeData::setLogin(const QString &user, const QString &password)
{
    qsizetype colon = -1, sign = -1;
    loginPlaces(m_siteURL, &colon, &sign);
    const qsizetype scheme = m_siteURL.indexOf(QLatin1String("://"));
    // Nothing changes for an address without a scheme or for an empty user; the old login stays.
    if (scheme < 0 || user.isEmpty())
        return;
    // Everything after the old "@", or after "://" when there was none, is kept, so the old user
    // is replaced.
    const QString rest = sign >= 0 ? m_siteURL.mid(sign + 1) : m_siteURL.mid(scheme + 3);
    // Written as an address's user information: ":", "@" and "/" in a login are escaped.
    const QString encodedUser = QString::fromLatin1(QUrl::toPercentEncoding(user));
    m_siteURL = m_siteURL.left(scheme + 3) + encodedUser + QLatin1Char('@') + rest;
    // The password is percent-encoded as the user is, because loginURL splices it into the address
    // as written; a user "a@b" is written "a%40b".
    m_password = QString::fromLatin1(QUrl::toPercentEncoding(password));
}

bool SiteNodeData::hasUserName() const
{
    qsizetype colon = -1, sign = -1;
    loginPlaces(m_siteURL, &colon, &sign);
    return sign >= 0;
}

QString SiteNodeData::loginURL() const
{
    qsizetype colon = -1, sign = -1;
    loginPlaces(m_siteURL, &colon, &sign);
    // Without a password, or without a user to attach it to, the stored address is returned as it
    // is.
    if (m_password.isEmpty() || sign < 0)
        return m_siteURL;
    return m_siteURL.left(sign) + QLatin1Char(':') + m_password + m_siteURL.mid(sign);
}

QString SiteNodeData::description() const
{
    return QStringLiteral("index:%1 title:%2 url:%3").arg(m_siteIndex).arg(m_siteTitle, m_siteURL);
}

QByteArray SiteNodeData::pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded in memory; these bytes are what encodeWithCoder archives for a picture.
    image.save(&buffer, "PNG");
    return bytes;
}

QImage SiteNodeData::imageFromBytes(const QByteArray &bytes)
{
    // Empty or oversized input yields a null image, which encodeWithCoder later skips.
    if (bytes.isEmpty() || bytes.size() > MaxPictureBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // size() reads the header only, so the pixel limit is checked before any pixels are decoded.
    // An unreadable header gives an invalid size and a null image.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return {};
    return reader.read();
}

void SiteNodeData::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("_siteTitle"), m_siteTitle);
    // Empty strings and null pictures are not written at all.
    if (!m_siteURL.isEmpty())
        coder.encodeString(QStringLiteral("_siteURL"), m_siteURL);
    if (!m_siteDescription.isEmpty())
        coder.encodeString(QStringLiteral("_siteDescription"), m_siteDescription);
    if (!m_siteLogo.isNull())
        coder.encodeBytes(QStringLiteral("_siteLogo"), pngOf(m_siteLogo));
    if (!m_siteFavicon.isNull())
        coder.encodeBytes(QStringLiteral("_siteFavicon"), pngOf(m_siteFavicon));
    coder.encodeBool(QStringLiteral("_isLoaded"), m_isLoaded);
    coder.encodeInt64(QStringLiteral("_siteIndex"), m_siteIndex);
}

void SiteNodeData::initWithCoder(KeyedUnarchiver &coder)
{
    m_siteTitle = coder.decodeString(QStringLiteral("_siteTitle"));
    // Goes through setSiteURL, so a password that an older archive kept in the address is split
    // off into memory, and the next encode writes the address without it.
    setSiteURL(coder.decodeString(QStringLiteral("_siteURL")));
    m_siteDescription = coder.decodeString(QStringLiteral("_siteDescription"));
    m_siteLogo = imageFromBytes(coder.decodeBytes(QStringLiteral("_siteLogo")));
    m_siteFavicon = imageFromBytes(coder.decodeBytes(QStringLiteral("_siteFavicon")));
    m_isLoaded = coder.decodeBool(QStringLiteral("_isLoaded"));
    const qint64 index = coder.decodeInt64(QStringLiteral("_siteIndex"));
    // An index outside 0..LastIndex, for example -1 or 12, becomes LastIndex (11).
    m_siteIndex = index >= 0 && index <= LastIndex ? int(index) : LastIndex;
}
