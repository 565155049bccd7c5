// Stats and lists one folder through the public API, as an application
// built against an installed Vesk does. Prints the folder's type and the
// names in it, sorted, one per line; exits non-zero on a job's error.
#include <listjob.h>
#include <statjob.h>
#include <udsentry.h>

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));

    Vesk::StatJob *stat = Vesk::stat(url, Vesk::HideProgress);
    if (!stat->exec()) {
        std::fprintf(stderr, "stat: %s\n", qPrintable(stat->errorString()));
        return 1;
    }
    std::printf("dir %d\n", stat->statResult().isDir());

    QStringList names;
    Vesk::ListJob *list = Vesk::listDir(url, Vesk::HideProgress);
    QObject::connect(list, &Vesk::ListJob::entries, [&names](Vesk::Job *, const Vesk::UDSEntryList &entries) {
        for (const Vesk::UDSEntry &entry : entries) {
            const QString name = entry.stringValue(Vesk::UDSEntry::UDS_NAME);
            if (name != QLatin1String(".") && name != QLatin1String("..")) {
                names.append(name);
            }
        }
    });
    if (!list->exec()) {
        std::fprintf(stderr, "list: %s\n", qPrintable(list->errorString()));
        return 1;
    }
    std::sort(names.begin(), names.end());
    for (const QString &name : qAsConst(names)) {
        std::printf("%s\n", qPrintable(name));
    }
    return 0;
}
