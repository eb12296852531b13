// Hostile ISO media, Matroska/WebM and transport streams: the walks that look for protection
// read only inside the bytes they are given, as bytes and as a file, and name a system only
// where they found protection.
#include "engine/DrmProtection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const DrmProtection bytes = DrmProtection::ofIsoBytes(reinterpret_cast<const char *>(data), size);
    check(bytes);
    check(DrmProtection::ofMediaBytes(reinterpret_cast<const char *>(data), size));
    check(DrmProtection::ofPieceBytes(reinterpret_cast<const char *>(data), size));
    check(DrmProtection::ofTransportStreamBytes(reinterpret_cast<const char *>(data), size));
    const int fd = memfd_create("iso", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size))
        check(DrmProtection::ofMediaFile(fd));
    close(fd);
    return 0;
}
