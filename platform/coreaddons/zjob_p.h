#ifndef ZJOB_P_H
#define ZJOB_P_H

#include "zjob.h"

#include <QPointer>

class QEventLoop;

// Subclasses of ZJob may derive their own record from this one and pass it
// to the protected ZJob(ZJobPrivate &, QObject *) constructor.
class BRIX5COREADDONS_EXPORT ZJobPrivate
{
public:
    ZJobPrivate();
    virtual ~ZJobPrivate();

    ZJob *q_ptr = nullptr;

    QPointer<ZJobUiDelegate> uiDelegate;
    QString errorText;
    int error = ZJob::NoError;
    ZJob::Unit progressUnit = ZJob::Bytes;
    qulonglong processedAmount[ZJob::UnitsCount] = {};
    qulonglong totalAmount[ZJob::UnitsCount] = {};
    unsigned long percentage = 0;
    unsigned long speed = 0;
    QEventLoop *eventLoop = nullptr;
    ZJob::Capabilities capabilities = ZJob::NoCapabilities;
    bool suspended = false;
    bool isFinished = false;
    bool autoDelete = true;
    bool finishedNotificationHidden = false;

    Q_DECLARE_PUBLIC(ZJob)
};

#endif
