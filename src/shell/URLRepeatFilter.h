#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

// Tells a repeat of a plain address: the same address again within the interval (a browser's
// double click sends its link twice). A different address is never a repeat, however close it
// comes: separate starts lose nothing. Times come from the monotonic clock of dispatch::Clock
// unless given, so a change of the wall clock neither hides a repeat nor makes one.
class URLRepeatFilter
{
public:
    explicit URLRepeatFilter(qint64 intervalMs = 1000) : m_intervalMs(intervalMs) {}
    // True when address came at atMs (the clock's now when negative) within the interval after
    // the same address did; otherwise false, and the address is remembered at that time.
    bool isRepeat(const QString &address, qint64 atMs = -1);
    qint64 intervalMs() const { return m_intervalMs; }

private:
    qint64 m_intervalMs;
    // The addresses let through within the last interval, oldest first.
    QList<QPair<QString, qint64>> m_recent;
};
