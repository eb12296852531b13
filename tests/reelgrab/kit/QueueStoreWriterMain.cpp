// Stores a queue over and over, for a test that cuts the program off at any moment: argument 1
// the database, argument 2 the number of tasks made when it holds none. Before each store the
// queue's first task moves to its end; "stored N" is written once store N is on the disk.
#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QVReelgrabTaskDispatcher queue(QVariantMap{});
    queue.setObjectForPreferenceKey(false, QStringLiteral("download-auto-resume"));
    if (!queue.loadReelgrabTasksCompatibleDatabase(QString::fromLocal8Bit(argv[1])))
        return 3;
    if (queue.tasks().isEmpty()) {
        QStringList pages;
        for (int i = 0; i < QByteArray(argv[2]).toInt(); ++i)
            pages << QStringLiteral("http://127.0.0.1:9/row%1").arg(i);
        queue.addReelgrabTasks(pages, QStringLiteral("writer"), {});
    }
    queue.pauseTasks(nullptr);
    for (int n = 0;; ++n) {
        QList<QVReelgrabTask *> order = queue.tasks();
        order.append(order.takeFirst());
        queue.rearrange(order);
        if (!queue.storeNow())
            return 4;
        std::printf("stored %d\n", n);
        std::fflush(stdout);
    }
}
