#pragma once

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// Every descriptor of this process taken, under a limit lowered to at most cap, so that the
// next accept or open fails as on a machine out of them; all given back (and the limit) when
// it goes, however the test ends.
class DescriptorsUsedUp
{
public:
    explicit DescriptorsUsedUp(rlim_t cap)
    {
        m_lowered = ::getrlimit(RLIMIT_NOFILE, &m_had) == 0;
        if (m_lowered) {
            rlimit tight = m_had;
            tight.rlim_cur = std::min(m_had.rlim_cur, cap);
            m_lowered = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
        }
        for (int fd; m_lowered && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(fd);
    }
    ~DescriptorsUsedUp() { giveBack(); }
    DescriptorsUsedUp(const DescriptorsUsedUp &) = delete;
    DescriptorsUsedUp &operator=(const DescriptorsUsedUp &) = delete;

    // Whether the limit was lowered and every descriptor under it taken.
    bool ok() const { return m_lowered && !m_taken.empty(); }
    // One descriptor free again, for a peer that must still knock.
    void freeOne()
    {
        if (!m_taken.empty()) {
            ::close(m_taken.back());
            m_taken.pop_back();
        }
    }
    void giveBack()
    {
        for (const int fd : m_taken)
            ::close(fd);
        m_taken.clear();
        if (m_lowered)
            ::setrlimit(RLIMIT_NOFILE, &m_had);
        m_lowered = false;
    }

private:
    rlimit m_had{};
    bool m_lowered = false;
    std::vector<int> m_taken;
};
