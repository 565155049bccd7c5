#ifndef ZSAMBASHARE_H
#define ZSAMBASHARE_H

#include "veskcore_export.h"
#include "zsambasharedata.h"

#include <QList>
#include <QObject>
#include <QScopedPointer>
#include <QStringList>

class ZSambaSharePrivate;

/**
 * The folders shared over the network as Samba user shares, read through
 * the system's Samba tools ("net usershare", "testparm"), which run
 * synchronously on the caller's thread.
 *
 * The first instance() call reads the shares; they are read again when the
 * user-share folder changes, and changed() tells so. Without Samba every
 * query answers empty and every change fails with SambaFailed.
 */
class VESKCORE_EXPORT ZSambaShare : public QObject
{
    Q_OBJECT
public:
    /** The process-wide object; null once it has been destroyed at exit. */
    static ZSambaShare *instance();
    ~ZSambaShare() override;

    /** The smb.conf in use, empty when none was found. */
    QString smbConfPath() const;

    /** Whether a share has exactly @p path (no normalisation of trailing "/"). */
    bool isDirectoryShared(const QString &path) const;
    /** Whether @p name is a valid share name that no account or share has. */
    bool isShareNameAvailable(const QString &name) const;
    /** All share names, ascending. */
    QStringList shareNames() const;
    /** Each shared folder once, in the order of the first share (by name) that has it. */
    QStringList sharedDirectories() const;
    /** The share of that name (sharing its record), or a new empty value. */
    ZSambaShareData getShareByName(const QString &name) const;
    /** The shares of that folder, by name. */
    QList<ZSambaShareData> getSharesByPath(const QString &path) const;
    /** Standard error of the last "net usershare add" or "delete"; empty before any. */
    QString lastSystemErrorString() const;
    /** Whether Samba lets guests use user shares. */
    bool areGuestsAllowed() const;

Q_SIGNALS:
    /** The shares were read again after a change in the user-share folder. */
    void changed();

private:
    ZSambaShare();
    friend class ZSambaShareData;
    friend class ZSambaSharePrivate;
    friend class ZSambaShareSingleton;
    QScopedPointer<ZSambaSharePrivate> const d;
};

#endif
