#ifndef ZFILEITEM_P_H
#define ZFILEITEM_P_H

#include "udsentry.h"

#include <QMimeType>
#include <QSharedData>
#include <QString>
#include <QUrl>

class ZFileItemPrivate : public QSharedData
{
public:
    static constexpr ushort unknown = 0xFFFF;

    enum HiddenState : uint { HiddenByName = 0, Hidden = 1, Shown = 2 };
    enum SlowState : uint { SlowUnknown = 0, Fast = 1, Slow = 2 };

    ZFileItemPrivate(const Vesk::UDSEntry &entry, const QUrl &url, bool delayedMimeTypes, ushort mode, ushort permissions);

    /** Takes name, text, type, flags and the URL from the entry. */
    void readUDSEntry(bool urlIsDirectory);
    /** The lazy stat of a local file; runs once unless refresh() asks again. */
    void init() const;
    void ensureInit() const
    {
        if (!initDone) {
            init();
        }
    }

    QString localPath() const;
    Vesk::filesize_t size() const;
    bool isDir() const;
    QString user() const;
    QString group() const;
    bool isReadable() const;
    bool isWritable() const;
    bool isSlow() const;

    /** The type of the URL: from its name only when the contents may not be read. */
    QMimeType findMimeType(const QUrl &url) const;
    QMimeType currentMimeType() const;
    QMimeType determineMimeType() const;
    bool isDesktopFile(const QMimeType &type) const;
    QString iconName() const;

    // Everything below is also written by const queries of shared items.
    mutable Vesk::UDSEntry entry;
    QUrl url;
    QString name;
    QString text;
    mutable QString iconNameCache;
    mutable QString lowerCaseName;
    mutable QMimeType mimeType;
    mutable ushort fileMode;
    mutable ushort permissions;
    mutable bool isLink : 1;
    bool isLocalUrl : 1;
    mutable bool mimeTypeKnown : 1;
    mutable bool delayedMimeTypes : 1;
    mutable bool iconNameCached : 1;
    uint hiddenState : 3;
    mutable uint slowState : 3;
    bool skipMimeTypeFromContent : 1;
    mutable bool initDone : 1;
    QString guessedMimeType;
    mutable QString permissionsString;
};

#endif
