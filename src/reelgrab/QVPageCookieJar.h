#pragma once

#include <QNetworkCookieJar>

// The probes carry the page's cookies, those its browser engine holds, and take none from their
// own answers: the page never saw those.
class QVPageCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override;
    void take(const QNetworkCookie &cookie);
    void drop(const QNetworkCookie &cookie);
};
