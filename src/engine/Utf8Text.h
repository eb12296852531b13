#pragma once

#include <string>
#include <vector>

namespace Utf8Text {

// Appends code point cp as UTF-8. The caller decides which code points it accepts.
void append(std::string &out, unsigned long cp);
// s with its ASCII letters lower-cased; other bytes (all of a multi-byte character) kept.
std::string lower(std::string s);
// The parts of line between separators, empty ones kept ("a\t\tb" gives "a", "", "b").
std::vector<std::string> fields(const std::string &line, char separator);

} // namespace Utf8Text
