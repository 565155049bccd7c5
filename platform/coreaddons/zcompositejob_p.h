/*
 * Holds the list of current subjobs, on top of the state kept by ZJobPrivate.
 */
#ifndef ZCOMPOSITEJOB_P_H
#define ZCOMPOSITEJOB_P_H

#include "zcompositejob.h"
#include "zjob_p.h"

class BRIX5COREADDONS_EXPORT ZCompositeJobPrivate : public ZJobPrivate
{
public:
    ZCompositeJobPrivate();
    ~ZCompositeJobPrivate() override;

    QList<ZJob *> subjobs;

    Q_DECLARE_PUBLIC(ZCompositeJob)
};

#endif
