#ifndef VESK_FAVICONREQUESTJOB_P_H
#define VESK_FAVICONREQUESTJOB_P_H

#include "transferjob.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QIODevice;

namespace Vesk
{
class FavIconRequestJob;

class FavIconRequestJobPrivate
{
public:
    /** Bytes collected before a download is aborted (a chunk more may come). */
    static constexpr int MaxIconBytes = 65536;
    /** The largest image, in either direction, that is decoded at all. */
    static constexpr int MaxImageSide = 1024;
    /** Days an icon file stays fresh. */
    static constexpr int FreshDays = 7;

    FavIconRequestJobPrivate(FavIconRequestJob *job, const QUrl &hostUrl, LoadType reload)
        : q(job)
        , hostUrl(hostUrl)
        , reload(reload)
    {
    }

    void slotData(Vesk::Job *job, const QByteArray &data);

    /**
     * Writes the icon in @p device as a 16×16 PNG to @p path. False when
     * it cannot: @p notAnImage then tells whether the data was no image it
     * reads (else the file could not be written).
     */
    static bool convertIcon(QIODevice *device, const QString &path, bool *notAnImage);

    FavIconRequestJob *const q;
    QUrl hostUrl;
    QUrl iconUrl;
    QString iconFile;
    QByteArray iconData;
    LoadType reload;
};
}

#endif
