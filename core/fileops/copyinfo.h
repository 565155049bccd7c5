#ifndef VESK_COPYINFO_H
#define VESK_COPYINFO_H

#include "global.h"
#include "veskcore_export.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

namespace Vesk
{
/**
 * One item a copy, move or link job is about to create: where it comes
 * from, where it goes and what is known of it. Vesk::CopyJob::aboutToCreate()
 * hands lists of them out before the items are made.
 */
struct VESKCORE_EXPORT CopyInfo {
    /** Where the item comes from. */
    QUrl uSource;
    /** The item's destination URL. */
    QUrl uDest;
    /** The target of a symbolic link when the source is one, else empty. */
    QString linkTarget;
    /** Permission bits of the source, -1 when unknown. */
    int permissions = -1;
    /** Creation time (UTC), invalid when unknown. */
    QDateTime ctime;
    /** Modification time (UTC), invalid when unknown. */
    QDateTime mtime;
    /** Size in bytes; all bits set when unknown. */
    filesize_t size = filesize_t(-1);
};
}

Q_DECLARE_METATYPE(Vesk::CopyInfo)
Q_DECLARE_METATYPE(QList<Vesk::CopyInfo>)

#endif
