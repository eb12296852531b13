#pragma once

#include <QString>
#include <QVariant>

class QWebEnginePage;

// Scripts run in a test's web page.
namespace WebPageRun {

// What script gives in page, waited for (a test failure where it never answers).
QVariant evaluate(QWebEnginePage *page, const QString &script);

} // namespace WebPageRun
