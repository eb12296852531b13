#include "SpareControl.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ranges are checked in blocks at multiples of this (bytes): a write the disk lost costs its
// blocks, not the whole range written since the last state beside the file.
constexpr int64_t kCheckedBlock = 256 << 10;

constexpr uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;

uint64_t fnv(uint64_t hash, const unsigned char *data, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        hash ^= data[i];
        hash *= kFnvPrime;
    }
    return hash;
}

// A block's worth of reading room, made once for all the blocks of a save or load.
using ReadBuffer = std::vector<unsigned char>;

// The hash of what fd holds in [first, end), read through buffer (a block's size; a longer
// range is read in turns); false when it holds less.
bool hashOf(int fd, int64_t first, int64_t end, ReadBuffer &buffer, uint64_t &hash)
{
    hash = kFnvOffset;
    for (int64_t at = first; at < end;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(end - at, static_cast<int64_t>(buffer.size())));
        const ssize_t n = ::pread(fd, buffer.data(), want, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        hash = fnv(hash, buffer.data(), static_cast<size_t>(n));
        at += n;
    }
    return true;
}

// [first, end) intervals of ranges that named does not cover.
SpareControl::Ranges beyond(SpareControl::Ranges ranges, SpareControl::Ranges named)
{
    std::sort(ranges.begin(), ranges.end());
    std::sort(named.begin(), named.end());
    SpareControl::Ranges out;
    for (auto [first, end] : ranges) {
        for (auto [a, b] : named) {
            if (b <= first || a >= end)
                continue;
            if (a > first)
                out.emplace_back(first, a);
            first = std::max(first, b);
            if (first >= end)
                break;
        }
        if (first < end)
            out.emplace_back(first, end);
    }
    return out;
}

} // namespace

SpareControl::SpareControl(const std::string &partPath)
    : m_partPath(partPath)
{
    const char *folder = getenv("CORVIDASH_SPARE_STATE_DIR");
    if (!folder || folder[0] != '/')
        return;
    m_path = std::string(folder) + "/" + keyOf(partPath) + ".cvctl";
    struct stat st
    {
    };
    m_kept = ::lstat(m_path.c_str(), &st) == 0;
}

std::string SpareControl::keyOf(const std::string &partPath)
{
    char key[17];
    std::snprintf(key, sizeof key, "%016llx",
                  static_cast<unsigned long long>(fnv(kFnvOffset, reinterpret_cast<const unsigned char *>(partPath.data()), partPath.size())));
    return key;
}

bool SpareControl::save(ControlFile state, const Ranges &named, int fd)
{
    struct stat st
    {
    };
    if (m_path.empty() || ::fstat(fd, &st) != 0)
        return false;
    state.part = m_partPath;
    state.device = static_cast<uint64_t>(st.st_dev);
    state.inode = static_cast<uint64_t>(st.st_ino);
    state.checked.clear();
    const Ranges written = state.kind == ControlFile::Kind::Hls ? Ranges{{0, state.bytesWritten}} : state.done;
    ReadBuffer buffer(kCheckedBlock);
    for (auto [first, end] : beyond(written, named)) {
        for (int64_t at = first; at < end;) {
            const int64_t to = std::min(end, (at / kCheckedBlock + 1) * kCheckedBlock);
            ControlFile::Checked c{at, to, 0};
            if (!hashOf(fd, at, to, buffer, c.hash))
                return false;
            state.checked.push_back(c);
            at = to;
        }
    }
    if (state.kind == ControlFile::Kind::Ranges)
        state.done = named;
    if (!state.save(m_path))
        return false;
    m_kept = true;
    return true;
}

bool SpareControl::load(ControlFile &state, int fd) const
{
    struct stat st
    {
    };
    ControlFile kept;
    // The disk mounted again may have another device number: the file is known by its inode,
    // and what it holds by the hashes.
    if (m_path.empty() || !kept.load(m_path) || kept.part != m_partPath || ::fstat(fd, &st) != 0
        || kept.inode != static_cast<uint64_t>(st.st_ino))
        return false;
    std::vector<ControlFile::Checked> held;
    ReadBuffer buffer(kCheckedBlock);
    for (const ControlFile::Checked &c : kept.checked) {
        uint64_t hash = 0;
        if (c.end <= st.st_size && hashOf(fd, c.first, c.end, buffer, hash) && hash == c.hash)
            held.push_back(c);
    }
    if (kept.kind == ControlFile::Kind::Hls) {
        // Pieces follow one another: one missing and the state beside the file holds.
        if (held.size() != kept.checked.size())
            return false;
    } else {
        for (const ControlFile::Checked &c : held)
            kept.done.emplace_back(c.first, c.end);
    }
    kept.checked.clear();
    state = kept;
    return true;
}

void SpareControl::remove()
{
    if (m_kept && !m_path.empty())
        ::unlink(m_path.c_str());
    m_kept = false;
}
