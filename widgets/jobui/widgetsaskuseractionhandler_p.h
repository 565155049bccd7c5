#ifndef VESK_WIDGETSASKUSERACTIONHANDLER_P_H
#define VESK_WIDGETSASKUSERACTIONHANDLER_P_H

#include "veskwidgets_export.h"

#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QWidget>

namespace Vesk
{
class MetaData;
class WidgetsAskUserActionHandler;

/**
 * What a worker reports of an SSL connection in its metadata, read once
 * in the asking thread so that only plain values cross to the GUI thread.
 */
struct VESKWIDGETS_TESTS_EXPORT SslConnectionDetails {
    /** The certificates of "ssl_peer_chain", up to the first that does not decode. */
    QList<QSslCertificate> chain;
    /** False when a part of the chain is not a certificate; an empty chain decodes. */
    bool chainDecoded = true;
    QString peerIp;
    QString protocol;
    QString cipher;
    /** Bit counts; anything but a decimal count reads as 0. */
    int usedBits = 0;
    int bits = 0;
    QList<QList<QSslError::SslError>> certificateErrors;

    static SslConnectionDetails fromMetaData(const Vesk::MetaData &metaData);
};

/**
 * What a delete question shows of @p url: the local path, or the name of
 * a trash entry without its "/<id>-" prefix. Whether an entry with an
 * empty id ("/-x") loses its "/-" too is @p emptyId.
 */
enum class EmptyTrashId { Kept, Stripped };
QString deletionDisplayName(const QUrl &url, EmptyTrashId emptyId);

class WidgetsAskUserActionHandlerPrivate
{
public:
    explicit WidgetsAskUserActionHandlerPrivate(WidgetsAskUserActionHandler *qq)
        : q(qq)
    {
    }

    WidgetsAskUserActionHandler *const q;
    // Guarded: an application may delete its window before the handler.
    QPointer<QWidget> window;
};
}

#endif
