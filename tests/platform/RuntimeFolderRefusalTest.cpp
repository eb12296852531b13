// The helper programs started with a runtime folder they must refuse: each ends at once and says
// on standard error which folder it refused and why, as a user reads it there.
#include "support/RefusedRuntimeFolders.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct Program
{
    const char *name;
    QString path;
    QStringList arguments;
    QStringList environment; // extra NAME=value
    bool failsWithACode;     // Capvane ends as a stop does: its last line is the word
};

} // namespace

TEST(RuntimeFolderRefusal, EachHelperProgramNamesTheFolderAndItsFault)
{
    const QString base = TestEnvironment::home() + QStringLiteral("/refused-runtime");
    QDir(base).removeRecursively();
    const Program programs[] = {
        {"Reelgrab", QStringLiteral(REELGRAB_PROGRAM), {QStringLiteral("-c"), QStringLiteral("RGK-2026-12-13 10:11:12.345")}, {}, true},
        {"Reelgrab on sockets", QStringLiteral(REELGRAB_PROGRAM), {QStringLiteral("-c"), QStringLiteral("M0000100001")}, {QStringLiteral("APP_SANDBOX_CONTAINER_ID=refused")}, true},
        {"SwiftcarryCmd", QStringLiteral(SWIFTCARRY_PROGRAM), {QStringLiteral("FennixPro:Swiftcarry-MediaInfo-1"), QStringLiteral("/nonexistent/clip.mp4")}, {}, true},
        {"Capvane", QStringLiteral(CAPVANE_PROGRAM), {QStringLiteral("M0000100001")}, {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("DISPLAY=:refused")}, false},
    };
    for (const RefusedRuntimeFolders::Form &form : RefusedRuntimeFolders::make(base)) {
        for (const Program &program : programs) {
            SCOPED_TRACE(std::string(program.name) + ", " + form.name);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), form.runtime);
            for (const QString &pair : program.environment)
                env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
            QProcess run;
            run.setProcessEnvironment(env);
            run.start(program.path, program.arguments);
            ASSERT_TRUE(run.waitForFinished(60000)) << "still running";
            const QString said = QString::fromLocal8Bit(run.readAllStandardError());
            EXPECT_TRUE(said.contains(form.refused + QLatin1Char(' '))) << said.toStdString();
            EXPECT_TRUE(said.contains(form.fault)) << said.toStdString();
            if (program.failsWithACode) {
                EXPECT_NE(run.exitCode(), 0);
            }
        }
    }
}
