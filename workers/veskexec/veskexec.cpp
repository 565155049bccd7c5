// veskexec [--tempfiles] [--suggestedfilename NAME] COMMAND URL...
//
// Starts COMMAND, an Exec line whose service macros are already expanded,
// on the local files URL..., waits for it and, with --tempfiles, deletes
// the files once it has ended: the caller handed them over for that run.

#include "desktopexecparser.h"
#include "zservice.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QUrl>

namespace
{
int usage(const QString &why)
{
    QTextStream(stderr) << "veskexec: " << why << "\n"
                        << "usage: veskexec [--tempfiles] [--suggestedfilename NAME] COMMAND URL...\n";
    return 2;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    bool tempFiles = false;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--tempfiles")) {
            tempFiles = true;
        } else if (option == QLatin1String("--suggestedfilename")) {
            // Names a download; local files keep their own names.
            if (args.isEmpty()) {
                return usage(QStringLiteral("--suggestedfilename needs a name"));
            }
            args.removeFirst();
        } else {
            return usage(QStringLiteral("unknown option %1").arg(option));
        }
    }
    if (args.isEmpty()) {
        return usage(QStringLiteral("no command given"));
    }
    const QString command = args.takeFirst();

    QList<QUrl> urls;
    for (const QString &arg : qAsConst(args)) {
        const QUrl url = QUrl::fromUserInput(arg, QString(), QUrl::AssumeLocalFile);
        if (!url.isLocalFile()) {
            return usage(QStringLiteral("%1 is not a local file").arg(arg));
        }
        urls.append(url);
    }

    const ZService service(QStringLiteral("veskexec"), command, QString());
    Vesk::DesktopExecParser parser(service, urls);
    const QStringList program = parser.resultingArguments();
    int exitCode = 127;
    if (program.isEmpty()) {
        QTextStream(stderr) << "veskexec: " << parser.errorMessage() << "\n";
    } else {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
        process.start(program.first(), program.mid(1));
        if (!process.waitForStarted(-1)) {
            QTextStream(stderr) << "veskexec: " << process.errorString() << "\n";
        } else {
            process.waitForFinished(-1);
            exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128;
        }
    }

    if (tempFiles) {
        for (const QUrl &url : qAsConst(urls)) {
            QFile::remove(url.toLocalFile());
        }
    }
    return exitCode;
}
