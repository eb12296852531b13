#pragma once

#include <QList>
#include <QString>

// A take as the recorder writes it: Matroska, in short clusters, left open while it runs.
// wholePart says how much of one its writer never closed is whole. A disk that failed under
// the writer loses its last writes: the file ends short, or its last pages read back as zeros
// or as what stood there before. What lies before the first element that does not parse whole
// (an element running past the end, an unknown element, a cluster whose blocks do not add up
// or that holds a page of zeros) is whole; what follows is dropped, never repaired.
class MatroskaTake
{
public:
    struct Whole
    {
        // Bytes from the start that hold only whole elements: the header, the tracks and the
        // clusters up to the last whole one; 0 when no cluster is whole.
        qint64 bytes = 0;
        // Where each whole cluster ends, in order (the points the file may be cut at).
        QList<qint64> clusterEnds;
        // The file is whole to its end: nothing needs cutting.
        bool toTheEnd = false;
        // Why nothing of it is whole (empty when something is).
        QString reason;
    };

    static Whole wholePart(const QString &path);
    // The sound recorded before the first picture is made filler, in place (the file keeps its
    // size, so a full disk does not matter): the take starts with its picture, as a finished
    // one does, and its frames keep their times on the picture's own grid. False with the reason
    // when the file could not be read or written; true when there was nothing to drop.
    static bool dropSoundBeforePicture(const QString &path, QString *error = nullptr);
};
