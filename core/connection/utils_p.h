#ifndef VESK_UTILS_P_H
#define VESK_UTILS_P_H

#include "veskcore_export.h"
#include "zgroupid.h"
#include "zuserid.h"

#include <QString>

namespace VeskPrivate
{
/** What a new link points at; platforms with typed links need to know. */
enum SymlinkType {
    GuessSymlinkType,
    FileSymlink,
    DirectorySymlink,
};

/**
 * The icon name of one of the user's standard folders ("folder-music",
 * "user-home", ...) for the absolute local @p path, or an empty string.
 */
VESKCORE_TESTS_EXPORT QString standardDirectoryIcon(const QString &path);

/** True while the process exists (a zombie not yet reaped counts). */
VESKCORE_TESTS_EXPORT bool isProcessAlive(qint64 pid);

/** Asks the process to end (SIGTERM). */
VESKCORE_TESTS_EXPORT void sendTerminateSignal(qint64 pid);

/** Creates the link @p destination pointing at @p source; @p type is unused here. */
VESKCORE_TESTS_EXPORT bool createSymlink(const QString &source, const QString &destination, SymlinkType type = GuessSymlinkType);

/**
 * Gives the file (the target, for a symbolic link) the owner and group; an
 * invalid id leaves that part unchanged.
 */
VESKCORE_TESTS_EXPORT bool changeOwnership(const QString &path, ZUserId user, ZGroupId group);

/**
 * The byte-size unit dialect from the global "Locale" settings, read once
 * per process: 0, 1 or 2, and 0 for anything else.
 */
VESKCORE_TESTS_EXPORT int binaryUnitDialect();
}

#endif
