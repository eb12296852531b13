#pragma once

// What a program that has ended left of its settings: each file read back whole, with nothing
// half-written beside them. Header-only.
#include "platform/AppPaths.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QStringList>

// One line a fault ("name: why"); empty when the settings are whole.
inline QStringList settingsFaults()
{
    QStringList faults;
    const QDir settings(AppPaths::preferencesFolder());
    for (const QString &file : settings.entryList(QDir::Files | QDir::Hidden)) {
        if (!file.endsWith(QLatin1String(".plist")))
            faults << file + QStringLiteral(": left beside the settings");
        QString error;
        if (!PropertyList::readFile(settings.filePath(file), &error, PropertyList::OnDamage::Keep).isValid())
            faults << file + QStringLiteral(": ") + error;
    }
    return faults;
}
