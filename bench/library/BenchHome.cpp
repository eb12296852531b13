/*
 * Points HOME and the four XDG base folders at subfolders of one given path through the process
 * environment, so code started later reads and writes there; useOffscreen also picks the offscreen
 * platform when none is set.
 */
#include "BenchHome.h"

#include <QFile>

namespace BenchHome {

void use(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/state")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/cache")));
}

void useOffscreen(const QString &home)
{
    use(home);
    // True for an unset or an empty variable alike, so a platform the caller already named is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace BenchHome
