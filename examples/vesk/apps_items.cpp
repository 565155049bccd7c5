// "vesk apps --type MIMETYPE" and "vesk apps FILE...": the applications for
// a MIME type in the user's order of preference, or those that open every
// one of the files, ranked as the "Open With" entries of a context menu
// rank them. One a line: storage id, a tab, the name.

#include "commands.h"

#include <zapplicationtrader.h>
#include <zfileitem.h>
#include <zfileitemactions.h>
#include <zfileitemlist.h>
#include <zjob.h>

#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace VeskCommands
{
namespace
{
class ApplicationListJob : public ZJob
{
public:
    // Either a MIME type or files.
    ApplicationListJob(const QString &mimeType, const QList<QUrl> &files)
        : m_mimeType(mimeType)
        , m_files(files)
    {
        QTimer::singleShot(0, this, [this] {
            run();
        });
    }

    void start() override
    {
    }

private:
    void run()
    {
        ZService::List services;
        if (!m_mimeType.isEmpty()) {
            services = ZApplicationTrader::queryByMimeType(m_mimeType);
        } else {
            QStringList mimeTypes;
            for (const QUrl &url : qAsConst(m_files)) {
                const QString mimeType = ZFileItem(url).mimetype();
                if (!mimeTypes.contains(mimeType)) {
                    mimeTypes.append(mimeType);
                }
            }
            services = ZFileItemActions::associatedApplications(mimeTypes);
        }
        for (const ZService::Ptr &service : qAsConst(services)) {
            std::printf("%s\t%s\n", service->storageId().toUtf8().constData(), service->name().toUtf8().constData());
        }
        if (std::fflush(stdout) != 0) {
            setError(UserDefinedError);
            setErrorText(QStringLiteral("cannot write to standard output"));
        }
        emitResult();
    }

    const QString m_mimeType;
    const QList<QUrl> m_files;
};

ZJob *makeApplicationList(const Arguments &arguments)
{
    if (arguments.isEmpty() || (arguments.first() == "--type" && (arguments.size() != 2 || arguments.at(1).isEmpty()))) {
        printError(QStringLiteral("apps needs --type MIMETYPE, or files"));
        return nullptr;
    }
    if (arguments.first() == "--type") {
        return new ApplicationListJob(textOf(arguments.at(1)), {});
    }
    QList<QUrl> files;
    for (const QByteArray &argument : arguments) {
        const QUrl url = urlFromArgument(argument);
        // A missing file would be typed by its name alone.
        if (!url.isValid() || url.isEmpty() || (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))) {
            printError(QStringLiteral("no such file: %1").arg(textOf(argument)));
            return nullptr;
        }
        files.append(url);
    }
    return new ApplicationListJob(QString(), files);
}

const Registrar registrar{
    {"apps",
     "--type MIMETYPE | FILE...",
     "print the applications for a MIME type, preferred first, or those that open all the files, as \"Open With\" ranks them",
     -1,
     makeApplicationList},
};
}
}
