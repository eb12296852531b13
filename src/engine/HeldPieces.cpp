/*
 * Keeps received but unwritten pieces in a small file so a later run need not fetch them again.
 * There is one candidate path per environment variable, tried in order. save writes "<path>.new",
 * fsyncs it, and renames it over the path. Once one path succeeds, the copies at the other paths
 * are deleted. load reads a file whole and takes its pieces only when every line checks out;
 * remove unlinks every path.
 */
#include "HeldPieces.h"

#include "ControlFile.h"
#include "EngineLog.h"
#include "FileTools.h"
#include "SpareControl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {

// load rejects a file whose first line differs from this.
constexpr const char *kFirstLine = "corvidash-held 1";

// Loops over partial writes and retries on EINTR; a zero-byte write counts as failure so the loop
// cannot spin.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

HeldPieces::HeldPieces(const std::string &partPath)
{
    // The name comes from the part path's key, so each part file has its own held file, under the
    // same name in every folder.
    const std::string name = "/" + SpareControl::keyOf(partPath) + ".cvheld";
    // Only absolute folders count; with neither variable set, save returns false and load returns
    // 0.
    for (const char *variable : {"CORVIDASH_HELD_DIR", "CORVIDASH_SPARE_STATE_DIR"}) {
        const char *folder = getenv(variable);
        if (folder && folder[0] == '/')
            m_paths.push_back(folder + name);
    }
}

bool HeldPieces::save(const std::string &url, size_t count, const std::map<size_t, std::string> &pieces)
{
    std::ostringstream head;
    // The address is stored without its user information, and load compares against the same form.
    head << kFirstLine << "\nurl " << ControlFile::withoutUserInfo(url) << "\ncount " << count << '\n';
    std::vector<const std::pair<const size_t, std::string> *> kept;
    // The running total includes the piece that crosses the cap, and the loop stops there: with
    // pieces of 30, 30 and 10 MiB against 64 MiB, only the first two are kept.
    int64_t bytes = 0;
    for (const auto &piece : pieces) {
        bytes += static_cast<int64_t>(piece.second.size());
        if (bytes > kMaxBytes || piece.first >= count)
            break;
        kept.push_back(&piece);
    }
    // Nothing to keep: no file is written and what was kept before stays.
    if (kept.empty())
        return false;
    for (size_t at = 0; at < m_paths.size(); ++at) {
        const std::string &path = m_paths[at];
        const std::string temporary = path + ".new";
        // O_NOFOLLOW refuses a link planted at the temporary name; O_TRUNC drops a leftover from
        // an earlier failed save.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        bool ok = writeAll(fd, head.str().data(), head.str().size());
        for (const auto *piece : kept) {
            const std::string line = "piece " + std::to_string(piece->first) + " " + std::to_string(piece->second.size()) + "\n";
            ok = ok && writeAll(fd, line.data(), line.size()) && writeAll(fd, piece->second.data(), piece->second.size())
                 && writeAll(fd, "\n", 1);
        }
        ok = ok && writeAll(fd, "end\n", 4) && ::fsync(fd) == 0;
        // close always runs, and rename only after every write and fsync succeeded, so the path
        // holds either the old file or the whole new one.
        ok = ::close(fd) == 0 && ok && ::rename(temporary.c_str(), path.c_str()) == 0;
        if (ok) {
            EngineLog::line(2, "%zu pieces received and not written are held in %s", kept.size(), path.c_str());
            // What an earlier stop kept elsewhere is replaced by these.
            for (size_t other = 0; other < m_paths.size(); ++other)
                if (other != at)
                    ::unlink(m_paths[other].c_str());
            return true;
        }
        // errno is taken before unlink and logging can change it.
        const int error = errno;
        ::unlink(temporary.c_str());
        EngineLog::line(1, "pieces received and not written cannot be held in %s: %s", path.c_str(), strerror(error));
    }
    return false;
}

size_t HeldPieces::load(const std::string &url, size_t count, size_t first, std::map<size_t, std::string> &out) const
{
    for (const std::string &path : m_paths) {
        std::string text;
        // The cap allows kMaxBytes of pieces plus 1 MiB for the text lines around them.
        if (!FileTools::readRegularFile(path, static_cast<size_t>(kMaxBytes) + (1 << 20), text))
            continue;
        // Read whole before any piece is taken: a file cut short gives none.
        std::map<size_t, std::string> pieces;
        size_t at = 0;
        auto line = [&](std::string &into) {
            const size_t end = text.find('\n', at);
            if (end == std::string::npos)
                return false;
            into = text.substr(at, end - at);
            at = end + 1;
            return true;
        };
        std::string l;
        // The url and count lines must match exactly, so pieces of another stream or another
        // cutting are never taken.
        bool whole = line(l) && l == kFirstLine && line(l) && l == "url " + ControlFile::withoutUserInfo(url) && line(l)
                     && l == "count " + std::to_string(count);
        while (whole && line(l) && l != "end") {
            size_t index = 0, bytes = 0;
            char tail = 0;
            // A trailing character makes sscanf return 3 and rejects the line; the piece must fit
            // and be followed by a line feed: at 20 with 5 bytes, text[25] must be '\n'.
            whole = std::sscanf(l.c_str(), "piece %zu %zu%c", &index, &bytes, &tail) == 2 && index < count
                    && bytes <= text.size() - at && at + bytes < text.size() && text[at + bytes] == '\n';
            if (whole) {
                pieces[index] = text.substr(at, bytes);
                at += bytes + 1;
            }
        }
        // Running out of lines before "end" means the file was cut short.
        whole = whole && l == "end";
        if (!whole) {
            EngineLog::line(1, "%s does not hold the pieces of this stream whole: not used", path.c_str());
            continue;
        }
        size_t added = 0;
        // Pieces before first are already written; emplace keeps entries out already holds, and
        // only new ones are counted.
        for (auto &[index, bytes] : pieces)
            if (index >= first && out.emplace(index, std::move(bytes)).second)
                ++added;
        return added;
    }
    return 0;
}

void HeldPieces::remove()
{
    for (const std::string &path : m_paths)
        ::unlink(path.c_str());
}
