// "favicon": fetches a web site's icon into the favicon cache and prints
// the path of its PNG file.

#include "commands.h"

#include "faviconrequestjob.h"
#include "veskerror.h"

#include "zcompositejob.h"

#include <cstdio>

namespace VeskCommands
{
namespace
{
// Runs the request job and turns an answer without icon file (the site's
// icon was no image) into a failure of its own, which the request job
// itself does not report as one.
class FavIconCommandJob : public ZCompositeJob
{
public:
    FavIconCommandJob(const QUrl &url, Vesk::LoadType load)
        : m_url(url)
    {
        addSubjob(new Vesk::FavIconRequestJob(url, load));
    }

    void start() override
    {
    }

    QString errorString() const override
    {
        return m_errorString;
    }

protected:
    void slotResult(ZJob *job) override
    {
        const QString iconFile = static_cast<Vesk::FavIconRequestJob *>(job)->iconFile();
        m_errorString = job->errorString();
        ZCompositeJob::slotResult(job);
        if (error()) {
            return;
        }
        if (iconFile.isEmpty()) {
            m_errorString = QStringLiteral("no icon found for %1").arg(m_url.toDisplayString());
            setError(Vesk::ERR_DOES_NOT_EXIST);
            setErrorText(m_url.toDisplayString());
        } else {
            std::printf("%s\n", qPrintable(iconFile));
            std::fflush(stdout);
        }
        emitResult();
    }

private:
    const QUrl m_url;
    QString m_errorString;
};

ZJob *makeFavIcon(const Arguments &arguments)
{
    const bool reload = !arguments.isEmpty() && arguments.first() == "--reload";
    if (arguments.size() != (reload ? 2 : 1)) {
        std::fprintf(stderr, "usage: vesk favicon [--reload] URL\n");
        return nullptr;
    }
    const QUrl url = urlFromArgument(arguments.last());
    return new FavIconCommandJob(url, reload ? Vesk::Reload : Vesk::NoReload);
}

const Registrar registrar{
    {"favicon", "[--reload] URL", "fetch the site's icon into the favicon cache and print the path of its PNG", -1, makeFavIcon},
};
}
}
