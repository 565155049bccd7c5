#ifndef VESK_MKDIRJOB_P_H
#define VESK_MKDIRJOB_P_H

#include "mkdirjob.h"
#include "simplejob_p.h"

namespace Vesk
{
class MkdirJobPrivate : public SimpleJobPrivate
{
public:
    MkdirJobPrivate(const QUrl &url, int command, const QByteArray &packedArgs)
        : SimpleJobPrivate(url, command, packedArgs)
    {
    }

    static MkdirJob *newJob(const QUrl &url, int command, const QByteArray &packedArgs);

    Q_DECLARE_PUBLIC(MkdirJob)
};
}

#endif
