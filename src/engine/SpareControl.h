#pragma once

#include "ControlFile.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The state of a partial download kept away from it, for when the disk beside the file takes
// no writes (turned read-only, a failing disk): without it, what was written since the last
// state saved beside the file would be fetched again. The bytes it names beyond that state were
// written, but may not have reached the disk before it stopped taking writes, so it keeps their
// hash, and a resume takes them only where the file still holds those bytes.
// Kept in the folder CORVIDASH_SPARE_STATE_DIR names (the caller's own state folder), one file
// a part file; without that folder nothing is kept.
class SpareControl
{
public:
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;

    explicit SpareControl(const std::string &partPath);

    // Keeps state, whose save beside the file failed, for the part file open as fd: what it
    // names beyond named (the state beside the file) is checked by its bytes at a resume.
    bool save(ControlFile state, const Ranges &named, int fd);
    // The state kept for the part file open as fd, with only what the file still holds of it:
    // false when none is kept for this very file, or for hls when its pieces are not all there.
    bool load(ControlFile &state, int fd) const;
    // Forgotten once the state beside the file holds it again.
    void remove();
    bool kept() const { return m_kept; }
    // What names the files kept for partPath in a spare folder: a hash of its path.
    static std::string keyOf(const std::string &partPath);

private:
    std::string m_partPath;
    std::string m_path;
    bool m_kept = false;
};
