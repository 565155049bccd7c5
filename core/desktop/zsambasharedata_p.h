#ifndef ZSAMBASHAREDATA_P_H
#define ZSAMBASHAREDATA_P_H

#include <QSharedData>
#include <QString>

class ZSambaShareDataPrivate : public QSharedData
{
public:
    QString name;
    QString path;
    QString comment;
    QString acl;
    /** "y", "n", or empty for a new share. */
    QString guestPermission;
};

#endif
