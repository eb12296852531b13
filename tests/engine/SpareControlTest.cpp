// A partial download's state kept away from it while its disk takes no writes names what was
// written since the state beside the file by hash: a resume takes back only the ranges the file
// still holds (writes a failing disk lost read as zeros), and nothing for another file under the
// same name or a stream with a piece gone.
#include "engine/SpareControl.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

class SpareControlFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = TestEnvironment::home() + QStringLiteral("/spare-state");
        ASSERT_TRUE(QDir().mkpath(folder));
        ::setenv("CORVIDASH_SPARE_STATE_DIR", folder.toLocal8Bit().constData(), 1);
        m_part = (TestEnvironment::home() + QStringLiteral("/film.mp4.cvpart")).toStdString();
        // 1 MiB of bytes no range shares.
        std::string bytes(1 << 20, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        m_fd = ::open(m_part.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(m_fd, 0);
        ASSERT_EQ(::pwrite(m_fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    void TearDown() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        ::unsetenv("CORVIDASH_SPARE_STATE_DIR");
    }
    void zero(int64_t first, int64_t end)
    {
        const std::string zeros(static_cast<size_t>(end - first), '\0');
        ASSERT_EQ(::pwrite(m_fd, zeros.data(), zeros.size(), first), static_cast<ssize_t>(zeros.size()));
    }

    std::string m_part;
    int m_fd = -1;
};

ControlFile rangesState(std::vector<std::pair<int64_t, int64_t>> done)
{
    ControlFile state;
    state.kind = ControlFile::Kind::Ranges;
    state.url = "http://127.0.0.1/film.mp4";
    state.total = 1 << 20;
    state.validator = "\"v1\"";
    state.done = std::move(done);
    return state;
}

TEST_F(SpareControlFile, AResumeTakesBackOnlyTheRangesTheFileStillHolds)
{
    using Ranges = SpareControl::Ranges;
    const struct
    {
        const char *name;
        Ranges lost; // what the disk lost before it stopped (zeros now)
        Ranges back; // the state a resume reads
    } cases[] = {
        // Checked in blocks of 256 KiB: only the blocks that lost bytes are fetched again.
        {"all there", {}, {{0, 100000}, {100000, 262144}, {262144, 300000}, {500000, 524288}, {524288, 700000}}},
        {"a write across two blocks lost", {{520000, 530000}}, {{0, 100000}, {100000, 262144}, {262144, 300000}}},
        {"a byte lost in two blocks", {{150000, 150001}, {600000, 600001}}, {{0, 100000}, {262144, 300000}, {500000, 524288}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        SpareControl spare(m_part);
        EXPECT_FALSE(spare.kept());
        // Named beside the file: [0, 100000); written since: two ranges more.
        ASSERT_TRUE(spare.save(rangesState({{0, 300000}, {500000, 700000}}), {{0, 100000}}, m_fd));
        for (auto [first, end] : c.lost)
            ASSERT_NO_FATAL_FAILURE(zero(first, end));

        SpareControl again(m_part);
        ASSERT_TRUE(again.kept());
        ControlFile state;
        ASSERT_TRUE(again.load(state, m_fd));
        EXPECT_EQ(state.url, "http://127.0.0.1/film.mp4");
        EXPECT_EQ(state.total, 1 << 20);
        EXPECT_EQ(state.validator, "\"v1\"");
        EXPECT_EQ(state.done, c.back);
        again.remove();
        ControlFile none;
        EXPECT_FALSE(SpareControl(m_part).load(none, m_fd)) << "kept after its removal";
        TearDown();
    }
}

TEST_F(SpareControlFile, NothingIsTakenForAnotherFileOrAStreamWithAPieceGone)
{
    SpareControl spare(m_part);
    ASSERT_TRUE(spare.save(rangesState({{0, 300000}}), {}, m_fd));
    // Another file under the same name (the download deleted and started again).
    const int old = m_fd;
    ASSERT_EQ(::unlink(m_part.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    ::close(old);
    ControlFile state;
    EXPECT_FALSE(SpareControl(m_part).load(state, m_fd)) << "taken for another file";

    ControlFile stream;
    stream.kind = ControlFile::Kind::Hls;
    stream.url = "http://127.0.0.1/list.m3u8";
    stream.segmentCount = 4;
    stream.segmentsDone = 3;
    stream.bytesWritten = 600000;
    ASSERT_TRUE(spare.save(stream, {{0, 200000}}, m_fd));
    ASSERT_TRUE(SpareControl(m_part).load(state, m_fd));
    EXPECT_EQ(state.segmentsDone, 3);
    EXPECT_EQ(state.bytesWritten, 600000);
    ASSERT_NO_FATAL_FAILURE(zero(400000, 400100));
    EXPECT_FALSE(SpareControl(m_part).load(state, m_fd)) << "a stream taken back with a piece lost";
}

TEST(SpareControlWithoutAFolder, KeepsNothing)
{
    ::unsetenv("CORVIDASH_SPARE_STATE_DIR");
    SpareControl spare("/nowhere/film.mp4.cvpart");
    EXPECT_FALSE(spare.save(rangesState({{0, 10}}), {}, 0));
    EXPECT_FALSE(spare.kept());
}

} // namespace
