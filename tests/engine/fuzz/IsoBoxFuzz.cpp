// Hostile ISO media, Matroska/WebM and transport streams: the walks that look for protection
// read only inside the bytes they are given, as bytes and as a file, and name a system only
// where they found protection. Judged by its head as it arrives, a file asks only for bytes
// inside it that are not at hand yet, and comes to a verdict in a few steps; its fragments are
// walked as they arrive, and the walk ends once every byte is in.
#include "engine/DrmProtection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(const DrmProtection &p)
{
    if (!p.systems.empty() && !p.found)
        __builtin_trap();
    for (size_t i = 0; i < p.systems.size(); ++i)
        if (std::count(p.systems.begin(), p.systems.end(), p.systems[i]) != 1)
            __builtin_trap(); // each system once
}

// Fetches what the head's judgement asks for, one range after another, as a download does.
void judgeAsFetched(const char *data, size_t size)
{
    std::vector<std::pair<int64_t, int64_t>> atHand;
    const auto source = [&](int64_t first, int64_t end, std::string &out) {
        if (first < 0 || end > static_cast<int64_t>(size) || end < first)
            __builtin_trap();
        for (const auto &[a, b] : atHand)
            if (a <= first && end <= b) {
                out.assign(data + first, static_cast<size_t>(end - first));
                return true;
            }
        return false;
    };
    // Each request brings at least 4 KiB, as a connection's first read does: a file of many
    // small boxes or elements is judged in a bounded number of requests.
    for (size_t step = 0; step < 16 + size / 1024; ++step) {
        const auto v = DrmProtection::ofFileHead(static_cast<int64_t>(size), source);
        if (v.state != DrmProtection::HeadVerdict::State::NeedBytes)
            return;
        std::string out;
        if (v.end <= v.first || source(v.first, v.end, out))
            __builtin_trap(); // asks for nothing, or for what it has
        atHand.emplace_back(v.first, std::min<int64_t>(static_cast<int64_t>(size), std::max<int64_t>(v.end, v.first + 4096)));
    }
    __builtin_trap();
}

// Walks the fragments as their bytes arrive, a few kilobytes at a time and the length known only
// at the end: it asks only for bytes not at hand yet, inside the file once its length is known,
// and with every byte at hand it ends.
void walkAsFetched(const char *data, size_t size)
{
    const auto total = static_cast<int64_t>(size);
    int64_t have = 0;
    const auto source = [&](int64_t first, int64_t end, std::string &out) {
        if (first < 0 || end < first)
            __builtin_trap();
        if (end > have)
            return false;
        out.assign(data + first, static_cast<size_t>(end - first));
        return true;
    };
    DrmProtection::FragmentWalk walk;
    for (size_t step = 0; step < 4 + size / 4096; ++step) {
        const auto s = walk.advance(have == total ? total : -1, source);
        if (s.state == DrmProtection::HeadVerdict::State::Protected && s.fragment < 1)
            __builtin_trap();
        if (s.state != DrmProtection::HeadVerdict::State::NeedBytes)
            return;
        if (have == total || s.end <= have)
            __builtin_trap(); // waits with every byte at hand, or for bytes it has
        have = std::min(total, std::max(s.end, have + 4096));
    }
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const DrmProtection bytes = DrmProtection::ofIsoBytes(reinterpret_cast<const char *>(data), size);
    check(bytes);
    check(DrmProtection::ofMediaBytes(reinterpret_cast<const char *>(data), size));
    check(DrmProtection::ofPieceBytes(reinterpret_cast<const char *>(data), size));
    check(DrmProtection::ofTransportStreamBytes(reinterpret_cast<const char *>(data), size));
    judgeAsFetched(reinterpret_cast<const char *>(data), size);
    walkAsFetched(reinterpret_cast<const char *>(data), size);
    const int fd = memfd_create("iso", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size))
        check(DrmProtection::ofMediaFile(fd));
    close(fd);
    return 0;
}
