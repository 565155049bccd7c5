// A configuration file as anyone who can write it may have left it: read
// every group and key through each reader, then store one entry and drop
// one group. The entry must read back after sync(), and the merged file
// must still be readable.

#include "zconfig.h"
#include "zconfiggroup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
QString s_path;

// Nesting is bounded by the input's size, but a bound keeps a deep input cheap.
void readAll(const ZConfigGroup &group, int depth)
{
    for (const QString &key : group.keyList()) {
        (void)group.readEntry(key, QString());
        (void)group.readPathEntry(key, QString());
        (void)group.readEntry(key, QStringList());
        (void)group.readXdgListEntry(key);
        (void)group.readEntry(key, 0);
        (void)group.isEntryImmutable(key);
    }
    if (depth < 8) {
        for (const QString &name : group.groupList()) {
            readAll(group.group(name), depth + 1);
        }
    }
}

void readAll(const ZConfig &config)
{
    for (const QString &name : config.groupList()) {
        readAll(config.group(name), 0);
    }
    (void)config.entryMap();
}

bool writeFile(const uint8_t *data, size_t size)
{
    QFile file(s_path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(dir);
    s_path = dir + QLatin1String("/fuzzrc");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!writeFile(data, size)) {
        std::abort();
    }
    const QString key = QStringLiteral("Fuzz Key");
    const QString value = QStringLiteral("one, two\\three $HOME [x]");
    bool stored = false;
    {
        ZConfig config(s_path, ZConfig::SimpleConfig);
        readAll(config);
        ZConfigGroup group = config.group(QStringLiteral("Fuzz Group"));
        if (!config.isImmutable() && !group.isImmutable() && !group.isEntryImmutable(key)) {
            group.writeEntry(key, value);
            stored = true;
        }
        const QStringList groups = config.groupList();
        if (!groups.isEmpty() && groups.first() != group.name()) {
            config.deleteGroup(groups.first());
        }
        config.sync();
    }
    ZConfig again(s_path, ZConfig::SimpleConfig);
    readAll(again);
    if (stored && again.group(QStringLiteral("Fuzz Group")).readEntry(key, QString()) != value) {
        std::fprintf(stderr, "config: a stored entry did not read back after sync()\n");
        std::abort();
    }
    return 0;
}
