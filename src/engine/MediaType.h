#pragma once

#include <string>

// Media types as servers, pages and manifests write them: "Video/MP4; codecs=...",
// "video/mp4 profiles='cmfc'", " audio/mp4 ". Every comparison goes through the essence,
// so parameters and case never decide what a type is.
namespace MediaType {

// The type without parameters (before any ';' or blank), trimmed and lower-cased.
std::string essence(const std::string &type);
// The essence's top-level type is video/audio ("video", "video/mp4" and "video/" all count).
bool isVideo(const std::string &type);
bool isAudio(const std::string &type);

} // namespace MediaType
