// A protocol's description as a ".protocol" file in any data folder.
// (The other form, a worker plug-in's metadata, comes with the plug-in's
// own code and is no more outside input than that code is.)

#include "zprotocolinfo_p.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdint>
#include <cstdlib>

namespace
{
QString s_path;

void touch(const ZProtocolInfoPrivate &info)
{
    (void)info.name.size();
    (void)info.listing.join(QLatin1Char(','));
    (void)info.capabilities.size();
    (void)info.archiveMimetypes.size();
    (void)info.extraFields.size();
    (void)info.has(ZProtocolInfoPrivate::Listing);
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1String("/vesk-fuzz-protocolinfo");
    QDir().mkpath(dir);
    s_path = dir + QLatin1String("/fuzz.protocol");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        QFile file(s_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::abort();
        }
    }
    touch(ZProtocolInfoPrivate(s_path));
    return 0;
}
