// Listing the variants of a master as large as a page may be: each list a page names is made
// once, so its time must grow with the master, never with its square (comparing every variant
// with every other took over ten seconds on 6 MiB).
// Goal: 6 MiB listed in under a second, and 6 MiB taking at most 8 times 1.5 MiB (a square
// would take 16).
#include "engine/HlsPlaylist.h"
#include "engine/PageSniffer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Distinct variants, half of them sound only, and the first named again every thousand.
std::string master(size_t bytes)
{
    std::string text = "#EXTM3U\n";
    for (int i = 0; text.size() < bytes - 100; ++i) {
        text += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(i + 1) + (i % 2 ? ",CODECS=\"mp4a.40.2\"" : "") + "\n"
                + std::to_string(i) + ".m3u8\n";
        if (i % 1000 == 0)
            text += "#EXT-X-STREAM-INF:BANDWIDTH=1\n0.m3u8\n";
    }
    return text;
}

// The best of three runs: a busy machine slows a run, never speeds it up.
double seconds(const std::string &text)
{
    HlsPlaylist list;
    if (!list.parse(text, "http://media.example.com/master.m3u8"))
        return 1e9;
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        (void)PageSniffer::hlsMedias(list);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main()
{
    const double small = seconds(master(3u << 19));
    const double large = seconds(master(6u << 20));
    std::printf("1.5 MiB %.3f s, 6 MiB %.3f s, 6/1.5 %.1f\n", small, large, large / small);
    const bool met = large < 1 && large <= 8 * small + 0.01;
    std::printf("%s\n", met ? "goal met" : "goal NOT met");
    return met ? 0 : 1;
}
