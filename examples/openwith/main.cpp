// Shows the open-with dialog for the files named on the command line and
// launches the chosen application on them. Exit status: 0 when the
// application started, 1 when the dialog was cancelled, 2 on a usage or
// launch error.

#include <applicationlauncherjob.h>
#include <zopenwithdialog.h>
#include <zservice.h>

#include <QApplication>
#include <QDir>
#include <QUrl>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vesk-openwith"));

    QList<QUrl> urls;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString &argument : arguments) {
        const QUrl url = QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile);
        if (!url.isValid()) {
            std::fprintf(stderr, "vesk-openwith: not a file or URL: %s\n", qPrintable(argument));
            return 2;
        }
        urls.append(url);
    }
    if (urls.isEmpty()) {
        std::fprintf(stderr, "usage: vesk-openwith FILE...\n");
        return 2;
    }

    ZOpenWithDialog dialog(urls);
    if (dialog.exec() != QDialog::Accepted) {
        return 1;
    }
    ZService::Ptr service = dialog.service();
    if (!service) {
        service = ZService::Ptr(new ZService(QString(), dialog.text(), QString()));
    }

    auto *job = new Vesk::ApplicationLauncherJob(service);
    job->setUrls(urls);
    int status = 0;
    QObject::connect(job, &ZJob::result, &app, [&status, job] {
        if (job->error()) {
            std::fprintf(stderr, "vesk-openwith: %s\n", qPrintable(job->errorString()));
            status = 2;
        }
        QCoreApplication::quit();
    });
    job->start();
    app.exec();
    return status;
}
