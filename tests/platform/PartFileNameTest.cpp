/*
 * Checks that the hidden part-file name built for a target matches isReservationOf for the
 * target's base name and extension, and no similar name. By default only the exact name matches.
 * Match::OrItsState also accepts that name with .cvctl appended.
 */
#include "platform/PartFileName.h"

#include <gtest/gtest.h>

namespace {

const QString Id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

TEST(PartFileName, TheNameItBuildsIsTheOneItRecognisesAndNoNeighbour)
{
    const QString built = PartFileName::forTarget(QStringLiteral("/d/My clip.v2.mp4"), Id);
    EXPECT_EQ(built, QStringLiteral("/d/.My clip.v2.") + Id + QStringLiteral(".part.mp4"));
    // Strips the "/d/" folder, since isReservationOf takes a bare file name.
    const QString name = built.mid(3);
    EXPECT_TRUE(PartFileName::isReservationOf(name, QStringLiteral("My clip.v2"), QStringLiteral("mp4")));

    struct Case
    {
        QString fileName;
        // The expected results under the default match and under Match::OrItsState.
        bool nameOnly, orItsState;
    };
    const QString base = QStringLiteral("clip");
    const Case cases[] = {
        {QStringLiteral(".clip.") + Id + QStringLiteral(".part.mp4"), true, true},
        {QStringLiteral(".clip.") + Id + QStringLiteral(".part.mp4.cvctl"), false, true},
        {QStringLiteral(".clip.") + Id + QStringLiteral(".part.mp4x"), false, false}, // another extension
        {QStringLiteral(".clip.") + Id + QStringLiteral(".part.mkv"), false, false},
        {QStringLiteral(".clip 2.") + Id + QStringLiteral(".part.mp4"), false, false}, // another name's
        {QStringLiteral(".clip.") + Id.left(35) + QStringLiteral(".part.mp4"), false, false},
        {QStringLiteral(".clip.work.part.mp4"), false, false},                      // a join's output, not a task's
        {QStringLiteral("clip.") + Id + QStringLiteral(".part.mp4"), false, false}, // not hidden
        {QStringLiteral("clip.mp4"), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PartFileName::isReservationOf(c.fileName, base, QStringLiteral("mp4")), c.nameOnly) << c.fileName.toStdString();
        EXPECT_EQ(PartFileName::isReservationOf(c.fileName, base, QStringLiteral("mp4"), PartFileName::Match::OrItsState), c.orItsState)
            << c.fileName.toStdString();
    }
}

} // namespace
