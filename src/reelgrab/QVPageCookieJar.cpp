/*
 * Keeps only the cookies handed in through take and drop, and stores none that a response sets.
 */
#include "reelgrab/QVPageCookieJar.h"

bool QVPageCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &)
{
    return false;
}

void QVPageCookieJar::take(const QNetworkCookie &cookie)
{
    insertCookie(cookie);
}

void QVPageCookieJar::drop(const QNetworkCookie &cookie)
{
    deleteCookie(cookie);
}
