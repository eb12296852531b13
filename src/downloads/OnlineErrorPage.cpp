/*
 * Shows a failed web load as a centred, selectable rich-text label laid over its parent.
 * showFailure combines two parts. shownAddress drops the password and passes everything from the
 * first path slash on through AddressMask::masked. cause picks a sentence from the engine's error
 * domain and number, and certificate numbers go through certificateCause. The plain text is kept
 * for shownText, and each part is HTML-escaped before it goes into the label.
 */
#include "downloads/OnlineErrorPage.h"

#include "platform/AddressMask.h"

namespace {

// Chromium's network error numbers the page says in words (net/base/net_error_list.h).
enum NetError {
    // Negative numbers are the engine's own network errors; the certificate ones lie in -200 to
    // -299, the range that cause tests.
    TimedOut = -7,
    AccessDenied = -10,
    ConnectionClosed = -100,
    ConnectionReset = -101,
    ConnectionRefused = -102,
    ConnectionAborted = -103,
    ConnectionFailed = -104,
    NameNotResolved = -105,
    InternetDisconnected = -106,
    AddressUnreachable = -109,
    ConnectionTimedOut = -118,
    NameResolutionFailed = -137,
    InvalidUrl = -300,
    DisallowedUrlScheme = -301,
    UnknownUrlScheme = -302,
    UnsafePort = -312,
    TooManyRedirects = -310,
    EmptyResponse = -324,
    CertCommonNameInvalid = -200,
    CertDateInvalid = -201,
    CertAuthorityInvalid = -202,
    CertRevoked = -206,
    CertWeakSignature = -208,
};

QString certificateCause(int code, const QString &problem)
{
    // Known certificate numbers get a fixed reason. Any other number uses the engine's own
    // description, or a generic reason when the engine gave none.
    QString why;
    switch (code) {
    case CertCommonNameInvalid: why = OnlineErrorPage::tr("it was made out for another site's name"); break;
    case CertDateInvalid: why = OnlineErrorPage::tr("it has expired or is not valid yet"); break;
    case CertAuthorityInvalid: why = OnlineErrorPage::tr("it is not signed by an authority this computer trusts"); break;
    case CertRevoked: why = OnlineErrorPage::tr("it was revoked by the authority that signed it"); break;
    case CertWeakSignature: why = OnlineErrorPage::tr("it is signed with a method too weak to trust"); break;
    default:
        why = problem.isEmpty() ? OnlineErrorPage::tr("it is not valid") : problem;
        break;
    }
    // The reason goes into the sentence as given; showFailure escapes the whole sentence later.
    return OnlineErrorPage::tr("The site's certificate was refused: %1. A page whose certificate cannot be trusted is not "
                               "opened, as anyone between this computer and the site could read or change it.")
        .arg(why);
}

} // namespace

OnlineErrorPage::OnlineErrorPage(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("OnlineErrorPage"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    // Rich text gives the larger heading and the bold address; the text stays selectable so the
    // user can copy it.
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The white palette shows only because the label fills its own background.
    setAutoFillBackground(true);
    setMargin(40);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    setPalette(p);
    // Hidden until showFailure.
    hide();
}

QString OnlineErrorPage::shownAddress(const QUrl &url)
{
    // As the address bar shows it; what the parser cannot read is masked whole, and so is an
    // address with a login that stands in the path or the query.
    if (!url.isValid())
        return AddressMask::masked(url.toString());
    const QString shown = url.toString(QUrl::RemovePassword);
    const qsizetype scheme = shown.indexOf(QLatin1String("://"));
    // The search starts past "://", so the scheme's own slashes are not counted; an address with
    // no "://" is not masked at all.
    const qsizetype path = scheme < 0 ? -1 : shown.indexOf(QLatin1Char('/'), scheme + 3);
    return path < 0 ? shown : shown.left(path) + AddressMask::masked(shown.mid(path));
}

QString OnlineErrorPage::cause(QWebEngineLoadingInfo::ErrorDomain domain, int code, const QUrl &url,
                               const QString &certificateProblem)
{
    // The engine files a network error under the domain of its number's range (an unsafe port,
    // -312, is an "HTTP" error): the number says what happened, the domain only where it is an
    // answer of the site or a certificate.
    if (domain == QWebEngineLoadingInfo::CertificateErrorDomain || (code <= CertCommonNameInvalid && code > CertCommonNameInvalid - 100))
        return certificateCause(code, certificateProblem);
    // Site statuses are positive and network numbers negative, so the status checks below never
    // catch a network error: 404 gives "error 404", while -105 reaches the switch.
    constexpr int Unauthorized = 401;
    if (code == Unauthorized)
        return tr("The site asks for a login, and it was not given one it takes.");
    // A status of the site's answer, whatever domain it is filed under.
    if (code >= 100 && code < 600)
        return tr("The site answered with the error %1 and sent no page.").arg(code);
    switch (code) {
    case UnsafePort:
        return tr("The address names port %1, which web pages are never opened on: other services (mail, for one) use it, "
                  "and a page could misuse them.")
            .arg(url.port());
    case InvalidUrl:
    case DisallowedUrlScheme:
    case UnknownUrlScheme:
        return tr("This is no address a web page can be opened from.");
    case NameNotResolved:
    case NameResolutionFailed:
        return tr("The site's name %1 could not be found.").arg(url.host());
    case ConnectionRefused:
        // The port is named, as host:port, only when the address gives one.
        return tr("The site refused the connection: nothing answers at %1.")
            .arg(url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host());
    case TimedOut:
    case ConnectionTimedOut:
        return tr("The site did not answer in time.");
    case InternetDisconnected:
        return tr("This computer is not connected to a network.");
    case AddressUnreachable:
        return tr("The site cannot be reached from this computer.");
    case ConnectionClosed:
    case ConnectionReset:
    case ConnectionAborted:
    case ConnectionFailed:
    case EmptyResponse:
        return tr("The connection to the site broke off before the page came.");
    case TooManyRedirects:
        return tr("The site sends the page on to other addresses without end.");
    case AccessDenied:
        return tr("Access to this address was denied.");
    default:
        break;
    }
    // A DNS-domain number not listed above still reads as a name that could not be found; anything
    // else shows its number.
    if (domain == QWebEngineLoadingInfo::DnsErrorDomain)
        return tr("The site's name %1 could not be found.").arg(url.host());
    return tr("The page could not be loaded (error %1).").arg(code);
}

void OnlineErrorPage::showFailure(const QUrl &url, QWebEngineLoadingInfo::ErrorDomain domain, int code,
                                  const QString &certificateProblem)
{
    const QString address = shownAddress(url);
    const QString why = cause(domain, code, url, certificateProblem);
    // The plain copy joins the heading, the address and the cause with line breaks, in the form
    // shownText returns.
    m_shownText = tr("This page could not be opened") + QLatin1Char('\n') + address + QLatin1Char('\n') + why;
    // Each part is escaped, because the address and the engine's text may hold characters the
    // label would read as markup.
    setText(QStringLiteral("<p style=\"font-size:16pt\">%1</p><p><b>%2</b></p><p>%3</p>")
                .arg(tr("This page could not be opened").toHtmlEscaped(), address.toHtmlEscaped(), why.toHtmlEscaped()));
    // Covers the whole area of the parent and comes to the front of its siblings.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
}
