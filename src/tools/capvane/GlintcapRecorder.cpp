/*
 * The capture tool's side of the Glintcap protocol. start connects to the recorder's named
 * connection, publishes the tool's own root, announces it and begins preparing the sound source
 * and the encoder on a worker thread. Messages to the root reach message, which stores the
 * rectangle, the encoder block and the output file until a capture is asked for; PrepareCapture,
 * StartCapture and StopCapture then drive beginCapture, startCapture and stopCapture. A capture
 * asked for before preparation ends is parked through m_startWaiting and resumed when m_prepared
 * is set. The capture's started and finished signals are relayed to the recorder, and the take's
 * endings pass through end, which runs once and emits finished with an exit code.
 */
#include "tools/capvane/GlintcapRecorder.h"

#include "media/IM_EncodeParamEx.h"
#include "platform/KeyedArchiver.h"
#include "platform/NamedConnection.h"
#include "recording/AudioCaptureDevice.h"
#include "tools/capvane/GlintcapProtocol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace GlintcapProtocol;

namespace {

// One plain line under SayPrefix, the kind the recorder may show.
void say(const QString &line) { std::fprintf(stderr, "%s%s\n", SayPrefix, qPrintable(line)); }

// Every non-empty line gets its own prefix, so each one reads as log-only.
void details(const QString &text)
{
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::fprintf(stderr, "%s%s\n", DetailsPrefix, qPrintable(line));
}

// Running and Failed both map to Failed; every other ending has its own code.
int exitCodeOf(ScreenCapture::Ending ending)
{
    switch (ending) {
    case ScreenCapture::Ending::Recorded:
        return Recorded;
    case ScreenCapture::Ending::NothingBegan:
        return NothingRecorded;
    case ScreenCapture::Ending::NoRoom:
        return NoRoom;
    case ScreenCapture::Ending::Running:
    case ScreenCapture::Ending::Failed:
        break;
    }
    return Failed;
}

} // namespace

GlintcapRecorder::GlintcapRecorder(const QString &connectionName, const Screen &screen, QObject *parent)
    : QObject(parent), m_connectionName(connectionName), m_screen(screen)
{
    // The first frame's time goes to the recorder as a decimal string, archived as a root string.
    connect(&m_capture, &ScreenCapture::started, this, [this](qint64 firstFrameEpochMs) {
        say(QStringLiteral("capturing"));
        if (m_controller && m_controller->isValid())
            m_controller->sendMessage(QLatin1String(ScreenRecorderCtrDidCapture),
                                      KeyedArchiver::archivedRootString(QString::number(firstFrameEpochMs)));
    });
    connect(&m_capture, &ScreenCapture::finished, this, [this](bool ok, const QString &path, const QString &error) {
        // What ffmpeg said goes to the log; the last plain line says how the take ended.
        details(m_capture.details());
        // A kept take sends DidKeep and no DidSave; any other saved take sends its path with
        // DidSave. Either message needs a live controller.
        if (ok) {
            if (!m_capture.keptNotice().isEmpty() && m_controller && m_controller->isValid())
                m_controller->sendMessage(QLatin1String(ScreenRecorderCtrDidKeep), KeyedArchiver::archivedRootString(m_capture.keptNotice()));
            else if (m_controller && m_controller->isValid())
                m_controller->sendMessage(QLatin1String(ScreenRecorderCtrDidSave), KeyedArchiver::archivedRootString(path));
            say(QStringLiteral("saved %1").arg(path));
        } else {
            say(error);
        }
        // The exit code comes from how the capture ended; for example, a full disk gives NoRoom.
        end(exitCodeOf(m_capture.ending()));
    });
}

GlintcapRecorder::~GlintcapRecorder() = default;

bool GlintcapRecorder::start(QString *error)
{
    m_controller = NamedConnection::connectTo(m_connectionName, 5000, error);
    // Without the recorder's connection, start fails before anything is published.
    if (!m_controller)
        return false;
    connect(m_controller.get(), &NamedConnection::connectionDidDie, this, [this] {
        // Nobody is left to stop the take: finish the file as a stop would.
        say(QStringLiteral("the recorder's connection is gone"));
        // Running, the take is stopped; not begun or still parked, the tool ends with
        // NothingRecorded.
        stopCapture();
    });
    const QString rootName = toolRootName(m_connectionName);
    // Each message to this root is handed to message().
    m_root = NamedConnection::publish(rootName, [this](const QString &m, const QByteArray &o) { message(m, o); }, error);
    if (!m_root)
        return false;
    // The name is announced only after the root is published, so the recorder can reach it once it
    // learns the name.
    m_controller->sendMessage(QLatin1String(ScreenRecorderCtrDidStart), KeyedArchiver::archivedRootString(rootName));
    // Preparation begins at once and overlaps the recorder's settings messages.
    prepare();
    return true;
}

void GlintcapRecorder::prepare()
{
    // QPointer lets the queued lambda notice whether this object was destroyed before it ran.
    QPointer<GlintcapRecorder> self(this);
    QThread *thread = QThread::create([self] {
        QString reason;
        const QString source = AudioCaptureDevice().launchAudioDeviceWithClassName(&reason);
        ScreenCapture::videoEncoder();
        // The queued call to the application object brings the results back to the main thread,
        // where the recorder's state is touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, source, reason] {
                if (!self)
                    return;
                self->m_audioSource = source;
                self->m_noSoundReason = reason;
                self->m_prepared = true;
                // A capture parked while preparing resumes here.
                if (self->m_startWaiting)
                    self->beginCapture();
            },
            Qt::QueuedConnection);
    });
    // The thread deletes itself once it finishes.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

QRect GlintcapRecorder::grabArea(const QRectF &points, qreal scale, const QRect &screenPixels)
{
    // The check !(scale > 0) also rejects NaN.
    if (points.isEmpty() || !(scale > 0))
        return {};
    const QRectF pixels(points.x() * scale, points.y() * scale, points.width() * scale, points.height() * scale);
    // For example, points (10.3, 20, 100×50) at scale 2 give (20.6, 40, 200×100), which aligns to
    // (20, 40, 201×100) before clipping to the screen and evenSize.
    QRect area = pixels.toAlignedRect().intersected(screenPixels);
    if (area.width() < 2 || area.height() < 2)
        return {};
    area.setSize(ScreenCapture::evenSize(area.size()));
    return area;
}

bool GlintcapRecorder::isWritableOutput(const QString &path, QString *error)
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Empty and relative paths are refused.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return refuse(QStringLiteral("The output file must be an absolute path."));
    const QFileInfo file(path);
    if (!QFileInfo(file.absolutePath()).isDir())
        return refuse(QStringLiteral("The folder of \"%1\" does not exist.").arg(path));
    // Symlinks are refused, as is anything that exists and is not an empty regular file; an empty
    // regular file passes.
    if (file.isSymLink() || (file.exists() && (!file.isFile() || file.size() > 0)))
        return refuse(QStringLiteral("\"%1\" is already taken.").arg(path));
    return true;
}

void GlintcapRecorder::message(const QString &name, const QByteArray &object)
{
    say(QStringLiteral("received %1").arg(name));
    const bool setting = name == QLatin1String(SetCaptureRect) || name == QLatin1String(SetEncodeParams) || name == QLatin1String(SetOutputFile);
    // The settings freeze once a capture is asked for, parked or running.
    if (setting && (m_started || m_startWaiting || m_capture.isRunning()))
        return; // the take's settings are fixed once its capture is asked for
    if (name == QLatin1String(SetCaptureRect)) {
        const QRectF rect = unarchiveRect(object);
        if (rect.isNull())
            say(QStringLiteral("ignored a malformed rectangle"));
        else
            m_rect = rect;
    } else if (name == QLatin1String(SetEncodeParams)) {
        // Anything but the struct's exact size is refused before the memcpy reads it.
        if (object.size() != qsizetype(sizeof(IM_EncodeParamEx))) {
            say(QStringLiteral("ignored an encoder block of %1 bytes").arg(object.size()));
            return;
        }
        IM_EncodeParamEx block;
        std::memcpy(&block, object.constData(), sizeof block);
        // A field out of range leaves the earlier value in place; for example, width 0 keeps the
        // previous output size.
        if (block.width > 0 && block.height > 0 && block.width <= 16384 && block.height <= 16384)
            m_outputSize = QSize(block.width, block.height);
        if (std::isfinite(block.frameRate) && block.frameRate >= 1 && block.frameRate <= 120)
            m_frameRate = block.frameRate;
        // Video in kbit/s, audio in bit/s, as the recorder fills them.
        m_videoKbps = block.videoBitrate <= 200000 ? int(block.videoBitrate) : 0;
        // Bitrates above their caps (200000 for video, 1000000 for audio) become 0.
        m_audioBitRate = block.audioBitrate <= 1000000 ? int(block.audioBitrate) : 0;
    } else if (name == QLatin1String(SetOutputFile)) {
        const QString path = KeyedUnarchiver::rootString(object);
        QString why;
        // The path is checked here and again in beginCapture.
        if (isWritableOutput(path, &why))
            m_outputFile = path;
        else
            say(QStringLiteral("refused the output file: %1").arg(why));
    } else if (name == QLatin1String(PrepareCapture)) {
        bool ok = false;
        const qint64 at = KeyedUnarchiver::rootString(object).toLongLong(&ok);
        // A missing or non-positive time becomes -1, so beginCapture falls back to a 5-second
        // lead.
        m_takeExpectedMs = ok && at > 0 ? at : -1;
        // Once the take has started, a late PrepareCapture changes nothing.
        if (!m_started)
            beginCapture();
    } else if (name == QLatin1String(StartCapture)) {
        bool ok = false;
        const qint64 at = KeyedUnarchiver::rootString(object).toLongLong(&ok);
        // Without a valid time, the take begins now.
        startCapture(ok && at > 0 ? at : QDateTime::currentMSecsSinceEpoch());
    } else if (name == QLatin1String(StopCapture)) {
        bool ok = false;
        const qint64 at = KeyedUnarchiver::rootString(object).toLongLong(&ok);
        // Without a valid time, -1 is passed, and the take ends when the message arrives.
        stopCapture(ok && at > 0 ? at : -1);
    }
}

void GlintcapRecorder::startCapture(qint64 atEpochMs)
{
    // Only the first start counts.
    if (m_started)
        return;
    m_started = true;
    // Taken ahead: the take begins now, on what is being captured.
    if (m_capture.isRunning()) {
        m_capture.beginTakeAt(atEpochMs);
        return;
    }
    // Otherwise capturing starts now with takeStartsLater false, because m_started is already set.
    beginCapture();
}

void GlintcapRecorder::beginCapture()
{
    if (m_ended || m_capture.isRunning())
        return;
    // Preparation not done: the request is parked until the prepared flag is set.
    if (!m_prepared) {
        m_startWaiting = true;
        return;
    }
    m_startWaiting = false;
    const QRect area = grabArea(m_rect, m_screen.scale, m_screen.pixels);
    // A missing rectangle or output file ends the tool with Failed.
    if (area.isEmpty() || m_outputFile.isEmpty()) {
        say(area.isEmpty() ? QStringLiteral("no rectangle on the screen to record") : QStringLiteral("no output file"));
        end(Failed);
        return;
    }
    // The file may have been swapped for something else since it was named.
    QString why;
    if (!isWritableOutput(m_outputFile, &why)) {
        say(why);
        end(Failed);
        return;
    }
    ScreenCapture::Options options;
    options.display = m_screen.display;
    options.origin = area.topLeft();
    options.screenSize = area.size();
    options.outputSize = m_outputSize;
    if (m_frameRate > 0)
        options.frameRate = qRound(m_frameRate);
    options.videoKbps = m_videoKbps;
    options.audioBitRate = m_audioBitRate;
    options.outputPath = m_outputFile;
    options.audioSource = m_audioSource;
    // Asked ahead of the take: it begins at the start's moment.
    options.takeStartsLater = !m_started;
    if (m_takeExpectedMs > 0)
        options.takeStartsInS = double(m_takeExpectedMs - QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    else
        options.takeStartsInS = 5; // a count-down's length
    if (options.audioSource.isEmpty())
        say(QStringLiteral("recording without sound: %1").arg(m_noSoundReason));
    say(QStringLiteral("recording %1x%2 at %3,%4 of %5 into %6")
            .arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()).arg(options.display, options.outputPath));
    QString reason;
    if (!m_capture.start(options, &reason)) {
        say(reason);
        // A capture that fails to start ends with the code for how it ended.
        end(exitCodeOf(m_capture.ending()));
    }
}

void GlintcapRecorder::stopCapture(qint64 atEpochMs)
{
    if (m_capture.isRunning()) {
        m_capture.stop(atEpochMs);
        return;
    }
    // Not begun (or still waiting for the sound server): nothing was recorded.
    if (!m_started || m_startWaiting)
        end(NothingRecorded);
}

void GlintcapRecorder::end(int exitCode)
{
    // Only the first end counts; later calls do nothing.
    if (m_ended)
        return;
    m_ended = true;
    // The root is invalidated before finished is emitted.
    if (m_root)
        m_root->invalidate();
    emit finished(exitCode);
}
