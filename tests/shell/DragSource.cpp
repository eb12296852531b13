// Another program on the same X server that a user drags from: a small window which, pressed,
// starts a drag of what its arguments give (XDND between two processes, as from a browser or a
// file manager). "--urls a b" offers text/uri-list with those addresses (and them as text),
// "--text t" plain text alone. It prints "ready X Y" (the window's centre on the screen) once
// shown, "dragging" once the drag holds the pointer, "action N" as the target answers, and
// "ended N" (the drop action the target took, 0 for none) when the drag is over; it runs on
// until it is ended, or with "--end-at-drop" first ends at once, before a target has read
// what was dropped. "--clipboard FILE" instead copies the file's text to the clipboard, as a
// user copies a text, prints "ready" and holds the clipboard until it is ended.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source : public QWidget
{
public:
    Source(QList<QUrl> urls, QString text, bool endAtDrop)
        : m_urls(std::move(urls)), m_text(std::move(text)), m_endAtDrop(endAtDrop)
    {
        setWindowTitle(QStringLiteral("Drag source"));
        resize(160, 120);
    }

protected:
    // Once drawn, the window is mapped where the window manager put it: a press lands there.
    void paintEvent(QPaintEvent *) override
    {
        if (m_told)
            return;
        m_told = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QPoint centre = mapToGlobal(rect().center());
                std::printf("ready %d %d\n", centre.x(), centre.y());
                std::fflush(stdout);
            },
            Qt::QueuedConnection);
    }
    void mousePressEvent(QMouseEvent *) override
    {
        auto *mime = new QMimeData;
        // Addresses go as a browser gives them: the list, and the same as text.
        if (!m_urls.isEmpty()) {
            mime->setUrls(m_urls);
            QStringList lines;
            for (const QUrl &url : m_urls)
                lines << url.toString();
            mime->setText(lines.join(u'\n'));
        } else {
            mime->setText(m_text);
        }
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        // Said from inside the drag's own loop: the pointer is the drag's from here on.
        QTimer::singleShot(0, this, [] {
            std::printf("dragging\n");
            std::fflush(stdout);
        });
        QObject::connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            std::printf("action %d\n", int(action));
            std::fflush(stdout);
        });
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        // Kept running, as the program a user dragged from is: the target reads what was
        // dropped from it after the drop.
        std::printf("ended %d\n", int(action));
        std::fflush(stdout);
        if (m_endAtDrop)
            QApplication::quit();
    }

private:
    QList<QUrl> m_urls;
    QString m_text;
    bool m_endAtDrop;
    bool m_told = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool endAtDrop = args.value(0) == QLatin1String("--end-at-drop");
    if (endAtDrop)
        args.removeFirst();
    QList<QUrl> urls;
    QString text;
    if (args.value(0) == QLatin1String("--clipboard")) {
        QFile file(args.value(1));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        QApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
        std::printf("ready\n");
        std::fflush(stdout);
        return app.exec();
    }
    if (args.value(0) == QLatin1String("--urls")) {
        for (const QString &a : args.mid(1))
            urls << QUrl(a);
    } else if (args.value(0) == QLatin1String("--text")) {
        text = args.value(1);
    } else {
        std::fprintf(stderr, "usage: DragSource [--end-at-drop] --urls ADDRESS... | --text TEXT\n");
        return 2;
    }
    Source source(urls, text, endAtDrop);
    source.move(20, 20);
    source.show();
    return app.exec();
}
