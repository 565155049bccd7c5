#ifndef ZCONFIGGROUP_P_H
#define ZCONFIGGROUP_P_H

#include "zconfig_p.h"
#include "zsharedconfig.h"

#include <QSharedData>

class ZConfigGroupPrivate : public QSharedData
{
public:
    ZConfig *config = nullptr;
    /** Keeps a shared configuration alive for as long as the group. */
    ZSharedConfig::Ptr shared;
    /** Names from the top down, joined by the group separator. */
    QString fullName;
    bool readOnly = false;

    ZConfigPrivate *data() const
    {
        return config->d.data();
    }
};

#endif
