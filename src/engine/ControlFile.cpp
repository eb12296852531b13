#include "ControlFile.h"

#include "FileTools.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kMaxControlBytes = 4 << 20;
constexpr size_t kMaxIntervals = 100000;
}

std::string ControlFile::pathFor(const std::string &savePath)
{
    return savePath + ".cvctl";
}

std::string ControlFile::partPathFor(const std::string &savePath)
{
    return savePath + ".cvpart";
}

std::string ControlFile::withoutUserInfo(const std::string &url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const size_t start = scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    // The last "@" of the authority ends the user information, as the transfer reads it.
    const size_t sign = end > start ? url.rfind('@', end - 1) : std::string::npos;
    if (sign == std::string::npos || sign < start)
        return url;
    return url.substr(0, start) + url.substr(sign + 1);
}

bool ControlFile::load(const std::string &path)
{
    std::string text;
    if (!FileTools::readRegularFile(path, kMaxControlBytes, text))
        return false;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "corvidash-control 1")
        return false;
    *this = ControlFile();
    bool haveKind = false;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        std::istringstream fields(value);
        if (key == "kind") {
            if (value == "ranges")
                kind = Kind::Ranges;
            else if (value == "hls")
                kind = Kind::Hls;
            else
                return false;
            haveKind = true;
        } else if (key == "url") {
            url = value;
        } else if (key == "total") {
            if (!(fields >> total))
                return false;
        } else if (key == "validator") {
            validator = value;
        } else if (key == "etag") {
            etag = value;
        } else if (key == "modified") {
            lastModified = value;
        } else if (key == "changes") {
            if (!(fields >> changes) || changes < 0)
                return false;
        } else if (key == "done") {
            int64_t first = 0, end = 0;
            if (!(fields >> first >> end) || done.size() >= kMaxIntervals)
                return false;
            if (first >= 0 && end > first)
                done.emplace_back(first, end);
        } else if (key == "segments") {
            if (!(fields >> segmentCount >> segmentsDone >> bytesWritten))
                return false;
        } else if (key == "part") {
            part = value;
        } else if (key == "file") {
            if (!(fields >> device >> inode))
                return false;
        } else if (key == "checked") {
            Checked c;
            if (!(fields >> c.first >> c.end >> std::hex >> c.hash) || checked.size() >= kMaxIntervals)
                return false;
            if (c.first >= 0 && c.end > c.first)
                checked.push_back(c);
        }
    }
    if (!haveKind)
        return false;
    const bool heldLogin = withoutUserInfo(url) != url;
    if (kind == Kind::Ranges) {
        if (total <= 0)
            return false;
        std::vector<std::pair<int64_t, int64_t>> kept;
        for (auto [first, end] : done) {
            if (first < total)
                kept.emplace_back(first, std::min(end, total));
        }
        done = std::move(kept);
    } else if (segmentsDone < 0 || bytesWritten < 0 || segmentsDone > segmentCount) {
        return false;
    }
    if (heldLogin)
        save(path);
    return true;
}

bool ControlFile::save(const std::string &path) const
{
    std::string text = "corvidash-control 1\n";
    text += kind == Kind::Hls ? "kind hls\n" : "kind ranges\n";
    // Addresses and validators are single lines; anything after a line break would
    // be read as another field.
    auto oneLine = [](const std::string &s) { return s.substr(0, s.find_first_of("\r\n")); };
    text += "url " + oneLine(withoutUserInfo(url)) + "\n";
    text += "total " + std::to_string(total) + "\n";
    text += "validator " + oneLine(validator) + "\n";
    if (!etag.empty())
        text += "etag " + oneLine(etag) + "\n";
    if (!lastModified.empty())
        text += "modified " + oneLine(lastModified) + "\n";
    if (changes > 0)
        text += "changes " + std::to_string(changes) + "\n";
    for (auto [first, end] : done)
        text += "done " + std::to_string(first) + " " + std::to_string(end) + "\n";
    if (kind == Kind::Hls)
        text += "segments " + std::to_string(segmentCount) + " " + std::to_string(segmentsDone) + " " +
                std::to_string(bytesWritten) + "\n";
    if (!part.empty())
        text += "part " + oneLine(part) + "\n";
    if (device || inode)
        text += "file " + std::to_string(device) + " " + std::to_string(inode) + "\n";
    for (const Checked &c : checked) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(c.hash));
        text += "checked " + std::to_string(c.first) + " " + std::to_string(c.end) + " " + hash + "\n";
    }
    // The owner's alone, made afresh: whatever stands at the temporary name (a link planted
    // there, a FIFO) is removed, never followed or opened; the rename then replaces the file
    // itself, also a link at its name and a file an older version made readable to all.
    const std::string temp = path + ".new";
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd < 0)
        return (errno == ENOSPC || errno == EDQUOT) && rewriteInPlace(path, text);
    size_t off = 0;
    while (off < text.size()) {
        const ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.c_str());
            return (error == ENOSPC || error == EDQUOT) && rewriteInPlace(path, text);
        }
        off += static_cast<size_t>(n);
    }
    ::close(fd);
    return ::rename(temp.c_str(), path.c_str()) == 0;
}

bool ControlFile::rewriteInPlace(const std::string &path, std::string text)
{
    // A full disk takes no new file, but the blocks the control file already holds take the new
    // state: without it, every piece written since the last save would be fetched again. Only
    // the owner's own plain file, and only where the text fits its blocks, so one write does it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
    // Padded with empty lines (which a load skips) to the old length: no tail of the old state
    // is left to read, and no truncation follows the write.
    if (static_cast<int64_t>(text.size()) < st.st_size)
        text.append(static_cast<size_t>(st.st_size) - text.size(), '\n');
    const bool fits = own && static_cast<int64_t>(text.size()) <= static_cast<int64_t>(st.st_blocks) * 512;
    const bool written = fits && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}
