/*
 * Keeps one process-wide State under a mutex: report logs each sentence, drops it if told already
 * holds it, and otherwise queues it in waiting. resolved lets it be told again. The listener is
 * posted to the main thread and calls take to drain the queue.
 */
#include "platform/StoreProblems.h"

#include "platform/Dispatch.h"

#include <QMutex>
#include <QSet>

#include <cstdio>
#include <utility>

namespace {

struct State
{
    QMutex lock;
    QStringList waiting;
    QSet<QString> told;
    std::function<void()> listener;
};

State &state()
{
    // Never destroyed, so a report made during static teardown still finds it.
    static State *s = new State;
    return *s;
}

void callListener()
{
    // Posted to the main thread; if take emptied waiting before it runs, the listener is not
    // called.
    dispatch::async_main([] {
        std::function<void()> listener;
        {
            QMutexLocker lock(&state().lock);
            if (state().waiting.isEmpty())
                return;
            // Called only after the lock is released, since the listener's take locks the same
            // non-recursive mutex.
            listener = state().listener;
        }
        if (listener)
            listener();
    });
}

} // namespace

void StoreProblems::report(const QString &sentence)
{
    // The settings are read before the log is open: standard error keeps these.
    std::fprintf(stderr, "store problem: %s\n", qPrintable(sentence));
    bool call = false;
    {
        QMutexLocker lock(&state().lock);
        if (state().told.contains(sentence))
            return;
        state().told.insert(sentence);
        state().waiting << sentence;
        call = bool(state().listener);
    }
    if (call)
        callListener();
}

void StoreProblems::resolved(const QString &sentence)
{
    QMutexLocker lock(&state().lock);
    state().told.remove(sentence);
}

QStringList StoreProblems::take()
{
    QMutexLocker lock(&state().lock);
    return std::exchange(state().waiting, {});
}

void StoreProblems::setListener(std::function<void()> listener)
{
    bool call = false;
    {
        QMutexLocker lock(&state().lock);
        state().listener = std::move(listener);
        call = state().listener && !state().waiting.isEmpty();
    }
    if (call)
        callListener();
}

void StoreProblems::resetForTesting()
{
    QMutexLocker lock(&state().lock);
    state().waiting.clear();
    state().told.clear();
    state().listener = {};
}
