#pragma once

#include <string>

namespace Utf8Text {

// Appends code point cp as UTF-8. The caller decides which code points it accepts.
void append(std::string &out, unsigned long cp);
// s with its ASCII letters lower-cased; other bytes (all of a multi-byte character) kept.
std::string lower(std::string s);

} // namespace Utf8Text
