// The system's NFS exports file: every path it shares is read as a
// folder (ending in "/"); nothing else of a line is taken for a path.

#include "znfsshare_p.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
QString s_path;
// One object, made at start-up and kept for every input, so each read runs on the object the
// previous input already used.
std::unique_ptr<ZNFSSharePrivate> s_share;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1String("/vesk-fuzz-nfsexports");
    QDir().mkpath(dir);
    s_path = dir + QLatin1String("/exports");
    QFile file(s_path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.close();
    // Must come before the constructor: the check below expects exportsFile to hold this path
    // already, and a mismatch ends the run before any input is tried.
    ZNFSSharePrivate::setSystemExportsFileForTesting(s_path);
    s_share = std::make_unique<ZNFSSharePrivate>(nullptr);
    if (s_share->exportsFile != s_path) {
        std::fprintf(stderr, "nfsexports: the exports file was not taken from the test location\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        // The inner scope closes the file, which flushes its buffered bytes, before
        // readExportsFile() opens the same path.
        QFile file(s_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
            std::abort();
        }
    }
    // A false return is a failure whatever the bytes are, malformed ones included.
    if (!s_share->readExportsFile()) {
        std::abort();
    }
    for (const QString &path : std::as_const(s_share->sharedPaths)) {
        // "/srv/data/" and "/" pass, "/srv/data" aborts; with no shared paths the loop has nothing
        // to check.
        if (path.isEmpty() || !path.endsWith(QLatin1Char('/'))) {
            std::fprintf(stderr, "nfsexports: shared path without a closing slash\n");
            std::abort();
        }
    }
    return 0;
}
