/*
 * Keeps the service, URLs, flags and startup id of one application launch together with the
 * process ids and the runners that belong to it.
 */
#ifndef VESK_APPLICATIONLAUNCHERJOB_P_H
#define VESK_APPLICATIONLAUNCHERJOB_P_H

#include "applicationlauncherjob.h"
#include "zprocessrunner_p.h"

#include <QPointer>
#include <QVector>

namespace Vesk
{
class ApplicationLauncherJobPrivate
{
public:
    explicit ApplicationLauncherJobPrivate(ApplicationLauncherJob *job, const ZService::Ptr &service);

    void findMimeTypeThenPrompt();
    void promptForApplication();
    void launchRunners();
    void connectRunner(ZProcessRunner *runner);
    void collectPid(qint64 pid);
    void emitUnauthorized();
    void fail(int errorCode, const QString &errorText);
    // The description, the rights and the trust question; then launchRunners().
    void checkAndLaunch();

    ZService::Ptr service;
    QString serviceEntryPath;
    QList<QUrl> urls;
    ApplicationLauncherJob::RunFlags runFlags;
    QString suggestedFileName;
    QString mimeTypeName;
    QByteArray startupId;
    QVector<qint64> pids;
    // Runners delete themselves when their work is done, so an entry can turn null while the job
    // still holds it and must be tested before use.
    QVector<QPointer<ZProcessRunner>> processRunners;
    int numProcessesPending = 0;
    ApplicationLauncherJob *const q;
};
}

#endif
