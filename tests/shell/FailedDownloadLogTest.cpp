#include "shell/FailedDownloadLog.h"
#include "shell/GolobFun.h"

#include "platform/AppPaths.h"
#include "platform/Dispatch.h"
#include "platform/PropertyList.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class FailedDownloadLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_logs = m_dir.filePath(QStringLiteral("aLogs"));
        QDir().mkpath(m_logs);
        m_file = m_dir.filePath(QStringLiteral("DownloadFailedLog.plist"));
    }

    void writeEngineLog(const QString &logName, const QByteArray &text)
    {
        QFile f(QDir(m_logs).filePath(logName + QStringLiteral("-core.log")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QVariantList fileEntries()
    {
        return PropertyList::readFile(m_file, nullptr, PropertyList::OnDamage::Keep).toList();
    }

    QStringList fileUrls()
    {
        QStringList urls;
        for (const QVariant &v : fileEntries())
            urls << v.toMap().value(QStringLiteral("FailedURL")).toString();
        return urls;
    }

    QStringList asideFiles()
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("DownloadFailedLog.plist.*")}, QDir::Files);
    }

    QTemporaryDir m_dir;
    QString m_logs;
    QString m_file;
};

} // namespace

TEST_F(FailedDownloadLogTest, KeepsTheLastSixOldestFirst)
{
    FailedDownloadLog log(m_file, m_logs);
    for (int i = 1; i <= 7; ++i) {
        writeEngineLog(QStringLiteral("task%1").arg(i), QByteArray("engine log line ") + QByteArray::number(i));
        log.add(QStringLiteral("task%1").arg(i), QStringLiteral("http://site/%1").arg(i));
    }
    EXPECT_EQ(fileUrls(), (QStringList{QStringLiteral("http://site/2"), QStringLiteral("http://site/3"),
                                       QStringLiteral("http://site/4"), QStringLiteral("http://site/5"),
                                       QStringLiteral("http://site/6"), QStringLiteral("http://site/7")}));
    EXPECT_EQ(fileEntries().first().toMap().value(QStringLiteral("core")).toString(), QStringLiteral("engine log line 2"));
    EXPECT_EQ(log.lastFailedUrls(), QStringLiteral("Failed URL:\nhttp://site/2\nhttp://site/3\nhttp://site/4\n"
                                                   "http://site/5\nhttp://site/6\nhttp://site/7"));
}

TEST_F(FailedDownloadLogTest, SameAddressReplacesItsEntryAndMovesToTheEnd)
{
    FailedDownloadLog log(m_file, m_logs);
    writeEngineLog(QStringLiteral("a"), "first attempt log");
    writeEngineLog(QStringLiteral("b"), "other address log");
    log.add(QStringLiteral("a"), QStringLiteral("http://same/"));
    log.add(QStringLiteral("b"), QStringLiteral("http://other/"));
    writeEngineLog(QStringLiteral("a2"), "second attempt log");
    log.add(QStringLiteral("a2"), QStringLiteral("http://same/"));
    const QVariantList entries = fileEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toMap().value(QStringLiteral("FailedURL")).toString(), QStringLiteral("http://other/"));
    EXPECT_EQ(entries[1].toMap().value(QStringLiteral("core")).toString(), QStringLiteral("second attempt log"));
}

TEST_F(FailedDownloadLogTest, ShortOrMissingEngineLogChangesNothing)
{
    FailedDownloadLog log(m_file, m_logs);
    writeEngineLog(QStringLiteral("short"), "0123456789"); // 10 characters
    log.add(QStringLiteral("short"), QStringLiteral("http://x/"));
    log.add(QStringLiteral("missing"), QStringLiteral("http://y/"));
    log.add(QStringLiteral("../escape"), QStringLiteral("http://z/"));
    EXPECT_FALSE(QFileInfo::exists(m_file));
    EXPECT_TRUE(log.lastFailedUrls().isNull());

    writeEngineLog(QStringLiteral("eleven"), "01234567890");
    const QVariantMap entry = log.createEntry(QStringLiteral("eleven"), QString());
    EXPECT_EQ(entry.value(QStringLiteral("core")).toString(), QStringLiteral("01234567890"));
    EXPECT_FALSE(entry.contains(QStringLiteral("FailedURL")));
}

// Only the tail of a long engine log is kept, and it starts on a line: a cut inside an address
// would hide its "@" from the mask (an older version wrote logins unmasked), so the tail's first
// partial line is left out, never kept half.
TEST_F(FailedDownloadLogTest, ALongLogIsCutBetweenLinesSoTheMaskSeesEveryAddressWhole)
{
    const QByteArray login = "fetch http://alice:PW-M4RK-secret@127.0.0.1:9/v.mp4\n";
    const QByteArray longUser = "GET http://" + QByteArray(4000, 'u') + ":PW-M4RK-long@127.0.0.1:9/v.mp4\n";
    const QByteArray filler = QByteArray(99, 'f') + '\n';
    // The tail begins inside the first login's password: its last bytes from there are kept.
    const qsizetype inTail = login.size() - login.indexOf("RK-secret");
    const qsizetype target = FailedDownloadLog::MaxLogBytes - inTail;
    const qsizetype fillers = (target - longUser.size()) / filler.size() - 1;
    const qsizetype pad = target - longUser.size() - fillers * filler.size();
    const QByteArray rest = longUser + QByteArray(pad - 1, 'p') + '\n' + filler.repeated(fillers);
    const QByteArray whole = QByteArray("older lines\n") + login + rest;
    ASSERT_EQ(rest.size() + inTail, FailedDownloadLog::MaxLogBytes);
    writeEngineLog(QStringLiteral("long"), whole);
    FailedDownloadLog log(m_file, m_logs);
    const QString core = log.createEntry(QStringLiteral("long"), QString()).value(QStringLiteral("core")).toString();
    EXPECT_FALSE(core.isEmpty());
    EXPECT_FALSE(core.contains(QLatin1String("M4RK"))) << qPrintable(core.left(200));
    EXPECT_FALSE(core.contains(QLatin1String("secret")));
    EXPECT_TRUE(core.endsWith(QString::fromLatin1(filler))) << "the lines at the end are kept";
    EXPECT_LT(core.size(), FailedDownloadLog::MaxLogBytes);
}

TEST_F(FailedDownloadLogTest, EntriesWithoutAddressesGiveTheHeadingAlone)
{
    FailedDownloadLog log(m_file, m_logs);
    writeEngineLog(QStringLiteral("n"), "no address for this one");
    log.add(QStringLiteral("n"), QString());
    log.add(QStringLiteral("n"), QString());
    EXPECT_EQ(fileEntries().size(), 2);
    EXPECT_EQ(log.lastFailedUrls(), QStringLiteral("Failed URL:"));
}

TEST_F(FailedDownloadLogTest, ExistingFileIsReadOnce)
{
    QVariantList stored;
    for (int i = 0; i < 3; ++i)
        stored << QVariantMap{{QStringLiteral("core"), QStringLiteral("stored engine log")},
                              {QStringLiteral("FailedURL"), QStringLiteral("http://old/%1").arg(i)}};
    ASSERT_TRUE(PropertyList::writeFile(m_file, stored));
    FailedDownloadLog log(m_file, m_logs);
    writeEngineLog(QStringLiteral("t"), "a new failure's log");
    log.add(QStringLiteral("t"), QStringLiteral("http://old/1"));
    EXPECT_EQ(fileUrls(), (QStringList{QStringLiteral("http://old/0"), QStringLiteral("http://old/2"),
                                       QStringLiteral("http://old/1")}));
}

// A file that does not read as a list is kept beside an empty log for inspection: byte for byte,
// except that its addresses are masked, and the owner's alone, also when an older version (or a
// crash mid-write of one) left it readable by others.
TEST_F(FailedDownloadLogTest, FileThatIsNotAnArrayIsMovedAsideAndTheLogStartsEmpty)
{
    const QByteArray whole = PropertyList::toXml(QVariantList{QVariantMap{
        {QStringLiteral("core"), QStringLiteral("GET http://user:2024#PW-M4RK@127.0.0.1/a.mp4")},
        {QStringLiteral("FailedURL"), QStringLiteral("http://user:p@ss#PW-M4RK@127.0.0.1/a.mp4")}}});
    const QByteArray cut = whole.left(whole.lastIndexOf("</string>"));
    QByteArray cutShown = cut;
    cutShown.replace("2024#PW-M4RK@", "***@").replace("p@ss#PW-M4RK@", "***@");
    const struct
    {
        const char *name;
        QByteArray content;
        QByteArray kept;
        bool readableByOthers;
    } cases[] = {
        {"dictionary", PropertyList::toXml(QVariantMap{{QStringLiteral("x"), 1}}), {}, false},
        {"garbage", QByteArray("\x00\x01<plist><array><dict>", 22), {}, false},
        {"truncated", PropertyList::toXml(QVariantList{QVariantMap{{QStringLiteral("core"), QStringLiteral("x")}}}).left(60), {}, false},
        {"cut short with logins, readable by others", cut, cutShown, true},
        {"cut short with logins", cut, cutShown, false},
        {"garbage around a login", QByteArrayLiteral("\xff\xfe http://u:PW-M4RK@h/x \x00"), QByteArrayLiteral("\xff\xfe http://u:***@h/x \x00"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &f : asideFiles())
            QFile::remove(QDir(m_dir.path()).filePath(f));
        {
            QFile f(m_file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
        }
        ASSERT_TRUE(QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner
                                                      | (c.readableByOthers ? QFile::ReadGroup | QFile::ReadOther : QFileDevice::Permissions())));
        FailedDownloadLog log(m_file, m_logs);
        EXPECT_TRUE(log.lastFailedUrls().isNull());
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        const QString keptPath = QDir(m_dir.path()).filePath(aside.first());
        QFile kept(keptPath);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.kept.isNull() ? c.content : c.kept);
        EXPECT_EQ(QFileInfo(keptPath).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                  QFileDevice::Permissions());

        writeEngineLog(QStringLiteral("after"), "log after the damage");
        log.add(QStringLiteral("after"), QStringLiteral("http://after/"));
        EXPECT_EQ(fileUrls(), QStringList{QStringLiteral("http://after/")});
        QFile::remove(m_file);
    }
}

TEST_F(FailedDownloadLogTest, ConcurrentAdditionsAndReads)
{
    FailedDownloadLog log(m_file, m_logs);
    constexpr int Threads = 6;
    constexpr int PerThread = 20;
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < PerThread; ++i)
            writeEngineLog(QStringLiteral("t%1-%2").arg(t).arg(i), "engine log of a failed task");
    QList<QThread *> threads;
    for (int t = 0; t < Threads; ++t) {
        threads << QThread::create([&log, t] {
            for (int i = 0; i < PerThread; ++i) {
                log.add(QStringLiteral("t%1-%2").arg(t).arg(i), QStringLiteral("http://t%1/%2").arg(t).arg(i));
                const QString text = log.lastFailedUrls();
                // A reader sees whole states only: a heading and at most six addresses.
                if (!text.startsWith(QLatin1String("Failed URL:")) || text.count(QLatin1Char('\n')) > 6)
                    ADD_FAILURE() << text.toStdString();
            }
        });
    }
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(fileEntries().size(), 6);
    EXPECT_EQ(log.entries(), fileEntries());
}

// The log holds the user's failures: written the owner's alone, and a file an older version left
// readable by others, or with an address whole, is written again so at start; one already so is
// left alone.
TEST_F(FailedDownloadLogTest, TheFileIsTheOwnersAloneAndOlderOnesAreWrittenAgain)
{
    const auto othersMay = [&] {
        return QFileInfo(m_file).permissions()
               & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    };
    writeEngineLog(QStringLiteral("t1"), "engine log long enough");
    {
        FailedDownloadLog log(m_file, m_logs);
        log.add(QStringLiteral("t1"), QStringLiteral("http://user:PW-M4RK@127.0.0.1/a.mp4"));
        EXPECT_EQ(othersMay(), QFileDevice::Permissions());
        EXPECT_FALSE(log.keepPrivate());
    }
    const QVariantMap older{{QStringLiteral("core"), QStringLiteral("fetching http://user:PW-M4RK@127.0.0.1/b.mp4")},
                            {QStringLiteral("FailedURL"), QStringLiteral("http://user:PW-M4RK@127.0.0.1/b.mp4")}};
    // A password of digits and a raw "#" reads as a port; a raw "@" then a raw "#".
    const QVariantMap digits{{QStringLiteral("core"), QStringLiteral("fetching http://user:2024#PW-M4RK@127.0.0.1/c.mp4")},
                             {QStringLiteral("FailedURL"), QStringLiteral("http://user:p@ss#PW-M4RK@127.0.0.1/c.mp4")}};
    const struct
    {
        const char *name;
        QVariantList entries;
        bool readableByOthers;
    } cases[] = {
        {"readable by others", fileEntries(), true},
        {"an address whole", {older}, false},
        {"both", {older}, true},
        {"a password read as a port", {digits, older}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PropertyList::writeFile(m_file, c.entries));
        ASSERT_TRUE(QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner
                                                      | (c.readableByOthers ? QFile::ReadGroup | QFile::ReadOther : QFileDevice::Permissions())));
        FailedDownloadLog log(m_file, m_logs);
        EXPECT_TRUE(log.keepPrivate());
        EXPECT_EQ(othersMay(), QFileDevice::Permissions());
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("PW-M4RK"));
        EXPECT_EQ(fileEntries().size(), c.entries.size());
    }
    // What an earlier start set aside, damaged, is masked and made private as well.
    const QString aside = m_file + QStringLiteral(".damaged-20250101T000000000");
    {
        QFile f(aside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<plist><array><dict><key>FailedURL</key><string>http://user:2024/PW-M4RK@127.0.0.1/d.mp4");
    }
    ASSERT_TRUE(QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    FailedDownloadLog log(m_file, m_logs);
    log.keepPrivate();
    QFile f(aside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<plist><array><dict><key>FailedURL</key><string>http://user:***@127.0.0.1/d.mp4"));
    EXPECT_EQ(QFileInfo(aside).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
}

TEST(FailedDownloadLogShared, GolobFunAddsInTheBackground)
{
    const QString logs = AppPaths::reelgrabKitLogs();
    EXPECT_TRUE(logs.startsWith(TestEnvironment::home()));
    {
        QFile f(QDir(logs).filePath(QStringLiteral("shared-task-core.log")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("engine log of the shared task");
    }
    EXPECT_EQ(GolobFun::createDowbloadFailedInfo(QStringLiteral("shared-task"), QStringLiteral("http://p/")).value(QStringLiteral("FailedURL")),
              QStringLiteral("http://p/"));
    GolobFun::addDowbloadFailedLog(QStringLiteral("shared-task"), QStringLiteral("http://shared/page"));
    dispatch::waitGlobal(10000);
    EXPECT_EQ(GolobFun::getLastFailedURLS(), QStringLiteral("Failed URL:\nhttp://shared/page"));
    const QString file = QDir(AppPaths::productSupport()).filePath(QStringLiteral("DownloadFailedLog.plist"));
    EXPECT_EQ(PropertyList::readFile(file).toList().size(), 1);
}
