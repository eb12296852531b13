// A record is replaced only by a write that reached the disk: a full disk (played here by the
// file-size limit, which refuses writes past it as a full disk does) keeps the old file whole.
#include "platform/SafeSaveFile.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Writes past `bytes` fail (EFBIG) while it lives; the signal the kernel sends with it is ignored.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

TEST(SafeSaveFile, AFailedWriteKeepsTheOldFile)
{
    const struct
    {
        const char *name;
        qsizetype bytes;
    } cases[] = {{"held in the buffer until the close", 300}, {"larger than the buffer", 200000}};
    const QString folder = TestEnvironment::home() + QStringLiteral("/safe-save");
    QDir().mkpath(folder);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/record.json");
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("the old record");
        }
        const QByteArray data(c.bytes, 'x');
        bool written = false;
        QString why;
        {
            const FileSizeLimit full(64);
            SafeSaveFile file(path);
            written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
            why = file.errorString();
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(why.isEmpty());
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the old record"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";

        // With room the same write replaces it.
        SafeSaveFile again(path);
        ASSERT_TRUE(again.open(QIODevice::WriteOnly) && again.write(data) == data.size() && again.commit());
        kept.close();
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), data);
    }
}

// A file the owner alone may read is so from its first byte, whether it is new or replaces one
// others could read (the old mode is not kept); other files keep the mode they had.
TEST(SafeSaveFile, AnOwnerOnlyFileIsPrivateFromItsFirstByte)
{
    const auto modeOf = [](const QString &path) {
        struct stat st = {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
    };
    const QString folder = TestEnvironment::home() + QStringLiteral("/owner-only");
    ASSERT_TRUE(QDir().mkpath(folder));
    const mode_t before = ::umask(022);
    const struct
    {
        const char *name;
        bool exists;
        bool ownerOnly;
        unsigned mode;
    } cases[] = {
        {"new, private", false, true, 0600},
        {"replacing one others read, private", true, true, 0600},
        {"new, as the umask allows", false, false, 0644},
        {"replacing one others read, as it was", true, false, 0644},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + u'/' + QString::fromLatin1(c.name);
        if (c.exists) {
            ASSERT_TRUE(TestEnvironment::writeFile(path, "old"));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        SafeSaveFile f(path);
        f.setOwnerOnly(c.ownerOnly);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Before a byte is written, the file being made is already as private as it will be.
        EXPECT_EQ(modeOf(QStringLiteral("/proc/self/fd/%1").arg(f.handle())), c.ownerOnly ? 0600u : c.mode);
        ASSERT_EQ(f.write("new"), 3);
        ASSERT_TRUE(f.commit());
        EXPECT_EQ(modeOf(path), c.mode);
    }
    ::umask(before);
}
