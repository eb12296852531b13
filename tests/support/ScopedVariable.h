#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// An environment variable as one test wants it, put back as it was (set or not) when the scope
// ends, however the test ends: the next test of the process starts from what the process had.
class ScopedVariable
{
public:
    // Keeps the variable's state for the scope; the test may change it.
    explicit ScopedVariable(const char *name) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_before = old;
    }
    ScopedVariable(const char *name, const std::string &value) : ScopedVariable(name) { set(value); }
    ~ScopedVariable()
    {
        if (m_before)
            ::setenv(m_name.c_str(), m_before->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

    void set(const std::string &value) { ::setenv(m_name.c_str(), value.c_str(), 1); }

private:
    std::string m_name;
    std::optional<std::string> m_before;
};
