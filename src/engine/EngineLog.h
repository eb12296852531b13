#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// The engine's levelled log file, shared by every handle of the process.
namespace EngineLog {

// A line is at most this many bytes with its line break; a longer one is cut once it is masked.
constexpr size_t MaxLineBytes = 4096;

bool open(const std::string &path);
void setLevel(int level);
void close();
void write(int level, const char *format, va_list args);
// The text with the user information of every address in it masked, as every line is logged.
std::string masked(const std::string &text);
void line(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace EngineLog
