#ifndef APPLICATIONFIXTURE_H
#define APPLICATIONFIXTURE_H

#include "vesktest.h"

#include <zconfiggroup.h>
#include <zsharedconfig.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

/** Whether executables found in files run, are shown or ask ("veskrc"). */
inline ZConfigGroup executableSettings()
{
    return ZConfigGroup(ZSharedConfig::openConfig(QStringLiteral("veskrc")), QStringLiteral("Executable scripts"));
}

/**
 * Writes @p contents to @p path, readable and writable by its owner only,
 * and executable by it when @p executable. Answers @p path.
 */
inline QString writeOwnedFile(const QString &path, const QByteArray &contents, bool executable = false)
{
    VeskTest::writeFile(path, contents);
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable) {
        permissions |= QFileDevice::ExeOwner;
    }
    QFile::setPermissions(path, permissions);
    return path;
}

/**
 * A registry of fake applications: the data folders are a temporary tree
 * (no desktop file of the machine shows), the MIME database is the
 * system's, and programs written here stand first on PATH; each records
 * its arguments, one a line, in "<name>.args" beside it.
 */
class ApplicationFixture
{
public:
    ApplicationFixture()
    {
        const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QDir(userData + QLatin1String("/applications")).removeRecursively();
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).removeRecursively();
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        QDir().mkpath(userData);
        if (!QFileInfo::exists(userData + QLatin1String("/mime"))) {
            QFile::link(QStringLiteral("/usr/share/mime"), userData + QLatin1String("/mime"));
        }
        QDir().mkpath(systemApplications());
        QDir().mkpath(binDir());
        m_savedPath = qgetenv("PATH");
        m_savedDataDirs = qgetenv("XDG_DATA_DIRS");
        m_savedConfigDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.path() + QLatin1String("/data")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.path() + QLatin1String("/xdg")));
        qputenv("PATH", QFile::encodeName(binDir()) + ':' + m_savedPath);
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    ~ApplicationFixture()
    {
        qputenv("PATH", m_savedPath);
        qputenv("XDG_DATA_DIRS", m_savedDataDirs);
        qputenv("XDG_CONFIG_DIRS", m_savedConfigDirs);
    }

    QString root() const
    {
        return m_root.path();
    }
    QString systemApplications() const
    {
        return m_root.path() + QLatin1String("/data/applications");
    }
    static QString userApplications()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/applications");
    }
    static QString userConfig()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    QString binDir() const
    {
        return m_root.path() + QLatin1String("/bin");
    }

    /** An installed application "<fileName>.desktop" with these keys. */
    QString addApplication(const QString &fileName, const QByteArray &name, const QByteArray &exec, const QByteArray &extra = QByteArray())
    {
        const QString path = systemApplications() + QLatin1Char('/') + fileName + QLatin1String(".desktop");
        VeskTest::writeFile(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra);
        return path;
    }

    /** A program on PATH that records its arguments. */
    QString addProgram(const QString &name)
    {
        const QString path = binDir() + QLatin1Char('/') + name;
        VeskTest::writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QStringList recordedArguments(const QString &name) const
    {
        QFile file(binDir() + QLatin1Char('/') + name + QLatin1String(".args"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {QStringLiteral("<not run>")};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_root;
    QByteArray m_savedPath;
    QByteArray m_savedDataDirs;
    QByteArray m_savedConfigDirs;
};

#endif
