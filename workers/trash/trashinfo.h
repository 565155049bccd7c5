#ifndef VESK_TRASH_TRASHINFO_H
#define VESK_TRASH_TRASHINFO_H

#include <QByteArray>
#include <QDateTime>

/**
 * The ".trashinfo" file beside a trashed item: where it came from and when
 * it was trashed, in the "[Trash Info]" group as the XDG trash layout has it.
 *
 * The reader takes any bytes: a file that is damaged or was written by
 * another program yields what can be read of it, and hasValidPath() tells
 * whether the item may be put back where it came from.
 */
class TrashInfo
{
public:
    /** Info files are small; one larger than this is not read at all. */
    static constexpr int MaximumSize = 64 * 1024;

    TrashInfo() = default;
    TrashInfo(const QByteArray &originalPath, const QDateTime &deletionDate);

    static TrashInfo parse(const QByteArray &contents);
    /** The file's contents: the path percent-encoded, the date in local time. */
    QByteArray toBytes() const;

    /** The original location as the bytes of a local path; empty when the file names none. */
    QByteArray originalPath() const
    {
        return m_path;
    }
    /** Invalid when the file names none or one that cannot be read. */
    QDateTime deletionDate() const
    {
        return m_deletionDate;
    }

    /**
     * Whether originalPath() is a place to restore to: absolute, not the
     * root, without a NUL, and with no empty, "." or ".." component, which
     * would put the item somewhere else than where it was.
     */
    bool hasValidPath() const;

    /** Whether @p path (local bytes) is absolute and has no empty, "." or ".." component nor a NUL. */
    static bool isCleanAbsolutePath(const QByteArray &path);

private:
    QByteArray m_path;
    QDateTime m_deletionDate;
};

#endif
