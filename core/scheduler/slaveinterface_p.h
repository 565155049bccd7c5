#ifndef VESK_SLAVEINTERFACE_P_H
#define VESK_SLAVEINTERFACE_P_H

#include "global.h"
#include "metadata.h"
#include "veskcore_export.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>

namespace Vesk
{
class Connection;

class VESKCORE_TESTS_EXPORT SlaveInterfacePrivate
{
public:
    SlaveInterfacePrivate();
    virtual ~SlaveInterfacePrivate();

    /** Milliseconds since the total size of the current transfer arrived. */
    qint64 transferElapsed() const
    {
        return transferClock ? transferClock() : transferTimer.elapsed();
    }

    // Owned: deleted with the record.
    Connection *connection = nullptr;
    QTimer speedTimer;

    // Every "ssl_" pair of incoming metadata that announced a secured
    // connection; shown with certificate questions and re-announced to
    // the next job on the same worker.
    MetaData sslMetaData;
    QString privilegeConfMetaData;

    static constexpr int MaxSpeedSamples = 8;
    filesize_t sampleSizes[MaxSpeedSamples] = {};
    qint64 sampleTimes[MaxSpeedSamples] = {};
    int sampleCount = 0;
    qint64 lastSampleTime = 0;

    filesize_t processed = 0;
    filesize_t offset = 0;
    QElapsedTimer transferTimer;
    // Replaces transferTimer where a test drives the clock.
    std::function<qint64()> transferClock;
    bool slaveCalcsSpeed = false;
    // What the worker sent that broke the protocol and made dispatch()
    // give it up ("an unknown reply (code 25)"); empty when it was lost.
    QString protocolFault;
};
}

#endif
