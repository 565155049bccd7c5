// An auto-login file of the user's: the home ".netrc" and the own one,
// read by lookups of several kinds. A lookup that answers hands back an
// entry for the machine asked about, the "default" or a "preset".

#include "netrc.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
QString s_homeFile;
QString s_ownFile;

void write(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        std::abort();
    }
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    s_homeFile = QDir::homePath() + QLatin1String("/.netrc");
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config);
    s_ownFile = config + QLatin1String("/vesknetrc");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The same text as both files: the own file's rules and the home
    // file's are one reader.
    write(s_homeFile, data, size);
    write(s_ownFile, data, size);
    Vesk::NetRC *netrc = Vesk::NetRC::self();
    netrc->reload();

    static const char *const urls[] = {"ftp://ftp.example.org/pub", "ftp://anonymous@ftp.example.org/", "https://machine/", "sftp://default/"};
    for (const char *text : urls) {
        const QUrl url(QString::fromLatin1(text));
        for (const bool home : {false, true}) {
            Vesk::NetRC::AutoLogin login;
            if (url.userName().size()) {
                login.login = url.userName();
            }
            const Vesk::NetRC::LookUpMode mode = Vesk::NetRC::MatchExact | Vesk::NetRC::MatchDefault | Vesk::NetRC::MatchPreset;
            if (netrc->lookup(url, login, home, QString(), mode)) {
                if (!url.userName().isEmpty() && login.login != url.userName()) {
                    std::fprintf(stderr, "netrc: an entry for another login was taken\n");
                    std::abort();
                }
            }
        }
    }
    return 0;
}
