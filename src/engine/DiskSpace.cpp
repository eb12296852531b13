/*
 * Tracks how many bytes a download may still write before the free space on its file system falls
 * to a reserve. The constructor reads the reserves from the environment, raises the open reserve
 * to at least the fixed reserve and a share of the file system's size, and takes a first
 * measurement. take() first spends bytes the file already holds, then counts the rest against a
 * cached room that is measured again after enough writing or before a large request. lengthKnown()
 * switches to the smaller reserve once.
 */
#include "DiskSpace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sys/statvfs.h>

namespace {

// Free space is measured again after this much was written, or sooner when the room left is
// small: other programs write to the same disk.
constexpr int64_t kMeasureEvery = int64_t(16) << 20;

// Only a whole decimal string with a non-negative value replaces the fallback, so "12MB" or "-1"
// keep it.
int64_t envBytes(const char *name, int64_t fallback)
{
    const char *text = getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    const long long value = strtoll(text, &end, 10);
    return end && *end == '\0' && value >= 0 ? value : fallback;
}

// "24 MB", "1.5 GB", "700 KB": one decimal where it says something.
std::string readableSize(int64_t bytes)
{
    const char *units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(std::max<int64_t>(0, bytes));
    size_t unit = 0;
    // Divides by 1024 until the value is below 1024 or the unit is TB; 1610612736 bytes becomes
    // 1.5 GB.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Whole numbers for bytes, for values from 100 up and for fractions under .05, so 24.02 MB
    // prints as "24 MB".
    if (unit == 0 || value >= 100 || value - static_cast<int64_t>(value) < 0.05)
        snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
    else
        snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

} // namespace

std::string DiskSpace::refusal(int64_t needed, bool moreThan) const
{
    return "Not enough free space: this download needs " + std::string(moreThan ? "more than " : "") + readableSize(needed)
           + " and " + readableSize(reserve()) + " is kept free";
}

DiskSpace::DiskSpace(int fd)
    : m_fd(fd), m_reserve(envBytes("CORVIDASH_DISK_RESERVE", kDefaultReserve)),
      m_openReserve(envBytes("CORVIDASH_OPEN_RESERVE", kDefaultOpenReserve)),
      m_injectedFree(envBytes("CORVIDASH_FREE_BYTES", -1))
{
    int64_t size = envBytes("CORVIDASH_DISK_SIZE", -1);
    struct statvfs st = {};
    if (size < 0 && ::fstatvfs(m_fd, &st) == 0)
        size = static_cast<int64_t>(st.f_blocks) * static_cast<int64_t>(st.f_frsize);
    // A 500 GB file system gives 500e9 / 100 * 2 = 10 GB, above the 1 GiB default. When the size
    // stays unknown, -1 / 100 is 0 and adds nothing.
    m_openReserve = std::max({m_openReserve, m_reserve, size / 100 * kOpenReservePercent});
    // m_known is still false, so this first room is measured above the open reserve.
    m_room = measure();
}

void DiskSpace::lengthKnown()
{
    // Only the first call counts; it measures again because reserve() now returns the smaller
    // value.
    if (m_known)
        return;
    m_known = true;
    m_room = measure();
    m_takenSinceMeasure = 0;
}

int64_t DiskSpace::freeBytes() const
{
    if (m_injectedFree >= 0)
        return m_injectedFree - m_takenTotal;
    struct statvfs st
    {
    };
    if (::fstatvfs(m_fd, &st) != 0)
        return INT64_MAX / 4; // unknown: the write itself reports a full disk
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

int64_t DiskSpace::measure() const
{
    return std::max<int64_t>(0, freeBytes() - reserve());
}

int64_t DiskSpace::roomForKnownLength() const
{
    return std::max<int64_t>(0, freeBytes() - m_reserve);
}

int64_t DiskSpace::room()
{
    // After any bytes were taken, the disk is read afresh; otherwise the cached room is returned.
    if (m_takenSinceMeasure > 0) {
        m_room = measure();
        m_takenSinceMeasure = 0;
    }
    return m_room;
}

bool DiskSpace::take(int64_t bytes)
{
    // Writes over held bytes come first: with 10 MB held, taking 4 MB leaves 6 MB held and counts
    // nothing.
    const int64_t reused = std::min(std::max<int64_t>(0, bytes), m_held);
    m_held -= reused;
    bytes -= reused;
    if (bytes <= 0)
        return true;
    // With 100 MB of room, a 60 MB request is over half and triggers a fresh measurement first.
    if (m_takenSinceMeasure >= kMeasureEvery || bytes > m_room / 2) {
        m_room = measure();
        m_takenSinceMeasure = 0;
    }
    if (bytes > m_room)
        return false;
    used(bytes);
    return true;
}

void DiskSpace::used(int64_t bytes)
{
    m_room = std::max<int64_t>(0, m_room - bytes);
    m_takenSinceMeasure += bytes;
    m_takenTotal += bytes;
}

void DiskSpace::held(int64_t bytes)
{
    m_held += std::max<int64_t>(0, bytes);
}
