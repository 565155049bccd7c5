/*
 * Gives each test an XDG world of its own. The constructor empties the user's folders and points
 * the environment at system folders below a temporary one; the write and text helpers then fill
 * them with desktop files. The environment is shared by the whole process, so a fixture has to be
 * made before the lookups that depend on it, and a later one replaces its settings.
 */
#include "servicefixture.h"

#include "vesktest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

ServiceFixture::ServiceFixture()
{
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Deletes the user's real folders unless the standard paths are in test mode, which must be on
    // before a fixture is made.
    QDir(userData + QLatin1String("/applications")).removeRecursively();
    QDir(userData + QLatin1String("/zservices5")).removeRecursively();
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).removeRecursively();
    QDir().mkpath(userData);
    // The system's MIME database, for parent types and aliases, from a
    // folder that stays the same for the whole run.
    if (!QFileInfo::exists(userData + QLatin1String("/mime"))) {
        QFile::link(QStringLiteral("/usr/share/mime"), userData + QLatin1String("/mime"));
    }
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // The first folder wins over the second.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(systemData(0) + QLatin1Char(':') + systemData(1)));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemConfig()));
    // Also undoes what an earlier test set, so desktop-specific lists count only where a test asks
    // for them.
    qunsetenv("XDG_CURRENT_DESKTOP");
}

ServiceFixture::~ServiceFixture() = default;

QString ServiceFixture::userApplications() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/applications");
}

QString ServiceFixture::systemData(int index) const
{
    return m_root.path() + QStringLiteral("/data%1").arg(index);
}

QString ServiceFixture::systemApplications(int index) const
{
    return systemData(index) + QLatin1String("/applications");
}

QString ServiceFixture::userConfig() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString ServiceFixture::systemConfig() const
{
    return m_root.path() + QLatin1String("/xdg");
}

// A failed write only warns; the path is returned either way.
QString ServiceFixture::write(const QString &folder, const QString &relativePath, const QByteArray &contents)
{
    const QString path = folder + QLatin1Char('/') + relativePath;
    if (!VeskTest::writeFile(path, contents)) {
        qWarning("cannot write %s", qPrintable(path));
    }
    return path;
}

// "Alpha" gives "Exec=alpha %U". Without MIME types the key is left out, not written empty.
QByteArray ServiceFixture::application(const QByteArray &name, const QByteArray &mimeTypes, const QByteArray &extra)
{
    QByteArray contents = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name.toLower() + " %U\n";
    if (!mimeTypes.isEmpty()) {
        contents += "MimeType=" + mimeTypes + "\n";
    }
    return contents + extra;
}

QByteArray ServiceFixture::legacyService(const QByteArray &name, const QByteArray &serviceTypes, const QByteArray &extra)
{
    return "[Desktop Entry]\nType=Service\nName=" + name + "\nX-Oprel-ServiceTypes=" + serviceTypes + "\n" + extra;
}
