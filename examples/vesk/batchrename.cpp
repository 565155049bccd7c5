// "batch-rename [--start N] PATTERN URL...": the files get the name
// PATTERN, its run of '#' replaced by a number counting from N (1 unless
// given), each keeping its extension.

#include "commands.h"

#include "batchrenamejob.h"

#include <cstdio>

namespace VeskCommands
{
namespace
{
// Strips the option from a copy of the arguments, takes the pattern, and treats whatever remains
// as URLs. With "--start 5 img## a.png b.png", start becomes 5, the pattern is img## and two URLs
// are left.
ZJob *makeBatchRename(const Arguments &arguments)
{
    Arguments rest = arguments;
    int start = 1;
    if (!rest.isEmpty() && rest.first() == "--start") {
        bool ok = false;
        // value(1) gives an empty array when --start stands last, so toInt() fails instead of the
        // list being read past its end.
        start = rest.value(1).toInt(&ok);
        if (!ok || rest.size() < 2) {
            printError(QStringLiteral("--start needs a number"));
            return nullptr;
        }
        rest = rest.mid(2);
    } else if (!rest.isEmpty() && rest.first() == "--") {
        // Lets a pattern spelled --start through as plain text.
        rest.removeFirst();
    }
    if (rest.size() < 2) {
        printError(QStringLiteral("batch-rename needs PATTERN URL..."));
        return nullptr;
    }
    const QString pattern = textOf(rest.takeFirst());
    QList<QUrl> urls;
    for (const QByteArray &argument : qAsConst(rest)) {
        urls.append(urlFromArgument(argument));
    }
    Vesk::BatchRenameJob *job = Vesk::batchRename(urls, pattern, start, QLatin1Char('#'), Vesk::HideProgress);
    // Flushed per file, so the renames already made are shown even if a later one fails.
    QObject::connect(job, &Vesk::BatchRenameJob::fileRenamed, job, [](const QUrl &from, const QUrl &to) {
        std::printf("%s -> %s\n", from.toDisplayString(QUrl::PreferLocalFile).toLocal8Bit().constData(), to.toDisplayString(QUrl::PreferLocalFile).toLocal8Bit().constData());
        std::fflush(stdout);
    });
    return job;
}

const Registrar s_registrar{
    {"batch-rename", "[--start N] PATTERN URL...", "give the files one name, its run of # a number from N (1) on, each keeping its extension", -1, makeBatchRename},
};
}
}
