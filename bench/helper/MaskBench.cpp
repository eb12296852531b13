// The address mask on long lines, both copies (the application's and the engine's): every line
// a log writes passes through it, so its time must grow with the line, never with its square.
// Goal: each shape masked at 10 MiB/s or more, and 4 MiB taking at most 8 times 1 MiB (a square
// would take 16).
#include "engine/EngineLog.h"
#include "platform/AddressMask.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace {

std::string repeated(const char *piece, size_t bytes)
{
    std::string out;
    while (out.size() < bytes)
        out += piece;
    return out;
}

// The best of three runs: a busy machine slows a run, never speeds it up.
double seconds(const std::function<void()> &work)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

} // namespace

int main()
{
    // Shapes that make a mask look far ahead: words that could start a login, authorities that
    // end early, blanks a password may hold, and text with no address at all.
    const char *shapes[] = {"http://a:1/", "(a:b/", "//a:1/", "a:b ", "http://u:p ", "http://h:1#www.", "x:1@", "plain text "};
    bool met = true;
    std::printf("%-18s %12s %12s %12s %12s\n", "shape", "app MiB/s", "engine MiB/s", "app 4/1", "engine 4/1");
    for (const char *shape : shapes) {
        const std::string small = repeated(shape, 1 << 20);
        const std::string large = repeated(shape, 4 << 20);
        const QByteArray smallBytes = QByteArray::fromStdString(small);
        const QByteArray largeBytes = QByteArray::fromStdString(large);
        const double app1 = seconds([&] { (void)AddressMask::masked(smallBytes); });
        const double app4 = seconds([&] { (void)AddressMask::masked(largeBytes); });
        const double engine1 = seconds([&] { (void)EngineLog::masked(small); });
        const double engine4 = seconds([&] { (void)EngineLog::masked(large); });
        const double appRate = 4.0 / app4;
        const double engineRate = 4.0 / engine4;
        std::printf("%-18s %12.1f %12.1f %12.1f %12.1f\n", shape, appRate, engineRate, app4 / app1, engine4 / engine1);
        met = met && appRate >= 10 && engineRate >= 10 && app4 <= 8 * app1 + 0.01 && engine4 <= 8 * engine1 + 0.01;
    }
    std::printf("%s\n", met ? "goal met" : "goal NOT met");
    return met ? 0 : 1;
}
