#ifndef VTSLAVEWORKER_H
#define VTSLAVEWORKER_H

#include "slavebase.h"

#include <QByteArray>

// A small worker for the worker-handle suites, built on SlaveBase.
//
// stat(url) answers one entry whose name is the URL's path, whose size is
// the process id of the worker and whose comment says whether it runs on
// the process's main thread ("main") or another one ("thread").
// get(url) by path:
//   /hang   asks for data and waits for it (ends when the link does);
//   /spin   works until the worker is told to stop;
//   other   sends the path as data and finishes.
class VtSlaveWorker : public Vesk::SlaveBase
{
public:
    VtSlaveWorker(const QByteArray &pool, const QByteArray &app);

    void stat(const QUrl &url) override;
    void get(const QUrl &url) override;
};

#endif
