#ifndef ZSAMBASHAREDATA_H
#define ZSAMBASHAREDATA_H

#include "veskcore_export.h"

#include <QExplicitlySharedDataPointer>
#include <QString>

class ZSambaShare;
class ZSambaShareDataPrivate;
class ZSambaSharePrivate;

/**
 * One Samba user share, and the edits of it.
 *
 * Copies share one record, and every setter changes that record, so all
 * copies see the change; only setName() first gives the value a record
 * of its own when the record is already named and shared, so that
 * renaming a copy of an existing share makes a new share. Two values are
 * equal when they share one record.
 *
 * A setter stores its value only when it answers its own "accepted" code
 * (setComment() accepts everything except a leading "-"). save() and
 * remove() run the system's "net" tool and block for as long as it runs.
 */
class VESKCORE_EXPORT ZSambaShareData
{
public:
    enum GuestPermission {
        GuestsDenied = 0,
        GuestsPermitted = 1,
    };

    enum ShareStatus {
        ShareCommandDone = 0,
        NameAccepted = 2,
        /** A forbidden character, a leading "-", an empty name or no such share. */
        NameRejected = 3,
        /** A user account or another share has the name. */
        NameTaken = 4,
        PathAccepted = 5,
        PathEmpty = 6,
        PathNotFound = 7,
        PathNotFolder = 8,
        PathRelative = 9,
        PathNotPermitted = 10,
        AclAccepted = 11,
        AclRejected = 12,
        CommentAccepted = 14,
        GuestsAccepted = 15,
        GuestsForbidden = 17,
        /** Samba is not installed, or "net" failed, crashed or timed out. */
        SambaFailed = 18,
        /**
         * A comment starting with "-", which "net" would take for an option.
         * Numbered after the codes above, which other programs may store.
         */
        CommentRejected = 19,
    };

    ZSambaShareData();
    ZSambaShareData(const ZSambaShareData &other);
    ZSambaShareData &operator=(const ZSambaShareData &other);
    ~ZSambaShareData();

    bool operator==(const ZSambaShareData &other) const;
    bool operator!=(const ZSambaShareData &other) const;

    QString name() const;
    /** The shared folder; without trailing "/" when read from the system. */
    QString path() const;
    QString comment() const;
    /** The access list in the user-share form: "[DOMAIN\]user:f|r|d" entries, comma-separated. */
    QString acl() const;
    /** GuestsDenied only when guests were explicitly denied. */
    GuestPermission guestPermission() const;

    ShareStatus setName(const QString &name);
    ShareStatus setPath(const QString &path);
    ShareStatus setComment(const QString &comment);
    ShareStatus setAcl(const QString &acl);
    ShareStatus setGuestPermission(const GuestPermission &permission = GuestsDenied);

    /** Adds or updates the share ("net usershare add"). */
    ShareStatus save();
    /**
     * Deletes the share ("net usershare delete"). The share stays listed
     * until the user-share folder reports the change.
     */
    ShareStatus remove();

private:
    friend class ZSambaShare;
    friend class ZSambaSharePrivate;
    QExplicitlySharedDataPointer<ZSambaShareDataPrivate> dd;
};

#endif
