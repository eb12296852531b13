#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QProcess;

namespace ExtensionFixtures {

// A zip archive (an .xpi) holding the named files.
bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &files);
// One file of a zip archive; empty when the archive or the file is missing.
QByteArray readZipEntry(const QString &path, const QString &name);
// A Firefox folder whose profiles.ini lists the profiles in order; returns their folders.
QStringList makeFirefoxProfiles(const QStringList &relativePaths);
QString chromeProfile();   // $XDG_CONFIG_HOME/google-chrome/Default
// Chromium's user data folder the user's "chromium" keeps its lock in.
QString chromiumUserData(); // $XDG_CONFIG_HOME/chromium
// A process of ours whose program file is called `name` (FakeBrowser), which writes its title
// over its environment as Chromium does; started under `home` when one is given. It holds the
// lock of lockFolder when one is given: Chromium's SingletonLock in a user data folder for a
// Chromium name, Firefox's lock and .parentlock in a profile folder for a Firefox name.
// Further arguments (--no-socket, --no-open-files, --user-data-dir=…) go after the lock's.
QProcess *startFakeBrowser(const QString &name, const QString &home = {}, const QString &lockFolder = {},
                           const QStringList &extra = {});
void writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);

} // namespace ExtensionFixtures
