#ifndef VESK_TRASH_TRASHPATH_H
#define VESK_TRASH_TRASHPATH_H

#include <QString>

class QUrl;

/**
 * What a "trash" URL names: the trash itself, a trashed item ("trash:/NAME",
 * NAME as in the trash's "files" folder), or something inside a trashed
 * folder ("trash:/NAME/sub/file").
 *
 * A URL with a host, a relative path, or a path with an empty, "." or ".."
 * component names nothing: such a path would reach outside the trash or
 * another item than the one it seems to name.
 */
class TrashPath
{
public:
    static TrashPath fromUrl(const QUrl &url);

    bool isValid() const
    {
        return m_valid;
    }
    bool isRoot() const
    {
        return m_valid && m_item.isEmpty();
    }
    /** Whether it names a trashed item itself, not the trash nor a file inside an item. */
    bool isItem() const
    {
        return m_valid && !m_item.isEmpty() && m_inner.isEmpty();
    }
    /** The trashed item's name in the trash. */
    const QString &item() const
    {
        return m_item;
    }
    /** The rest of the path below the item, without a leading slash; empty for the item itself. */
    const QString &inner() const
    {
        return m_inner;
    }
    /** The last component: the item's name, or that of the file inside it. */
    QString fileName() const;

private:
    QString m_item;
    QString m_inner;
    bool m_valid = false;
};

#endif
