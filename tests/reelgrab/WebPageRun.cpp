/*
 * Runs a script in a web page and waits up to twenty seconds for its answer; without one, the test
 * fails and an invalid QVariant is returned.
 */
#include "WebPageRun.h"

#include "support/TestEnvironment.h"

#include <QWebEnginePage>
#include <gtest/gtest.h>

namespace WebPageRun {

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return done; }, 20000)) << script.left(200).toStdString();
    return result;
}

} // namespace WebPageRun
