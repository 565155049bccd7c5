// "launch": starts an application on URLs and prints the process id of
// each program it started, one a line. The programs run on after vesk has
// ended.

#include "commands.h"

#include "applicationlauncherjob.h"
#include "zservice.h"

#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace VeskCommands
{
namespace
{
// A desktop file by path, else an installed application by storage id
// ("org.example.Editor.desktop") or desktop entry name.
ZService::Ptr applicationFromArgument(const QByteArray &argument)
{
    const QString text = textOf(argument);
    const QFileInfo file(QFile::decodeName(argument));
    if (file.isFile()) {
        return ZService::Ptr(new ZService(file.absoluteFilePath()));
    }
    return ZService::serviceByStorageId(text);
}

ZJob *makeLaunch(const Arguments &arguments)
{
    if (arguments.isEmpty()) {
        printError(QStringLiteral("launch needs an application: a desktop file or a storage id"));
        return nullptr;
    }
    const ZService::Ptr service = applicationFromArgument(arguments.first());
    if (!service) {
        printError(QStringLiteral("unknown application '%1'").arg(textOf(arguments.first())));
        return nullptr;
    }
    QList<QUrl> urls;
    for (int i = 1; i < arguments.size(); ++i) {
        urls.append(urlFromArgument(arguments.at(i)));
    }

    auto *job = new Vesk::ApplicationLauncherJob(service);
    job->setUrls(urls);
    QObject::connect(job, &ZJob::result, [job] {
        if (job->error()) {
            return;
        }
        const QVector<qint64> pids = job->pids();
        for (const qint64 pid : pids) {
            std::printf("%lld\n", static_cast<long long>(pid));
        }
        std::fflush(stdout);
    });
    // Launcher jobs wait for their start(); the client only runs the loop.
    QTimer::singleShot(0, job, [job] {
        job->start();
    });
    return job;
}

const Registrar registrar{
    {"launch", "APP [URL...]", "start an application (a desktop file or storage id) on the URLs and print each process id", -1, makeLaunch},
};
}
}
