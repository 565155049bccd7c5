#ifndef ZPROTOCOLINFO_H
#define ZPROTOCOLINFO_H

#include "veskcore_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QUrl;

/**
 * What the installed workers say about the protocols they serve.
 *
 * Each protocol is described by the metadata of the worker plug-in that
 * implements it, under "Oprel-Vesk-Protocols", or for older workers by a
 * ".protocol" file in a "zservices5" data folder. The descriptions are read
 * once per process and shared by all threads.
 *
 * Every query answers for any protocol name: an unknown protocol gives the
 * documented default. Capability questions about a URL, which may be served
 * by another protocol's worker, belong to ZProtocolManager.
 */
class VESKCORE_EXPORT ZProtocolInfo
{
public:
    /** Kind of data a protocol takes in or gives out. */
    enum Type {
        TypeStream = 0, ///< "stream": a stream of bytes
        TypeFilesystem = 1, ///< "filesystem": files and folders
        TypeNone = 2, ///< anything else
    };

    /** Which name the copy of an item takes. */
    enum CopyNameSource {
        SourceName = 0, ///< "Name": the entry's name
        SourceUrl = 1, ///< "FromURL": the last part of the URL (the default)
        SourceDisplayName = 2, ///< "DisplayName": the entry's display name
    };

    /** An additional column that a protocol's entries carry. */
    struct ExtraField {
        ExtraField() = default;
        ExtraField(const QString &name, QVariant::Type type)
            : name(name)
            , type(type)
        {
        }
        QString name;
        QVariant::Type type = QVariant::Invalid;
    };
    typedef QList<ExtraField> ExtraFieldList;

    /** The names of all described protocols, in no particular order. */
    static QStringList protocols();

    static bool isKnownProtocol(const QString &protocol);
    /** By the URL's scheme. */
    static bool isKnownProtocol(const QUrl &url);

    /** Whether the protocol works on data that another protocol delivers. */
    static bool isFilterProtocol(const QString &protocol);
    static bool isFilterProtocol(const QUrl &url);

    /** Whether the protocol hands its URLs to an outside helper program. */
    static bool isHelperProtocol(const QString &protocol);
    static bool isHelperProtocol(const QUrl &url);

    /** Path of the worker plug-in that serves the protocol. */
    static QString exec(const QString &protocol);

    /** The extra columns of the URL scheme's entries. */
    static ExtraFieldList extraFields(const QUrl &url);

    /**
     * The protocol's icon name. For an unknown protocol, the icon of the
     * application preferred for "x-scheme-handler/<protocol>", if any.
     */
    static QString icon(const QString &protocol);

    /** File name of the protocol's worker settings, "vesk_<config>rc"; empty when unknown. */
    static QString config(const QString &protocol);

    /** Most workers of the protocol at once (1 when unknown). */
    static int maxWorkers(const QString &protocol);
    static int maxSlaves(const QString &protocol);

    /** Most workers of the protocol per host; 0 leaves it to the scheduler. */
    static int maxWorkersPerHost(const QString &protocol);
    static int maxSlavesPerHost(const QString &protocol);

    /** Whether a MIME type may be guessed from a file name's extension (true when unknown). */
    static bool determineMimetypeFromExtension(const QString &protocol);

    static QString defaultMimetype(const QString &protocol);
    static QString docPath(const QString &protocol);

    /** The protocol's class, such as ":local" or ":internet"; always begins with ':' when known. */
    static QString protocolClass(const QString &protocol);

    /**
     * Whether previews of the protocol's files are shown: the application's
     * "PreviewSettings" choice for the protocol, defaulting to what the
     * protocol declares.
     */
    static bool showFilePreview(const QString &protocol);

    static QStringList capabilities(const QString &protocol);
    /** MIME types of archives that the protocol opens. */
    static QStringList archiveMimetypes(const QString &protocol);
    /** Operations whose change notifications the worker emits itself. */
    static QStringList slaveHandlesNotify(const QString &protocol);
    /** The protocol through whose proxy this one is reached, if any. */
    static QString proxiedBy(const QString &protocol);

private:
    ZProtocolInfo() = delete;
};

Q_DECLARE_TYPEINFO(ZProtocolInfo::ExtraField, Q_MOVABLE_TYPE);

#endif
