/*
 * Holds the data of one menu group, which the snapshot fills before wrapping it in a
 * ZServiceGroup.
 */
#ifndef ZSERVICEGROUP_P_H
#define ZSERVICEGROUP_P_H

#include "zservice.h"
#include "zservicegroup.h"

#include <QSharedData>

class ZServiceGroupPrivate : public QSharedData
{
public:
    QString relativePath;
    QString caption;
    QString icon;
    QString comment;
    bool noDisplay = false;
    ZServiceGroup::List groups;
    ZService::List services;
};

#endif
