// veskexec [--tempfiles] COMMAND [--suggestedfilename NAME] URL...
//
// Starts COMMAND, an Exec line whose service macros are already expanded,
// on the local files URL..., waits for it and, with --tempfiles, deletes
// the files once it has ended: the caller handed them over for that run.
// The options may stand before or after COMMAND, but not after a URL.
//
// With --suggestedfilename the program sees the one temporary file under
// NAME (the name a download came with, say), in a fresh folder that only
// this user can enter; a NAME that would lead elsewhere ("a/b", "..") is
// not used. The exit status is the program's, 127 when it could not run.

#include "desktopexecparser.h"
#include "zservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <memory>

namespace
{
int usage(const QString &why)
{
    QTextStream(stderr) << "veskexec: " << why << "\n"
                        << "usage: veskexec [--tempfiles] COMMAND [--suggestedfilename NAME] URL...\n";
    return 2;
}

void warn(const QString &text)
{
    QTextStream(stderr) << "veskexec: " << text << "\n";
}

// A name for a file in a folder, not a path to somewhere else.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    bool tempFiles = false;
    QString suggestedFileName;
    QString command;
    bool haveCommand = false;
    QList<QUrl> urls;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (urls.isEmpty() && arg == QLatin1String("--tempfiles")) {
            tempFiles = true;
        } else if (urls.isEmpty() && arg == QLatin1String("--suggestedfilename")) {
            if (i + 1 >= args.size()) {
                return usage(QStringLiteral("--suggestedfilename needs a name"));
            }
            suggestedFileName = args.at(++i);
        } else if (urls.isEmpty() && !haveCommand && arg.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("unknown option %1").arg(arg));
        } else if (!haveCommand) {
            command = arg;
            haveCommand = true;
        } else {
            const QUrl url = QUrl::fromUserInput(arg, QDir::currentPath(), QUrl::AssumeLocalFile);
            if (!url.isLocalFile()) {
                return usage(QStringLiteral("%1 is not a local file").arg(arg));
            }
            urls.append(url);
        }
    }
    if (!haveCommand) {
        return usage(QStringLiteral("no command given"));
    }

    // The file is ours to delete: it may as well carry the name it came with.
    std::unique_ptr<QTemporaryDir> privateFolder;
    if (!suggestedFileName.isEmpty()) {
        if (!isPlainFileName(suggestedFileName)) {
            warn(QStringLiteral("not using the suggested name %1: it is no plain file name").arg(suggestedFileName));
        } else if (!tempFiles || urls.size() != 1) {
            warn(QStringLiteral("the suggested name %1 applies to one temporary file only").arg(suggestedFileName));
        } else {
            privateFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1String("/veskexec-XXXXXX"));
            const QString renamed = privateFolder->filePath(suggestedFileName);
            if (privateFolder->isValid() && QFile::rename(urls.first().toLocalFile(), renamed)) {
                urls.first() = QUrl::fromLocalFile(renamed);
            } else {
                warn(QStringLiteral("could not move %1 to %2").arg(urls.first().toLocalFile(), renamed));
            }
        }
    }

    const ZService service(QStringLiteral("veskexec"), command, QString());
    Vesk::DesktopExecParser parser(service, urls);
    const QStringList program = parser.resultingArguments();
    int exitCode = 127;
    if (program.isEmpty()) {
        warn(parser.errorMessage());
    } else {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
        process.start(program.first(), program.mid(1));
        if (!process.waitForStarted(-1)) {
            warn(process.errorString());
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
    // The private folder goes with its QTemporaryDir.
    return exitCode;
}
