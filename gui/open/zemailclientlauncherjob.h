#ifndef ZEMAILCLIENTLAUNCHERJOB_H
#define ZEMAILCLIENTLAUNCHERJOB_H

#include "veskgui_export.h"
#include "zjob.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class ZEMailClientLauncherJobPrivate;

/**
 * Opens a new message in the user's mail client (the preferred application
 * of "x-scheme-handler/mailto"), filled in with recipients, subject, body
 * and attachments.
 *
 * Most clients get the message as one "mailto" URL (mailToUrl()). A client
 * whose desktop file is named after thunderbird or dovecot gets a
 * "-compose" command line (thunderbirdArguments()) instead, unless a value
 * holds a single quote: that form cannot carry one, so such a message goes
 * as a URL too.
 *
 * Errors: ERR_GENERIC "No mail client found", reported after start() has
 * returned, or the error of the client's start. The job deletes itself
 * after its result.
 */
class VESKGUI_EXPORT ZEMailClientLauncherJob : public ZJob
{
    Q_OBJECT

public:
    explicit ZEMailClientLauncherJob(QObject *parent = nullptr);
    ~ZEMailClientLauncherJob() override;

    void setTo(const QStringList &to);
    void setCc(const QStringList &cc);
    void setBcc(const QStringList &bcc);
    void setSubject(const QString &subject);
    void setBody(const QString &body);
    void setAttachments(const QList<QUrl> &urls);
    /** The startup id or activation token of the client. */
    void setStartupId(const QByteArray &startupId);

    void start() override;

    /**
     * The message as a "mailto" URL: the first recipient as its path, the
     * others and cc, bcc, attach, subject and body as query items, in that
     * order. Empty when nothing is set.
     */
    QUrl mailToUrl() const;
    /**
     * "-compose" and, when anything is set, one argument
     * "to='...',cc='...',bcc='...',attachment='...',subject='...',body='...'"
     * holding the fields that are set, lists joined with ",".
     */
    QStringList thunderbirdArguments() const;

private:
    std::unique_ptr<ZEMailClientLauncherJobPrivate> const d;
};

#endif
