#ifndef VESK_FUZZ_XDGROOT_H
#define VESK_FUZZ_XDGROOT_H

// For harnesses whose decoder finds its input through the XDG folders: a
// private root that every one of those folders points into, with the
// system's MIME database, so that a run reads only what it wrote itself.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

#include <stdlib.h>

namespace VeskFuzz
{
namespace Detail
{
inline QString &root()
{
    static QString path;
    return path;
}

inline void removeRoot()
{
    QDir(root()).removeRecursively();
}
}

/**
 * Makes the root ("/tmp/vesk-fuzz-<name>-XXXXXX"), removed at exit, and
 * points the user's and the system's configuration and data folders into
 * it: "config", "xdg", "data" and "system", the last holding a link to the
 * MIME database. Call once, before the application object. Aborts when
 * the root cannot be made.
 */
inline QString makeXdgRoot(const char *name)
{
    QByteArray templ = QByteArray("/tmp/vesk-fuzz-") + name + "-XXXXXX";
    if (!mkdtemp(templ.data())) {
        std::abort();
    }
    const QString root = QString::fromLocal8Bit(templ);
    Detail::root() = root;
    std::atexit(Detail::removeRoot);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QLatin1String("/config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QLatin1String("/xdg")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QLatin1String("/data")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QLatin1String("/system")));
    qputenv("QT_LOGGING_RULES", "brix.*=false");
    // The link needs its folder: without it no MIME type would be known.
    QDir().mkpath(root + QLatin1String("/system"));
    if (!QFile::link(QStringLiteral("/usr/share/mime"), root + QLatin1String("/system/mime"))) {
        std::abort();
    }
    return root;
}

/** Writes @p contents to @p path, making its folders; aborts on failure. */
inline void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        std::abort();
    }
}
}

#endif
