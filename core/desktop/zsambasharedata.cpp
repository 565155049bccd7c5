/*
 * Holds one share in a reference-counted record and checks each edit before storing it. A setter
 * tests its argument, in part against the known shares, the user accounts or Samba's settings, and
 * leaves the record as it was when a test fails. save() and remove() pass the whole value to the
 * private part of the ZSambaShare instance and answer SambaFailed when there is no instance.
 */
#include "zsambasharedata.h"
#include "zsambashare.h"
#include "zsambashare_p.h"
#include "zsambasharedata_p.h"

#include "zuser.h"

#include <QFileInfo>

ZSambaShareData::ZSambaShareData()
    : dd(new ZSambaShareDataPrivate)
{
}

ZSambaShareData::ZSambaShareData(const ZSambaShareData &other) = default;
ZSambaShareData &ZSambaShareData::operator=(const ZSambaShareData &other) = default;
ZSambaShareData::~ZSambaShareData() = default;

bool ZSambaShareData::operator==(const ZSambaShareData &other) const
{
    // Compares the record pointers, so two values filled separately with the same contents are
    // unequal.
    return dd == other.dd;
}

bool ZSambaShareData::operator!=(const ZSambaShareData &other) const
{
    return !operator==(other);
}

QString ZSambaShareData::name() const
{
    return dd->name;
}

QString ZSambaShareData::path() const
{
    return dd->path;
}

QString ZSambaShareData::comment() const
{
    return dd->comment;
}

QString ZSambaShareData::acl() const
{
    return dd->acl;
}

ZSambaShareData::GuestPermission ZSambaShareData::guestPermission() const
{
    return dd->guestPermission == QLatin1String("n") ? GuestsDenied : GuestsPermitted;
}

ZSambaShareData::ShareStatus ZSambaShareData::setName(const QString &name)
{
    if (!ZSambaSharePrivate::isValidShareName(name)) {
        return NameRejected;
    }
    const ZSambaShare *shares = ZSambaShare::instance();
    // A share already in the list meets its own name here, so setting an unchanged name answers
    // NameTaken too.
    if (ZUser::allUserNames().contains(name) || (shares && shares->d->data.contains(name))) {
        return NameTaken;
    }
    if (!dd->name.isEmpty() && dd->ref.loadRelaxed() > 1) {
        dd.detach();
    }
    dd->name = name;
    return NameAccepted;
}

ZSambaShareData::ShareStatus ZSambaShareData::setPath(const QString &path)
{
    const QFileInfo info(path);
    // An empty path does not exist and ends here; a relative path gets as far as PathRelative only
    // when it names an existing folder.
    if (!info.exists()) {
        return PathNotFound;
    }
    if (!info.isDir()) {
        return PathNotFolder;
    }
    if (info.isRelative()) {
        return PathRelative;
    }
    // The owner rule is tested by read and write access, not by comparing user ids.
    if (ZSambaSharePrivate::testparmParamValue(QStringLiteral("usershare owner only")) == QLatin1String("Yes")
        && !(info.isReadable() && info.isWritable())) {
        return PathNotPermitted;
    }
    dd->path = path;
    return PathAccepted;
}

ZSambaShareData::ShareStatus ZSambaShareData::setComment(const QString &comment)
{
    if (comment.startsWith(QLatin1Char('-'))) {
        return CommentRejected;
    }
    dd->comment = comment;
    return CommentAccepted;
}

ZSambaShareData::ShareStatus ZSambaShareData::setAcl(const QString &acl)
{
    if (!ZSambaSharePrivate::isValidAcl(acl)) {
        return AclRejected;
    }
    dd->acl = acl;
    return AclAccepted;
}

ZSambaShareData::ShareStatus ZSambaShareData::setGuestPermission(const GuestPermission &permission)
{
    // Denying guests needs no look at Samba's settings; permitting them is refused just for the
    // answer "No".
    if (permission == GuestsPermitted && ZSambaSharePrivate::testparmParamValue(QStringLiteral("usershare allow guests")) == QLatin1String("No")) {
        return GuestsForbidden;
    }
    dd->guestPermission = permission != GuestsDenied ? QStringLiteral("y") : QStringLiteral("n");
    return GuestsAccepted;
}

ZSambaShareData::ShareStatus ZSambaShareData::save()
{
    ZSambaShare *shares = ZSambaShare::instance();
    return shares ? shares->d->save(*this) : SambaFailed;
}

ZSambaShareData::ShareStatus ZSambaShareData::remove()
{
    ZSambaShare *shares = ZSambaShare::instance();
    return shares ? shares->d->remove(*this) : SambaFailed;
}
