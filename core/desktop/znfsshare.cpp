/*
 * Answers whether a folder is exported over NFS from a set of paths read out of the exports file.
 * The private constructor locates and reads the file; the public one then watches it, and a change
 * reads the whole set anew before the signal goes out. Paths are stored with a trailing slash and
 * lookups add one, so both spellings match. A test must replace the system path before instance()
 * first builds the object.
 */
#include "znfsshare.h"
#include "znfsshare_p.h"

#include "veskcoredebug.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zdirwatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace
{
QString s_systemExportsFile = QStringLiteral("/etc/exports");
}

void ZNFSSharePrivate::setSystemExportsFileForTesting(const QString &path)
{
    s_systemExportsFile = path;
}

ZNFSSharePrivate::ZNFSSharePrivate(ZNFSShare *parent)
    : q(parent)
{
    if (findExportsFile()) {
        readExportsFile();
    }
}

// A configured path wins as long as it exists. When neither it nor the system file exists, the
// configured name stays in exportsFile, so callers must go by the result and not by that string.
bool ZNFSSharePrivate::findExportsFile()
{
    ZConfig config(QStringLiteral("znfsshare"));
    ZConfigGroup group = config.group(QStringLiteral("General"));
    exportsFile = group.readPathEntry("exportsFile", QString());
    if (!exportsFile.isEmpty() && QFileInfo::exists(exportsFile)) {
        return true;
    }
    if (QFileInfo::exists(s_systemExportsFile)) {
        exportsFile = s_systemExportsFile;
        group.writePathEntry("exportsFile", exportsFile);
        config.sync();
        return true;
    }
    return false;
}

bool ZNFSSharePrivate::readExportsFile()
{
    QFile file(exportsFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(VESK_CORE_LOG) << "ZNFSShare: Could not open" << exportsFile;
        // The set ends up empty, not as it was: after the file has been deleted no folder may
        // still count as shared.
        sharedPaths.clear();
        return false;
    }

    sharedPaths.clear();
    QTextStream stream(&file);
    QString pending;
    bool continued = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (continued) {
            // The backslash joins the two lines as if they were one:
            // without a blank, a path would run into the host after it.
            pending += QLatin1Char(' ') + line;
        } else {
            pending = line;
        }
        if (pending.endsWith(QLatin1Char('\\'))) {
            pending.chop(1);
            continued = true;
            continue;
        }
        continued = false;

        // Tested after joining, so a comment line ending in a backslash takes the next line with
        // it.
        if (pending.startsWith(QLatin1Char('#')) || pending.isEmpty()) {
            continue;
        }

        QString path;
        if (pending.startsWith(QLatin1Char('"'))) {
            const int closing = pending.indexOf(QLatin1Char('"'), 1);
            if (closing < 0) {
                qCWarning(VESK_CORE_LOG) << "ZNFSShare: Parse error: Missing quotation mark:" << pending;
                continue;
            }
            // For "/srv/my data" in quotes the closing quote is at index 13, and the 12 characters
            // from index 1 are the path. Two quotes with nothing between give an empty path, which
            // is skipped below.
            path = pending.mid(1, closing - 1);
        } else {
            int end = 0;
            while (end < pending.size() && pending.at(end) != QLatin1Char(' ') && pending.at(end) != QLatin1Char('\t')) {
                ++end;
            }
            path = pending.left(end);
        }

        if (!path.isEmpty()) {
            // The root "/" already ends in a slash and stays as it is; "/srv/data" becomes
            // "/srv/data/".
            if (!path.endsWith(QLatin1Char('/'))) {
                path += QLatin1Char('/');
            }
            sharedPaths.insert(path);
        }
    }
    return true;
}

void ZNFSSharePrivate::changed(const QString &path)
{
    // The watcher reports the path cleaned and absolute.
    if (path == exportsFile || path == QDir::cleanPath(QFileInfo(exportsFile).absoluteFilePath())) {
        // Read before the signal is emitted, so that receivers asking isDirectoryShared() see the
        // new set.
        readExportsFile();
    }
    Q_EMIT q->changed();
}

class ZNFSShareSingleton
{
public:
    ZNFSShare self;
};
Q_GLOBAL_STATIC(ZNFSShareSingleton, s_nfsShare)

ZNFSShare *ZNFSShare::instance()
{
    ZNFSShareSingleton *singleton = s_nfsShare();
    return singleton ? &singleton->self : nullptr;
}

ZNFSShare::ZNFSShare()
    : d(new ZNFSSharePrivate(this))
{
    // The existence test is needed besides the empty one, as a configured path may name no file.
    // In that case nothing is watched and the set stays empty.
    if (!d->exportsFile.isEmpty() && QFileInfo::exists(d->exportsFile)) {
        ZDirWatch *watch = ZDirWatch::self();
        watch->addFile(d->exportsFile);
        // A file written anew may first be removed: it is read again when
        // it comes back, and shares nothing while it is gone.
        const auto changed = [this](const QString &path) {
            d->changed(path);
        };
        connect(watch, &ZDirWatch::dirty, this, changed);
        connect(watch, &ZDirWatch::created, this, changed);
        connect(watch, &ZDirWatch::deleted, this, changed);
    }
}

ZNFSShare::~ZNFSShare() = default;

bool ZNFSShare::isDirectoryShared(const QString &path) const
{
    if (path.isEmpty()) {
        return false;
    }
    return d->sharedPaths.contains(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
}

QStringList ZNFSShare::sharedDirectories() const
{
    return d->sharedPaths.values();
}

QString ZNFSShare::exportsPath() const
{
    return d->exportsFile;
}
