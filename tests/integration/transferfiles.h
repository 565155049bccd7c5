#ifndef VESKTEST_TRANSFERFILES_H
#define VESKTEST_TRANSFERFILES_H

#include <QByteArray>
#include <QString>

/**
 * Large files whose every byte can be checked without a second copy: each
 * 1 MiB block holds its own number and the offsets of its words, so that
 * a block that is missing, moved, cut or doubled shows.
 */
namespace TransferFiles
{
constexpr qint64 BlockSize = 1 << 20;

/** Writes @p blocks blocks; false on any error. */
bool write(const QString &path, int blocks);

/** How a file compares with @p blocks blocks of the pattern. */
enum class State {
    Missing,
    /** Exactly the pattern. */
    Complete,
    /** Anything else: a cut-off or mixed file. */
    Damaged,
};
State check(const QString &path, int blocks);

/** The whole contents of a small file; a null array when it cannot be read. */
QByteArray contents(const QString &path);

/** Another file system than @p than's, writable, with a new folder on it; empty when there is none. */
QString otherFileSystemFolder(const QString &than);
}

#endif
