#include "StandInPhone.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

const QString StandInPhone::Connected = QStringLiteral("mobileDeviceEndConnected:Pixel Test");

StandInPhone::StandInPhone()
    : m_root(TestEnvironment::home() + QStringLiteral("/phone"))
{
    const QString serial = QStringLiteral("STANDIN01");
    QDir().mkpath(m_root + QStringLiteral("/bin"));
    QDir().mkpath(m_root + QStringLiteral("/props"));
    QDir().mkpath(m_root + QStringLiteral("/phone/") + serial + QStringLiteral("/storage/emulated/0"));
    const QString adb = m_root + QStringLiteral("/bin/adb");
    QFile::copy(QStringLiteral(FENNIX_FAKE_ADB), adb);
    QFile::setPermissions(adb, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TestEnvironment::writeFile(m_root + QStringLiteral("/props/") + serial,
                               "[ro.product.model]: [Pixel Test]\n[ro.product.brand]: [google]\n[ro.build.version.release]: [13]\n");
    TestEnvironment::writeFile(m_root + QStringLiteral("/devices"), (serial + QStringLiteral(" device\n")).toUtf8());
}

QList<QPair<QString, QString>> StandInPhone::variables() const
{
    return {{QStringLiteral("PATH"), m_root + QStringLiteral("/bin:") + qEnvironmentVariable("PATH")},
            {QStringLiteral("FAKE_ADB_ROOT"), m_root}};
}
