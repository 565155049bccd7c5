/*
 * Takes an application through the rights and trust checks, starts its processes and ends when the
 * expected number of pids has arrived. With no service, start() first finds a type and prompts;
 * the chosen service is stored and start() runs again, this time into checkAndLaunch().
 * launchRunners() sets numProcessesPending and creates the runners, and collectPid() counts it
 * down to the result. Failures go through fail(), and the isFinished() tests keep late signals
 * from producing a second result.
 */
#include "applicationlauncherjob.h"
#include "applicationlauncherjob_p.h"

#include "dbusactivationrunner_p.h"
#include "jobuihandler.h"
#include "mimetypefinderjob.h"
#include "openwithhandlerinterface.h"
#include "untrustedprogramhandlerinterface.h"
#include "veskerror.h"
#include "veskguidebug.h"
#include "zauthorized.h"
#include "zlocalizedstring.h"
#include "zserviceaction.h"

#include <QCoreApplication>
#include <QEventLoop>

using namespace Vesk;

ApplicationLauncherJobPrivate::ApplicationLauncherJobPrivate(ApplicationLauncherJob *job, const ZService::Ptr &service)
    : service(service)
    , q(job)
{
    // The path is taken once, at construction, and is what the trust check looks at. Without a
    // service it stays empty, and an empty path skips that check.
    if (service) {
        serviceEntryPath = service->entryPath();
    }
}

ApplicationLauncherJob::ApplicationLauncherJob(const ZService::Ptr &service, QObject *parent)
    : ZJob(parent)
    , d(new ApplicationLauncherJobPrivate(this, service))
{
}

ApplicationLauncherJob::ApplicationLauncherJob(const ZServiceAction &serviceAction, QObject *parent)
    : ApplicationLauncherJob(serviceAction.service(), parent)
{
    // The delegated constructor has already stored the entry path, so an action passes the same
    // trust check as its service; only the command line differs.
    if (d->service) {
        // Our own copy: the installed service keeps its Exec line.
        d->service.detach();
        d->service->setExec(serviceAction.exec());
    }
}

ApplicationLauncherJob::ApplicationLauncherJob(QObject *parent)
    : ApplicationLauncherJob(ZService::Ptr(), parent)
{
}

ApplicationLauncherJob::~ApplicationLauncherJob() = default;

void ApplicationLauncherJob::setUrls(const QList<QUrl> &urls)
{
    d->urls = urls;
}

void ApplicationLauncherJob::setRunFlags(RunFlags runFlags)
{
    d->runFlags = runFlags;
}

void ApplicationLauncherJob::setSuggestedFileName(const QString &suggestedFileName)
{
    d->suggestedFileName = suggestedFileName;
}

void ApplicationLauncherJob::setStartupId(const QByteArray &startupId)
{
    d->startupId = startupId;
}

void ApplicationLauncherJobPrivate::fail(int errorCode, const QString &errorText)
{
    // One result: what fails after it (a second runner, say) is not heard.
    if (q->isFinished()) {
        return;
    }
    // Code and text must be in place before emitResult(), because listeners read them while the
    // result is being delivered.
    q->setError(errorCode);
    q->setErrorText(errorText);
    q->emitResult();
}

void ApplicationLauncherJobPrivate::emitUnauthorized()
{
    fail(ERR_GENERIC, i18n("You are not authorized to execute this file."));
}

void ApplicationLauncherJob::start()
{
    // Reached twice when the user is prompted: first without a service, then again from the
    // serviceSelected() answer.
    if (!d->service) {
        d->findMimeTypeThenPrompt();
        return;
    }
    d->checkAndLaunch();
}

void ApplicationLauncherJobPrivate::checkAndLaunch()
{
    Q_EMIT q->description(q, i18nc("Launching application", "Launching %1", service->name()), {}, {});

    if (!ZAuthorized::authorize(QStringLiteral("run_desktop_files"))) {
        emitUnauthorized();
        return;
    }

    if (!serviceEntryPath.isEmpty() && !VeskGuiPrivate::isAuthorizedServiceFile(serviceEntryPath)) {
        auto *handler = jobUiHandler<UntrustedProgramHandlerInterface>(q);
        if (!handler) {
            emitUnauthorized();
            return;
        }
        // The handler belongs to the delegate and can outlive this question, so the slot
        // disconnects itself on the first answer. The connection is held through a shared pointer
        // because the lambda is built before connect() has returned it. Connecting must precede
        // showUntrustedProgramWarning(), which may answer at once.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(handler, &UntrustedProgramHandlerInterface::result, q, [this, handler, connection](bool confirmed) {
            QObject::disconnect(*connection);
            if (!confirmed) {
                fail(ERR_USER_CANCELED, QString());
                return;
            }
            // Consent alone is not enough: the desktop file must also be made executable, and if
            // that fails nothing is launched.
            QString errorString;
            if (!handler->makeServiceFileExecutable(serviceEntryPath, errorString)) {
                const QString serviceName = service->name().isEmpty() ? service->genericName() : service->name();
                fail(ERR_GENERIC, i18n("Unable to make the service %1 executable, aborting execution.\n%2.", serviceName, errorString));
                return;
            }
            launchRunners();
        });
        handler->showUntrustedProgramWarning(q, service->name());
        return;
    }

    launchRunners();
}

void ApplicationLauncherJobPrivate::findMimeTypeThenPrompt()
{
    // With no URL or several there is no single type to look up, so the prompt gets an empty type
    // name.
    if (urls.size() != 1) {
        promptForApplication();
        return;
    }
    auto *finder = new MimeTypeFinderJob(urls.first(), q);
    finder->setFollowRedirections(true);
    finder->setSuggestedFileName(suggestedFileName);
    QObject::connect(finder, &ZJob::result, q, [this, finder]() {
        // Without a type the question is asked all the same.
        if (!finder->error()) {
            mimeTypeName = finder->mimeType();
        }
        promptForApplication();
    });
    finder->start();
}

void ApplicationLauncherJobPrivate::promptForApplication()
{
    if (!ZAuthorized::authorizeAction(QStringLiteral("openwith"))) {
        fail(ERR_GENERIC, i18n("You are not authorized to select an application to open this file."));
        return;
    }

    auto *handler = jobUiHandler<OpenWithHandlerInterface>(q);
    if (!handler) {
        fail(ERR_GENERIC, i18n("Internal error: could not prompt the user for which application to start"));
        return;
    }

    // The first answer counts; a handler that answers twice is not heard again.
    auto connections = std::make_shared<QVector<QMetaObject::Connection>>();
    // The three lambdas share one vector through the pointer, so each copy of done() also sees
    // connections appended after it was made. Whichever answer comes first removes them all.
    auto done = [connections]() {
        for (const QMetaObject::Connection &connection : qAsConst(*connections)) {
            QObject::disconnect(connection);
        }
    };
    connections->append(QObject::connect(handler, &OpenWithHandlerInterface::canceled, q, [this, done]() {
        done();
        fail(ERR_USER_CANCELED, QString());
    }));
    connections->append(QObject::connect(handler, &OpenWithHandlerInterface::serviceSelected, q, [this, done](const ZService::Ptr &chosen) {
        done();
        // A null service is treated like a refusal; passing it on to start() would open the prompt
        // again.
        if (!chosen) {
            fail(ERR_USER_CANCELED, QString());
            return;
        }
        // serviceEntryPath stays as it was: the user chose this service,
        // so its desktop file needs no trust question.
        service = chosen;
        // Going back through start() means the "run_desktop_files" right is still checked for the
        // chosen service.
        q->start();
    }));
    // The handler did the work itself, so the job succeeds without any process and pids() stays
    // empty.
    connections->append(QObject::connect(handler, &OpenWithHandlerInterface::handled, q, [this, done]() {
        done();
        if (!q->isFinished()) {
            q->emitResult();
        }
    }));
    handler->promptUserForApplication(q, urls, mimeTypeName);
}

void ApplicationLauncherJobPrivate::connectRunner(ZProcessRunner *runner)
{
    // Runners are held as guarded pointers: one that deletes itself becomes null in the list,
    // which waitForStarted() tests for.
    processRunners.append(runner);
    QObject::connect(runner, &ZProcessRunner::processStarted, q, [this](qint64 pid) {
        collectPid(pid);
    });
    // Every runner's failure ends the job, not only the first one's: a
    // lost one would leave the job waiting for a pid for ever.
    QObject::connect(runner, &ZProcessRunner::error, q, [this](const QString &errorText) {
        fail(ERR_GENERIC, errorText);
    });
}

void ApplicationLauncherJobPrivate::launchRunners()
{
    // No URL at all still means one process, started with an empty list.
    if (urls.size() < 2) {
        numProcessesPending = 1;
    } else if (DBusActivationRunner::activationPossible(service, runFlags, suggestedFileName) || service->allowMultipleFiles()) {
        numProcessesPending = 1;
    } else {
        // For three URLs a, b and c the count becomes 3; the loop starts b and c without a startup
        // id, then urls shrinks to a, which the common call below starts with the id. The count
        // must be set before runners are connected, since collectPid() decrements it.
        numProcessesPending = urls.size();
        for (int i = 1; i < urls.size(); ++i) {
            connectRunner(ZProcessRunner::fromApplication(service, serviceEntryPath, {urls.at(i)}, runFlags, suggestedFileName, QByteArray()));
        }
        urls = {urls.first()};
    }
    // Only the first process gets the startup id.
    connectRunner(ZProcessRunner::fromApplication(service, serviceEntryPath, urls, runFlags, suggestedFileName, startupId));
}

void ApplicationLauncherJobPrivate::collectPid(qint64 pid)
{
    if (q->isFinished()) {
        return;
    }
    // Pids are kept in order of arrival, which need not be the order of the URLs. With three
    // processes the count goes 2, 1, 0, and the last one ends the job.
    pids.append(pid);
    if (--numProcessesPending == 0) {
        q->emitResult();
    }
}

bool ApplicationLauncherJob::waitForStarted()
{
    if (error() != NoError) {
        return false;
    }
    if (d->processRunners.isEmpty()) {
        // Still asking the user or finding the type: wait for the result,
        // without letting the job delete itself under us.
        if (isFinished()) {
            return error() == NoError;
        }
        // The result would otherwise schedule the job's deletion while this function still uses
        // it. Auto-deletion is switched off for the wait, and deleteLater() makes up for it
        // afterwards.
        const bool wasAutoDelete = isAutoDelete();
        setAutoDelete(false);
        QEventLoop loop;
        connect(this, &ZJob::result, &loop, [&loop, this]() {
            // The job's error code travels out as the loop's return value.
            loop.exit(error());
        });
        const int errorCode = loop.exec();
        if (wasAutoDelete) {
            deleteLater();
        }
        return errorCode == NoError;
    }

    bool ok = true;
    // Works on a copy, so the list being walked cannot change if the job's own list does during
    // the wait.
    const QVector<QPointer<ZProcessRunner>> runners = d->processRunners;
    for (const QPointer<ZProcessRunner> &runner : runners) {
        if (runner) {
            // The call stands before "&& ok" so that it is made for every remaining runner, even
            // after one has failed.
            ok = runner->waitUntilStarted(30000) && ok;
        }
    }
    for (const QPointer<ZProcessRunner> &runner : runners) {
        if (runner) {
            // Delivers events already queued for the runner, giving its signals a chance to update
            // this job before error() is read below.
            QCoreApplication::sendPostedEvents(runner);
        }
    }
    // A runner that is gone after an error did not start its program.
    return ok && error() == NoError;
}

qint64 ApplicationLauncherJob::pid() const
{
    // The first pid to arrive, which with several processes may belong to a URL other than the
    // first.
    return d->pids.isEmpty() ? 0 : d->pids.first();
}

QVector<qint64> ApplicationLauncherJob::pids() const
{
    return d->pids;
}
