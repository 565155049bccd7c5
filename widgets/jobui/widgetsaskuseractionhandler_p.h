#ifndef VESK_WIDGETSASKUSERACTIONHANDLER_P_H
#define VESK_WIDGETSASKUSERACTIONHANDLER_P_H

#include "veskwidgets_export.h"

#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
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
