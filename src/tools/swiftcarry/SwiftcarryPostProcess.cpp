/*
 * Command-line entries for audio extraction and media combining. Each reads its file lists from
 * option-style arguments and checks their counts, returning 64 for misuse. ffmpeg then writes to
 * an unfinished path, which writeWhole renames to the output only after a zero exit and a
 * non-empty file. mediaCombine either muxes one audio file with one video file, or joins the video
 * files in order through a list file in a temporary folder.
 */
#include "tools/swiftcarry/SwiftcarryPostProcess.h"

#include "tools/swiftcarry/FfmpegCommand.h"
#include "tools/swiftcarry/FfmpegRunner.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"
#include "tools/swiftcarry/ToolSignals.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace SwiftcarryPostProcess {

namespace {

// These names end a value list in valuesOf, so a value spelled like one of them cannot be passed.
const QStringList &optionNames()
{
    static const QStringList names = {QStringLiteral("-inFile"), QStringLiteral("-outFile"), QStringLiteral("-aFiles"),
                                      QStringLiteral("-vFiles")};
    return names;
}

// Runs ffmpeg with arguments made for an output path: it writes aside, and the file takes the
// name out only once ffmpeg made it whole, so a join or an extraction cut short (the program
// quits) leaves nothing under the finished name.
int writeWhole(const std::function<QStringList(const QString &output)> &arguments, const QString &out)
{
    const QString unfinished = SwiftcarryProtocol::unfinishedOutputPath(out);
    // The path is registered only while ffmpeg runs and is cleared before the result is looked at.
    ToolSignals::setUnfinishedFile(unfinished);
    const int code = FfmpegRunner::runBlocking(arguments(unfinished));
    ToolSignals::setUnfinishedFile(QString());
    const QByteArray from = QFile::encodeName(unfinished);
    if (code != 0 || QFileInfo(unfinished).size() <= 0) {
        QFile::remove(unfinished);
        // An exit of 0 with an empty file becomes 2, as does a negative code; any other failing
        // exit code is returned as ffmpeg gave it.
        return code == 0 ? 2 : (code < 0 ? 2 : code);
    }
    if (std::rename(from.constData(), QFile::encodeName(out).constData()) != 0) {
        std::fprintf(stderr, "%s cannot be named %s: %s\n", from.constData(), qPrintable(out), std::strerror(errno));
        QFile::remove(unfinished);
        return 2;
    }
    return 0;
}

} // namespace

// Values run from just after the option's first appearance to the next known option or the end,
// e.g. -vFiles a b -outFile c gives a, b for -vFiles; an option that is missing gives an empty
// list.
QStringList valuesOf(const QStringList &arguments, const QString &option)
{
    QStringList out;
    const qsizetype at = arguments.indexOf(option);
    if (at < 0)
        return out;
    for (qsizetype i = at + 1; i < arguments.size() && !optionNames().contains(arguments.at(i)); ++i)
        out.append(arguments.at(i));
    return out;
}

int audioExtract(const QStringList &arguments)
{
    const QStringList in = valuesOf(arguments, QStringLiteral("-inFile"));
    const QStringList out = valuesOf(arguments, QStringLiteral("-outFile"));
    // Exactly one input and one output are accepted; 64 means a usage error.
    if (in.size() != 1 || out.size() != 1) {
        std::fprintf(stderr, "usage: Swiftcarry-AudioExtract -inFile <file> -outFile <file>\n");
        return 64;
    }
    return writeWhole([&](const QString &output) { return FfmpegCommand::audioExtractArguments(in.first(), output); }, out.first());
}

int mediaCombine(const QStringList &arguments)
{
    const QStringList audio = valuesOf(arguments, QStringLiteral("-aFiles"));
    const QStringList video = valuesOf(arguments, QStringLiteral("-vFiles"));
    const QStringList out = valuesOf(arguments, QStringLiteral("-outFile"));
    // Two forms are accepted: one audio file with exactly one video file, or no audio with one or
    // more video files, in either case with one output.
    if (out.size() != 1 || video.isEmpty() || audio.size() > 1 || (audio.size() == 1 && video.size() != 1)) {
        std::fprintf(stderr, "usage: Swiftcarry-MediaCombine (-aFiles <a> -vFiles <v> | -vFiles <f>...) -outFile <file>\n");
        return 64;
    }
    if (audio.size() == 1)
        return writeWhole([&](const QString &output) { return FfmpegCommand::muxArguments(audio.first(), video.first(), output); },
                          out.first());
    // The list file lives here and is removed with the folder when work goes out of scope, after
    // writeWhole has returned.
    QTemporaryDir work;  // private (0700), removed afterwards
    if (!work.isValid())
        return 2;
    const QString listPath = work.filePath(QStringLiteral("segments.lst"));
    QFile list(listPath);
    if (!list.open(QIODevice::WriteOnly))
        return 2;
    for (const QString &file : video)
        list.write(FfmpegCommand::concatListLine(file).toUtf8());
    list.close();
    return writeWhole([&](const QString &output) { return FfmpegCommand::concatArguments(listPath, output); }, out.first());
}

} // namespace SwiftcarryPostProcess
