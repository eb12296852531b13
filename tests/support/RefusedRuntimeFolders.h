#pragma once

// Runtime folders no program may use, as a user's machine can have them, each with the folder a
// refusal must name and words of the fault it must give.
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace RefusedRuntimeFolders {

struct Form
{
    const char *name;
    QString runtime; // for XDG_RUNTIME_DIR
    QString refused; // the folder the refusal names
    QString fault;   // words of the fault it gives
};

// The forms made under base (a fresh folder of the test's own). Another user's folder needs
// root to make: without it that form is left out.
inline QList<Form> make(const QString &base)
{
    QList<Form> forms;
    const auto folder = [&](const QString &name, mode_t mode) {
        const QString path = base + QLatin1Char('/') + name;
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };
    if (::geteuid() == 0) {
        const QString runtime = folder(QStringLiteral("owner"), 0700);
        const QString theirs = folder(QStringLiteral("owner/fennixpro"), 0700);
        if (::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0)
            forms.append({"another user's folder", runtime, theirs, QStringLiteral("belongs to another user (uid 65534)")});
    }
    const QString linked = folder(QStringLiteral("link"), 0700);
    QFile::link(folder(QStringLiteral("elsewhere"), 0700), linked + QStringLiteral("/fennixpro"));
    forms.append({"a symbolic link", linked, linked + QStringLiteral("/fennixpro"), QStringLiteral("is a symbolic link")});
    const QString open = folder(QStringLiteral("open"), 0777);
    forms.append({"writable by everyone without the sticky bit", open, open, QStringLiteral("mode 0777, no sticky bit")});
    const QString readable = folder(QStringLiteral("readable"), 0755);
    forms.append({"mode 0755", readable, readable, QStringLiteral("mode 0755")});
    return forms;
}

} // namespace RefusedRuntimeFolders
