// "open": opens each URL the way the desktop would, in the browser, the
// handler of its scheme or the preferred application of its type, one
// after the other. Executables are never run and nobody is asked: without
// an application a file goes to the platform's opener. The programs run on
// after vesk has ended.

#include "commands.h"

#include "openurljob.h"
#include "veskerror.h"
#include "zcompositejob.h"

#include <QTimer>

namespace VeskCommands
{
namespace
{
class OpenJob : public ZCompositeJob
{
public:
    explicit OpenJob(const QList<QUrl> &urls)
        : m_urls(urls)
    {
    }

    void start() override
    {
        next();
    }

    QString errorString() const override
    {
        return m_errorString;
    }

protected:
    void slotResult(ZJob *job) override
    {
        const int code = job->error();
        // The open job words its own failures in full; a failed type
        // lookup hands on the worker's bare detail (a path, a host).
        const bool worded = code == Vesk::ERR_USER_CANCELED || code == Vesk::ERR_GENERIC || code == Vesk::ERR_MALFORMED_URL || code == Vesk::ERR_ACCESS_DENIED;
        m_errorString = worded ? job->errorText() : Vesk::buildErrorString(code, job->errorText());
        if (code == Vesk::ERR_USER_CANCELED && m_errorString.isEmpty()) {
            m_errorString = QStringLiteral("canceled");
        }
        ZCompositeJob::slotResult(job);
        if (!error()) {
            next();
        }
    }

private:
    void next()
    {
        if (m_urls.isEmpty()) {
            emitResult();
            return;
        }
        auto *job = new Vesk::OpenUrlJob(m_urls.takeFirst());
        addSubjob(job);
        job->start();
    }

    QList<QUrl> m_urls;
    QString m_errorString;
};

ZJob *makeOpen(const Arguments &arguments)
{
    if (arguments.isEmpty()) {
        printError(QStringLiteral("open needs at least one URL"));
        return nullptr;
    }
    QList<QUrl> urls;
    for (const QByteArray &argument : arguments) {
        urls.append(urlFromArgument(argument));
    }
    auto *job = new OpenJob(urls);
    // Open jobs wait for their start(); the client only runs the loop.
    QTimer::singleShot(0, job, [job] {
        job->start();
    });
    return job;
}

const Registrar registrar{
    {"open", "URL...", "open each URL in its preferred application, its scheme's handler or the browser", -1, makeOpen, true},
};
}
}
