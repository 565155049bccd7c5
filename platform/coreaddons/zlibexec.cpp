/*
 * Builds an ordered list of places for a helper program and picks the first that exists, or
 * resolves a path beside a loaded library. path() relies on pathCandidates() for the order, while
 * pathFromAddress() works alone and does not check that its result exists.
 */
#include "zlibexec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#ifndef BRIX5_INSTALL_LIBEXECDIR
// Used only when the build defines no folder of its own.
#define BRIX5_INSTALL_LIBEXECDIR "/usr/lib/libexec"
#endif

QStringList ZLibexec::pathCandidates(const QString &relativePath)
{
    const bool absolute = QDir::isAbsolutePath(relativePath);
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    auto below = [&relativePath](const QString &folder) {
        return QDir::cleanPath(folder + QLatin1Char('/') + relativePath);
    };

    QStringList candidates;
    if (absolute) {
        candidates.append(QDir::cleanPath(relativePath));
    } else if (!appDir.isEmpty()) {
        candidates.append(below(appDir + QLatin1String("/../lib/libexec")));
        candidates.append(below(appDir + QLatin1String("/../libexec")));
    }
    if (!appDir.isEmpty()) {
        candidates.append(appDir);
    }
    if (!absolute) {
        candidates.append(below(QStringLiteral(BRIX5_INSTALL_LIBEXECDIR)));
    }
    // Keeps the first of equal entries. A program in /usr/bin yields /usr/lib/libexec/x from its
    // own folder, and again from the default installation folder.
    candidates.removeDuplicates();
    return candidates;
}

QString ZLibexec::path(const QString &relativePath)
{
    // The program's folder is a place to search in, not the thing sought.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QStringList candidates = pathCandidates(relativePath);
    for (const QString &candidate : candidates) {
        if (candidate != appDir && QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
    return QString();
}

QString ZLibexec::pathFromAddress(const QString &relativePath, void *address)
{
    if (QDir::isAbsolutePath(relativePath)) {
        return relativePath;
    }
    Dl_info info{};
    // dladdr() returns 0 when no loaded object contains the address.
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) {
        return relativePath;
    }
    const QString libraryFolder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    // With a library in /usr/lib, "../libexec/x" becomes "/usr/libexec/x".
    return QDir::cleanPath(libraryFolder + QLatin1Char('/') + relativePath);
}
