#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Pieces of a stream a run received but could not write, its disk full (or its reserve
// reached): kept away from that disk until a later run writes them, so the server is not asked
// for them again. Kept in the folder CORVIDASH_HELD_DIR names (the caller's runtime folder,
// which lives in memory), or where that takes none, in CORVIDASH_SPARE_STATE_DIR; at most
// kMaxBytes a download, the first pieces first. One file a part file, replaced whole:
//   corvidash-held 1
//   url <address without its user information>
//   count <pieces in the stream>
//   piece <index> <bytes>      then the piece's bytes as received, then a line feed
//   end
class HeldPieces
{
public:
    static constexpr int64_t kMaxBytes = int64_t(64) << 20;

    explicit HeldPieces(const std::string &partPath);

    // Keeps pieces (by index, as received) of the stream at url of count pieces in place of what
    // was kept; true when any was kept (none given: what was kept stays).
    bool save(const std::string &url, size_t count, const std::map<size_t, std::string> &pieces);
    // The pieces kept for the stream at url of count pieces, from index first on, into out
    // (pieces out holds already stay); how many were added.
    size_t load(const std::string &url, size_t count, size_t first, std::map<size_t, std::string> &out) const;
    // Forgotten once the file holds them.
    void remove();

private:
    std::vector<std::string> m_paths; // in the order they are tried
};
