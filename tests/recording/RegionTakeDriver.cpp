// Drives one region take on the X display it is started on, for the region overlay's tests: a
// known moving picture fills the screen, the overlay records a rectangle of it with the real
// capture tool, and the screen is grabbed to PNG files while cropping, counting down and
// recording. Arguments: the capture tool, the recordings folder, the pictures folder, a name
// for the pictures and, optionally, a mode. "drag": the rectangle is the one the user drags (the
// driver prints "ready" once the overlay holds the pointer, and "drawn <x> <y> <w> <h>" when the
// button is let go), and the take is a second long. "early-key", "early-button", "stop-at": the
// take is stopped as soon as the count-down is over (by the user's Shift+Ctrl+2, after "counted
// down" and "label <the clock's text>", or by the Stop button), or by a "Stop at" time of one
// second; then "stopped <the clock's text>" and "clock <ms>" (-1: no frame yet). Meanwhile "one
// second" once the take's clock has passed a second.
// Prints "shaped <0|1>", "overlap <0|1>" (the overlay's shape reached into the rectangle while
// recording), "clock <ms>" (the take's clock at the stop) and "take <path>", and "final <path>"
// once the take is handed over, or "failed <reason>" and ends with 1.
#include "controls/TimeLabel.h"
#include "recording/SRCaptureView.h"
#include "recording/SRCropView.h"
#include "recording/ScreenRecordWndCtr.h"
#include "recording/ScreenRecordWndCtrDelegate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Four fixed quarters and, in the middle, a square that turns from red to yellow and back five
// times a second: what the take must show inside the rectangle.
class MovingPicture : public QWidget
{
public:
    MovingPicture()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint)
    {
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_on = !m_on;
            update();
        });
        m_tick.start(100);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int w = width() / 2, h = height() / 2;
        p.fillRect(0, 0, w, h, QColor(0, 160, 0));
        p.fillRect(w, 0, width() - w, h, QColor(0, 0, 200));
        p.fillRect(0, h, w, height() - h, QColor(200, 200, 200));
        p.fillRect(w, h, width() - w, height() - h, QColor(0, 160, 160));
        p.fillRect(QRect(w - 40, h - 40, 80, 80), m_on ? QColor(220, 0, 0) : QColor(230, 230, 0));
    }

private:
    QTimer m_tick;
    bool m_on = false;
};

struct Ends : ScreenRecordWndCtrDelegate
{
    bool recordWillStart() override { return true; }
    void recordDidStop() override { QCoreApplication::exit(0); }
    void cropWndWillClose(const QString &reason) override
    {
        std::printf("failed %s\n", qPrintable(reason.isEmpty() ? QStringLiteral("closed") : reason));
        QCoreApplication::exit(1);
    }
};

void grab(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("picture %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 5 && argc != 6)
        return 2;
    const QByteArray mode = argc == 6 ? QByteArray(argv[5]) : QByteArray();
    const bool drag = mode == "drag";
    const bool early = mode == "early-key" || mode == "early-button" || mode == "stop-at";
    const QString pictures = QString::fromLocal8Bit(argv[3]);
    const QString name = QString::fromLocal8Bit(argv[4]);
    ScreenRecordWndCtr::setToolProgramForTesting(QString::fromLocal8Bit(argv[1]));
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    MovingPicture picture;
    picture.setGeometry(QGuiApplication::primaryScreen()->geometry());
    picture.show();

    Ends ends;
    ScreenRecordWndCtr ctr(QString::fromLocal8Bit(argv[2]), &ends);
    ctr.showWindow();
    const QRectF first = drag ? QRectF(100, 150, 480, 272) : QRectF(80, 104, 480, 272);
    ctr.cropView()->setCropFrame(first);
    bool overlap = false;
    bool saidOneSecond = false;
    int step = drag ? 10 : early ? 20
                                 : 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        switch (step) {
        case 10:
            // The user's turn: a drag on the screen, outside the rectangle.
            if (!picture.isVisible() || !ctr.window()->isVisible() || !ctr.isPointerGrabbed())
                return;
            std::printf("ready\n");
            step = 11;
            return;
        case 11: {
            const QRectF now = ctr.cropView()->cropFrame();
            if (now == first || QGuiApplication::mouseButtons() != Qt::NoButton)
                return;
            std::printf("drawn %d %d %d %d\n", qRound(now.x()), qRound(now.y()), qRound(now.width()), qRound(now.height()));
            ctr.clickRecord();
            step = 12;
            return;
        }
        case 12:
            if (ctr.capturedMs() < 1000)
                return;
            ctr.stopRecord();
            std::printf("clock %lld\n", static_cast<long long>(ctr.capturedMs()));
            std::printf("take %s\n", qPrintable(ctr.outputFile()));
            step = 4;
            return;
        case 20:
            if (!picture.isVisible() || !ctr.window()->isVisible())
                return;
            if (mode == "stop-at") {
                ctr.stopAtCheck()->setChecked(true);
                ctr.stopAtTime()->setTime(1);
            }
            ctr.clickRecord();
            step = 21;
            return;
        case 21:
            if (ctr.phase() == ScreenRecordWndCtr::Phase::CountingDown)
                return;
            std::printf("label %s\n", qPrintable(ctr.elapsedText()));
            std::printf("counted down\n");
            if (mode == "early-button")
                ctr.stopButton()->click();
            step = 22;
            return;
        case 22:
            if (ctr.phase() == ScreenRecordWndCtr::Phase::Recording) {
                if (!saidOneSecond && ctr.capturedMs() >= 1000) {
                    saidOneSecond = true;
                    std::printf("one second\n");
                }
                return;
            }
            std::printf("stopped %s\n", qPrintable(ctr.elapsedText()));
            std::printf("clock %lld\n", static_cast<long long>(ctr.capturedMs()));
            step = 4;
            return;
        case 0:
            // Cropping: once both windows are up and painted.
            if (!picture.isVisible() || !ctr.window()->isVisible())
                return;
            grab(pictures, name + QStringLiteral("-cropping"));
            std::printf("shaped %d\n", ctr.isShaped() ? 1 : 0);
            ctr.clickRecord();
            step = 1;
            return;
        case 1:
            if (ctr.captureView()->countNumber() != QLatin1String("3"))
                return;
            grab(pictures, name + QStringLiteral("-counting-down"));
            step = 2;
            return;
        case 2:
            if (ctr.isShaped() && ctr.phase() == ScreenRecordWndCtr::Phase::Recording
                && ctr.shapeRegion().intersects(ctr.captureRect().toAlignedRect().translated(-ctr.window()->pos())))
                overlap = true;
            if (ctr.capturedMs() < 1500)
                return;
            grab(pictures, name + QStringLiteral("-recording"));
            step = 3;
            return;
        case 3:
            if (ctr.capturedMs() < 3000)
                return;
            ctr.stopRecord();
            std::printf("overlap %d\n", overlap ? 1 : 0);
            // Where the clock stopped.
            std::printf("clock %lld\n", static_cast<long long>(ctr.capturedMs()));
            std::printf("take %s\n", qPrintable(ctr.outputFile()));
            std::fflush(stdout);
            step = 4;
            return;
        default:
            return;
        }
    });
    poll.start(50);
    const int code = app.exec();
    if (code == 0)
        std::printf("final %s\n", qPrintable(ctr.outputFile()));
    if (!ctr.toolOutput().isEmpty())
        std::fprintf(stderr, "%s", qPrintable(ctr.toolOutput()));
    return code;
}
