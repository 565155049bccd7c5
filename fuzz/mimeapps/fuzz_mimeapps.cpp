// A "mimeapps.list" as the user's configuration may hold it, read by the
// service registry: the file itself, then the preference order it gives
// for a few types over three installed applications. Each answer names
// installed applications only, each once.

#include "../xdgroot.h"
#include "zapplicationtrader.h"
#include "zserviceregistry_p.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace
{
QString s_root;

// An empty answer passes. The null test comes first because the two tests after it dereference the
// pointer; the last one looks the id up again, which proves that it belongs to an installed
// application.
void checkAnswer(const ZService::List &list)
{
    QSet<QString> seen;
    for (const ZService::Ptr &service : list) {
        if (!service || seen.contains(service->storageId()) || !ZService::serviceByStorageId(service->storageId())) {
            std::abort();
        }
        seen.insert(service->storageId());
    }
}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    s_root = VeskFuzz::makeXdgRoot("mimeapps");
    const QString apps = s_root + QLatin1String("/data/applications/");
    VeskFuzz::writeFile(apps + QLatin1String("a.desktop"), "[Desktop Entry]\nType=Application\nName=A\nExec=a %U\nMimeType=text/plain;\n");
    // The shared MIME database derives text/x-csrc from text/plain, which a.desktop claims, so the
    // two applications are related through their types.
    VeskFuzz::writeFile(apps + QLatin1String("b.desktop"), "[Desktop Entry]\nType=Application\nName=B\nExec=b %f\nMimeType=image/png;text/x-csrc;\n");
    // Lies one folder down, so that the id of a nested desktop file is covered too.
    VeskFuzz::writeFile(apps + QLatin1String("sub/c.desktop"), "[Desktop Entry]\nType=Application\nName=C\nExec=c %u\nMimeType=x-scheme-handler/http;\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = s_root + QLatin1String("/config/mimeapps.list");
    VeskFuzz::writeFile(path, QByteArray(reinterpret_cast<const char *>(data), int(size)));

    // Read directly to check the parsed groups themselves; the queries further down check the
    // answers given by type.
    const ZMimeAppsList list = ZMimeAppsList::read(path);
    QStringList types = {QStringLiteral("text/plain"), QStringLiteral("text/x-csrc"), QStringLiteral("image/png"), QStringLiteral("x-scheme-handler/http")};
    for (const QHash<QString, QStringList> *group : {&list.defaults, &list.added, &list.removed}) {
        for (auto it = group->cbegin(); it != group->cend(); ++it) {
            // A type may stay in a group only with at least one application, and no name may be
            // empty. A line like "text/plain=;" must therefore leave no key behind.
            if (it.value().isEmpty() || it.value().contains(QString())) {
                std::abort();
            }
            // Four fixed types plus at most four from the input keep the number of queries at
            // eight, however long the list is. Later entries are still checked above, just not
            // queried.
            if (types.size() < 8) {
                types.append(it.key());
            }
        }
    }
    // Types taken from the input can be any text, and the answer for them must meet the same
    // rules. qAsConst keeps the loop from detaching the list.
    for (const QString &type : qAsConst(types)) {
        checkAnswer(ZApplicationTrader::queryByMimeType(type));
    }
    return 0;
}
