#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a partial download has achieved, kept beside it as "<target>.cvctl"
// so a stopped or killed run continues where it was. Text, one field a line:
//   corvidash-control 1
//   kind ranges|hls
//   url <address without its user information>
//   total <bytes, -1 unknown>
//   validator <ETag or Last-Modified, may be empty>   (what If-Range sends)
//   etag <ETag of the first answer>, modified <its Last-Modified>   (each only when sent)
//   changes <times the file changed on the server and the download started over>
//   done <first> <end>          (ranges: byte intervals on disk, end exclusive)
//   segments <count> <done> <bytes>   (hls: playlist length, segments written, file size)
// A copy kept away from the file (SpareControl) also names its file and what it holds beyond
// the state beside it, each with the hash of its bytes; a state beside the file has none:
//   part <part file path>
//   file <device> <inode>
//   checked <first> <end> <hash>   (hex FNV-1a of the bytes in [first, end))
// It is replaced atomically (write beside, rename), so a kill leaves either the
// old or the new state (on a disk too full for that, it is written over in one
// write); data is on disk before the state that names it. It stays
// after a stop or a quit (it is what the next run resumes from) and is the owner's
// alone; the address in it keeps no login, which the queue keeps to itself.
class ControlFile
{
public:
    enum class Kind { Ranges, Hls };

    Kind kind = Kind::Ranges;
    std::string url;
    int64_t total = -1;
    std::string validator;
    std::string etag;
    std::string lastModified;
    int changes = 0;
    std::vector<std::pair<int64_t, int64_t>> done;
    int64_t segmentCount = 0;
    int64_t segmentsDone = 0;
    int64_t bytesWritten = 0;

    struct Checked
    {
        int64_t first = 0;
        int64_t end = 0;
        uint64_t hash = 0;
    };
    std::string part;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::vector<Checked> checked;

    static std::string pathFor(const std::string &savePath);
    // "scheme://user:password@host/..." -> "scheme://host/...": what the file keeps of an address.
    static std::string withoutUserInfo(const std::string &url);
    static std::string partPathFor(const std::string &savePath);

    // False when the file is missing or not a control file of this version;
    // intervals outside [0, total) are dropped. A file an older version wrote with a
    // login in its address is rewritten without it.
    bool load(const std::string &path);
    // Replaces the file atomically; on a disk too full for a new file, the state is written
    // over the old one where its blocks hold it.
    bool save(const std::string &path) const;

private:
    static bool rewriteInPlace(const std::string &path, std::string text);
};
