#ifndef ZPROTOCOLINFO_P_H
#define ZPROTOCOLINFO_P_H

#include "veskcore_export.h"
#include "zprotocolinfo.h"

#include <QString>
#include <QStringList>

class QJsonObject;

/**
 * One protocol's description. Records are built by ZProtocolInfoFactory
 * and never change afterwards, so a reader may keep one across a refill of
 * the factory's cache.
 */
class VESKCORE_TESTS_EXPORT ZProtocolInfoPrivate
{
public:
    enum Flag : quint32 {
        Source = 1u << 0,
        Helper = 1u << 1,
        Listing = 1u << 2,
        Reading = 1u << 3,
        Writing = 1u << 4,
        MakeDir = 1u << 5,
        Deleting = 1u << 6,
        Linking = 1u << 7,
        Moving = 1u << 8,
        Opening = 1u << 9,
        Truncating = 1u << 10,
        DetermineMimetypeFromExtension = 1u << 11,
        CopyFromFile = 1u << 12,
        CopyToFile = 1u << 13,
        ShowPreviews = 1u << 14,
        RenameFromFile = 1u << 15,
        RenameToFile = 1u << 16,
        DeleteRecursive = 1u << 17,
        Permissions = 1u << 18,
    };

    /** A record from the "Oprel-Vesk-Protocols" entry @p json of a worker plug-in. */
    ZProtocolInfoPrivate(const QString &name, const QString &exec, const QJsonObject &json);
    /** A record from the ".protocol" file at @p path (all defaults when it cannot be read). */
    explicit ZProtocolInfoPrivate(const QString &path);

    bool has(Flag flag) const
    {
        return flags & flag;
    }

    QString name;
    QString exec;
    ZProtocolInfo::Type inputType = ZProtocolInfo::TypeNone;
    ZProtocolInfo::Type outputType = ZProtocolInfo::TypeNone;
    QStringList listing;
    quint32 flags = 0;
    QString defaultMimetype;
    QString icon;
    QString config;
    int maxWorkers = 1;
    QString docPath;
    QString protocolClass;
    QStringList archiveMimetypes;
    ZProtocolInfo::ExtraFieldList extraFields;
    ZProtocolInfo::CopyNameSource fileNameUsedForCopying = ZProtocolInfo::SourceUrl;
    QStringList capabilities;
    QStringList slaveHandlesNotify;
    QString proxiedBy;
    int maxWorkersPerHost = 0;
};

#endif
