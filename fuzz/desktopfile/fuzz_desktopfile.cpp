// A desktop-entry file as found in a download folder or on a stick: every
// reader the file items and launchers use, and its actions.

#include "zconfiggroup.h"
#include "zdesktopfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdint>
#include <cstdlib>

namespace
{
// Set once before the first input. Each run truncates and rewrites this one file, so nothing of a
// longer earlier input remains.
QString s_path;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // Static, so that the one application object lasts through all inputs.
    static QCoreApplication app(*argc, *argv);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1String("/vesk-fuzz-desktopfile");
    QDir().mkpath(dir);
    s_path = dir + QLatin1String("/entry.desktop");
    return 0;
}

// No value read here is compared with anything: apart from a failed write, an input fails only by
// crashing, hanging or tripping a sanitizer inside a reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        // The inner scope closes the file, which flushes QFile's buffer; without it the readers,
        // which open the path by name, could find the bytes still missing.
        QFile file(s_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
            std::abort();
        }
    }
    ZDesktopFile desktop(s_path);
    (void)desktop.readType();
    (void)desktop.readIcon();
    (void)desktop.readName();
    (void)desktop.readComment();
    (void)desktop.readGenericName();
    (void)desktop.readPath();
    (void)desktop.readDevice();
    (void)desktop.readUrl();
    (void)desktop.readDocPath();
    (void)desktop.readMimeTypes();
    (void)desktop.hasLinkType();
    (void)desktop.hasApplicationType();
    (void)desktop.hasMimeTypeType();
    (void)desktop.hasDeviceType();
    (void)desktop.noDisplay();
    (void)desktop.tryExec();
    (void)ZDesktopFile::isDesktopFile(s_path);
    (void)ZDesktopFile::isAuthorizedDesktopFile(s_path);
    // The keys come from the input itself, so entries that none of the typed readers above ask for
    // are read as well.
    const ZConfigGroup main = desktop.desktopGroup();
    for (const QString &key : main.keyList()) {
        (void)main.readEntry(key, QString());
    }
    for (const QString &action : desktop.readActions()) {
        // The list of actions and their groups are separate parts of the file, so a listed name
        // may have no group. With "Actions=Open;Print;" and a group for Open alone, Print is
        // passed over.
        if (desktop.hasActionGroup(action)) {
            const ZConfigGroup group = desktop.actionGroup(action);
            (void)group.readEntry("Name", QString());
            (void)group.readEntry("Exec", QString());
            (void)group.readEntry("Icon", QString());
        }
    }
    return 0;
}
