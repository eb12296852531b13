/*
 * Makes a 30-second clip with ffmpeg, writes subtitle files of two sizes, and opens each file with
 * the clip in the preview player window inside a plain main widget. While it waits for the player
 * to show subtitle text, a 10 ms timer on the window's thread records the longest gap between its
 * turns. The function returns false when a run misses the goal or a subtitle file cannot be
 * written, and true when there is no clip to play.
 */
#include "SubtitleLoadBench.h"

#include "downloads/DownloadedItem.h"
#include "library/MTPreviewPlayerViewCtl.h"
#include "library/MTPreviewPlayerWndCtl.h"
#include "media/QVUltraPlayer.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double AnswerGoalMs = 100.0;

// Returns an empty string when ffmpeg cannot start, runs longer than 120 s, crashes or exits
// non-zero; the caller treats that as a skip.
QString makeClip(const QString &folder)
{
    const QString clip = folder + QStringLiteral("/subtitled.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=320x240:rate=25"), QStringLiteral("-t"),
                                            QStringLiteral("30"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return {};
    return clip;
}

// Cues of a tenth of a second each, about 160 bytes a cue.
bool writeSubtitles(const QString &path, int cues)
{
    QFile srt(path);
    if (!srt.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // With the index and times in the header, this filler brings each cue to the size the comment
    // above gives.
    const QByteArray words(108, 'w');
    for (int i = 0; i < cues; ++i) {
        // Cue i runs from i×100 to i×100+100 ms, e.g. i = 12 gives "00:00:01,200 -->
        // 00:00:01,300".
        const int ms = i * 100;
        // %1 appears twice, so both the cue number and its text get i + 1.
        const QByteArray head = QStringLiteral("%1\n%2 --> %3\nCue %1 ")
                                    .arg(i + 1)
                                    .arg(QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("hh:mm:ss,zzz")),
                                         QTime::fromMSecsSinceStartOfDay(ms + 100).toString(QStringLiteral("hh:mm:ss,zzz")))
                                    .toUtf8();
        if (srt.write(head + words + "\n\n") < 0)
            return false;
    }
    return true;
}

} // namespace

bool runSubtitleLoadBench(const QString &folder)
{
    const QString clip = makeClip(folder);
    if (clip.isEmpty()) {
        std::printf("subtitle no ffmpeg program to make the clip: skipped\n");
        return true;
    }
    QVUltraPlayer::setAudioOutput(QStringLiteral("null"));
    UserDefaults::standard().setBool(QStringLiteral("SubtitleIsOnState"), true);
    bool met = true;
    // The larger file first; both runs write to one path, and Truncate clears the earlier content.
    for (const int cues : {99000, 49500}) {
        const QString srt = folder + QStringLiteral("/subtitled.srt");
        if (!writeSubtitles(srt, cues))
            return false;
        const double mb = double(QFile(srt).size()) / (1024.0 * 1024.0);

        // A fresh main widget and player window each run, destroyed at the end of the iteration.
        QWidget main;
        main.resize(900, 700);
        main.show();
        MTPreviewPlayerWndCtl window(&main);
        MTPreviewPlayerViewCtl *view = window.mtPreviewPlayerViewCtl();
        auto item = std::make_shared<DownloadedItem>();
        item->setFilePath(clip);
        item->setSubtitlePath(srt);

        // The window's answers: the gap between turns of a 10 ms timer is how long a click or a
        // repaint would have waited.
        QElapsedTimer since;
        qint64 lastTurnNs = 0, slowestNs = 0;
        QTimer turns;
        turns.setInterval(10);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qint64 now = since.nsecsElapsed();
            slowestNs = std::max(slowestNs, now - lastTurnNs);
            lastTurnNs = now;
        });
        since.start();
        turns.start();
        // The timer runs before this call, so a hold inside the open itself is counted.
        window.openMediaList({item}, 0);
        const QDeadlineTimer deadline(60000);
        const auto shown = [&] { return view->player() && !view->player()->subtitleText().isEmpty(); };
        // Gives up after 60 s; each wait lasts at most 20 ms before shown() is checked again.
        while (!shown() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        const double loadMs = since.nsecsElapsed() / 1e6;
        turns.stop();
        // Also counts the gap still open since the last turn, so a hold running at the end is not
        // lost.
        const double slowestMs = std::max(slowestNs, since.nsecsElapsed() - lastTurnNs) / 1e6;
        // A file that never shows counts as a miss even when the window stayed responsive.
        const bool ok = shown() && slowestMs < AnswerGoalMs;
        met = met && ok;
        std::printf("subtitle %5d cues (%4.1f MB): shown after %8.1f ms, slowest window answer %6.1f ms%s\n", cues, mb,
                    loadMs, slowestMs, shown() ? "" : "  (never shown)");
        // Closing and processing events before the next run keeps this player's work out of the
        // next measurement.
        window.close();
        QApplication::processEvents();
    }
    std::printf("goal     window answers within %.0f ms while subtitles load: %s\n", AnswerGoalMs, met ? "met" : "MISSED");
    return met;
}
