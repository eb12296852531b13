#pragma once

#include <QList>
#include <QPair>
#include <QString>

// An Android phone connected over USB as the program sees it: the stand-in adb
// (tests/devices/fake-adb.sh) first on the program's PATH, serving a phone whose storage is a
// folder of the test's home.
class StandInPhone
{
public:
    StandInPhone();
    // The program's variables that put the stand-in before any other adb.
    QList<QPair<QString, QString>> variables() const;
    QString root() const { return m_root; }
    // The log's line once the phone is listed on the Transfer page.
    static const QString Connected;

private:
    QString m_root;
};
