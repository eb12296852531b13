#pragma once

#include <QList>
#include <QString>

// A take as the recorder writes it: Matroska, in short clusters, left open while it runs.
// wholePart says how much of one its writer never closed is whole. A disk that failed under
// the writer loses writes: the file ends short, or pages read back as zeros or as what stood
// there before, at its end or anywhere before it. What lies before the first element that does
// not parse whole (an element running past the end, an unknown element, a cluster whose blocks
// do not add up, that holds a page of zeros, whose bytes do not match the check its writer put
// in it, or whose time runs back) is whole; what follows is dropped, never repaired.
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
        // Every whole cluster carried its writer's CRC-32 and its bytes match it: what is kept
        // is known whole without decoding it.
        bool checked = false;
        // The time of the last whole cluster's last frame, from the take's start (ms).
        qint64 keptMs = 0;
        // Recorded media past the first fault, which is lost: the time of the last cluster
        // found whole beyond it (ms); -1 when none follows (the writer stopped there).
        qint64 lostToMs = -1;
        // No cluster begins anywhere in the file: nothing was ever recorded in it.
        bool nothingRecorded = false;
    };

    static Whole wholePart(const QString &path);
    // What was recorded before the take's first picture is made filler, in place (the file
    // keeps its size, so a full disk does not matter): the take starts with its picture, as a
    // finished one does, and its frames keep their times on the picture's own grid. The take's
    // first picture is the file's first, or, pictureAfterMs after it, the first that decodes on
    // its own (a take whose capture began ahead of it). False with the reason when the file
    // could not be read or written; true when there was nothing to drop.
    static bool dropBeforePicture(const QString &path, qint64 pictureAfterMs = 0, QString *error = nullptr);
};
