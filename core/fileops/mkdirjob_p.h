#ifndef VESK_MKDIRJOB_P_H
#define VESK_MKDIRJOB_P_H

#include "mkdirjob.h"
#include "simplejob_p.h"

#include <QUrl>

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

    void workerRedirection(const QUrl &url) override;

    /** Where the worker said the folder is to be made; empty without a redirection. */
    QUrl m_redirectTo;

    Q_DECLARE_PUBLIC(MkdirJob)
};
}

#endif
