/*
 * Builds the throwaway surroundings a suite runs in and finds the built programs and plug-ins. The
 * environment has to be set before Qt or a worker first reads it, and child processes then inherit
 * it. The temporary root is kept in one process-wide string, which testHome() returns and the exit
 * handler uses to delete the tree.
 */
#include "vesktest.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdlib.h>
#include <sys/stat.h>

namespace
{
QString s_home;

void removeTestHome()
{
    if (!s_home.isEmpty()) {
        QDir(s_home).removeRecursively();
    }
}
}

void VeskTest::setupTestEnvironment()
{
    // A short prefix: socket files live below XDG_RUNTIME_DIR and their
    // paths must stay under the 108-byte limit.
    char templ[] = "/tmp/vesk-XXXXXX";
    const char *root = mkdtemp(templ);
    if (!root) {
        qFatal("cannot create a temporary home");
    }
    s_home = QString::fromLocal8Bit(root);
    const QByteArray base(root);
    // 20 bytes long: 16 from the template and 4 for "/run". That leaves 87 of the 108 for a slash
    // and a socket's name, after the closing null.
    const QByteArray runtime = base + "/run";
    ::mkdir(runtime.constData(), 0700);
    qputenv("HOME", base);
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("XDG_CONFIG_HOME", base + "/.config");
    qputenv("XDG_DATA_HOME", base + "/.local/share");
    qputenv("XDG_CACHE_HOME", base + "/.cache");
    qputenv("XDG_CONFIG_DIRS", base + "/etc/xdg");
    qputenv("XDG_DATA_DIRS", base + "/usr/share:/usr/share");
    qputenv("LC_ALL", "C.UTF-8");
    QStandardPaths::setTestModeEnabled(true);
    // Runs before s_home is destroyed, since exit handlers and static destructors run in reverse
    // order of registration.
    atexit(removeTestHome);
}

QString VeskTest::testHome()
{
    return s_home;
}

QString VeskTest::binDir()
{
    return QStringLiteral(VESK_TEST_BINDIR);
}

QString VeskTest::pluginDir()
{
    return QStringLiteral(VESK_TEST_PLUGINDIR);
}

bool VeskTest::hideWorkerPlugins(const QStringList &fileNames)
{
    // The other worker plug-ins, as links in a folder of their own that
    // lives as long as the process, replace the built plug-in folder.
    static QTemporaryDir workers;
    if (!workers.isValid() || !QDir().mkpath(workers.filePath(QStringLiteral("brix5/vesk")))) {
        return false;
    }
    const QDir built(pluginDir() + QStringLiteral("/brix5/vesk"));
    for (const QString &name : built.entryList({QStringLiteral("*.so")}, QDir::Files)) {
        const QString link = workers.filePath(QStringLiteral("brix5/vesk/") + name);
        // A link left by an earlier call is kept, as making it again would fail.
        if (!fileNames.contains(name) && !QFileInfo::exists(link) && !QFile::link(built.filePath(name), link)) {
            return false;
        }
    }
    QStringList paths;
    // Compared in canonical form, so that a library path reaching the built folder through a
    // symbolic link is dropped too.
    const QString all = QFileInfo(pluginDir()).canonicalFilePath();
    for (const QString &path : QCoreApplication::libraryPaths()) {
        if (QFileInfo(path).canonicalFilePath() != all) {
            paths << path;
        }
    }
    QCoreApplication::setLibraryPaths(paths << workers.path());
    return true;
}

bool VeskTest::writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return file.write(contents) == contents.size();
}
