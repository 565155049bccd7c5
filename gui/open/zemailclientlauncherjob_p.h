#ifndef ZEMAILCLIENTLAUNCHERJOB_P_H
#define ZEMAILCLIENTLAUNCHERJOB_P_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class ZEMailClientLauncherJobPrivate
{
public:
    // Whether every value can stand between the single quotes of the
    // "-compose" argument, which has no way to escape one.
    bool fitsComposeArgument() const;

    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    QList<QUrl> attachments;
    QByteArray startupId;
};

#endif
