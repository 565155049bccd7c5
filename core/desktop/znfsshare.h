#ifndef ZNFSSHARE_H
#define ZNFSSHARE_H

#include "veskcore_export.h"

#include <QObject>
#include <QScopedPointer>
#include <QStringList>

class ZNFSSharePrivate;

/**
 * The folders exported over NFS, as the system's exports file lists them.
 * The file is only read, never edited.
 *
 * The file's path is the path entry "exportsFile" of the group "General"
 * of the configuration "znfsshare"; when that names no file and
 * "/etc/exports" exists, "/etc/exports" is used and stored there.
 *
 * Lines understood: a path in double quotes, or a path up to the first
 * blank or tab, followed by hosts and options (ignored); "#" starts a
 * comment line; a line ending in "\" goes on in the next line, the two
 * joined with a blank.
 */
class VESKCORE_EXPORT ZNFSShare : public QObject
{
    Q_OBJECT
public:
    /** The process-wide object; null once it has been destroyed at exit. */
    static ZNFSShare *instance();
    ~ZNFSShare() override;

    /** Whether @p path, with or without trailing "/", is exported. */
    bool isDirectoryShared(const QString &path) const;
    /** The exported folders, each with a trailing "/", in no defined order. */
    QStringList sharedDirectories() const;
    /** The exports file in use; empty when there is none. */
    QString exportsPath() const;

Q_SIGNALS:
    /**
     * A watched path of the process changed; the exports file, when it was
     * that one, has been read again.
     */
    void changed();

private:
    ZNFSShare();
    friend class ZNFSSharePrivate;
    friend class ZNFSShareSingleton;
    QScopedPointer<ZNFSSharePrivate> const d;
};

#endif
