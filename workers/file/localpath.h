#ifndef VESK_FILE_LOCALPATH_H
#define VESK_FILE_LOCALPATH_H

#include <QByteArray>
#include <QString>

class QUrl;

/**
 * A local path made ready for the *at() system calls: a folder descriptor
 * and a name relative to it.
 *
 * Paths shorter than PATH_MAX are used as they are, relative to
 * AT_FDCWD, at no cost. Longer ones cannot be handed to the kernel in
 * one piece, so the folder that holds the last component is opened one
 * component at a time and the name is that last component: every
 * operation then works on paths of any length.
 */
class LocalPath
{
public:
    /** @p path must be absolute; trailing slashes are dropped. */
    explicit LocalPath(const QString &path);
    ~LocalPath();

    /** The text of the path, as the URL gave it (used in error texts). */
    const QString &path() const
    {
        return m_path;
    }

    /** False when the folder of a long path could not be opened; see error(). */
    bool isValid() const
    {
        return m_error == 0;
    }
    /** The errno of the failed walk. */
    int error() const
    {
        return m_error;
    }

    int dirFd() const
    {
        return m_dirFd;
    }
    /** The path relative to dirFd(). */
    const char *name() const
    {
        return m_name.constData();
    }
    /** A sibling of the path named @p leaf, relative to dirFd(). */
    QByteArray sibling(const QByteArray &leaf) const;
    /**
     * A new hidden name beside the path, relative to dirFd(), for work
     * that is renamed over the path when done.
     */
    QByteArray temporarySibling() const;
    /** The holding folder, relative to dirFd(). */
    QByteArray parent() const;

    /** The last component, as text ("/" for the root). */
    QString fileName() const;
    /** The last component as bytes. */
    QByteArray leaf() const;
    bool isRoot() const;

    /** The folder that holds @p path ("/" for the root's children). */
    static QString parentPath(const QString &path);

    /**
     * The absolute local path of @p url, or a null string when it does not
     * name one (another host, a relative path, not a file URL). A name
     * reaches the same file whether the URL carries its text (as listings
     * give it, see FileNameCodec) or its raw bytes percent-encoded.
     */
    static QString pathOf(const QUrl &url);

private:
    Q_DISABLE_COPY(LocalPath)

    QString m_path;
    QByteArray m_name;
    QByteArray m_parent;
    int m_dirFd;
    int m_error = 0;
    bool m_ownsFd = false;
};

#endif
