#ifndef VESKTEST_BYTEFILES_H
#define VESKTEST_BYTEFILES_H

#include <QByteArray>
#include <QList>

/**
 * Files made and read byte by byte, by paths given as bytes, so that names
 * need not be valid text.
 */
namespace VeskTest
{
namespace Bytes
{
bool writeFile(const QByteArray &path, const QByteArray &contents, int mode = 0644);
/** The contents, or a null array when the file cannot be read. */
QByteArray readFile(const QByteArray &path);
bool exists(const QByteArray &path);
/** The mode bits (07777), or -1. */
int modeOf(const QByteArray &path);
/** Names in the folder other than "." and "..", sorted. */
QList<QByteArray> namesIn(const QByteArray &folder);
/** Removes a tree of any depth and path length; for clean-up. */
void removeTree(const QByteArray &path);
}
}

#endif
