#include "zprotocolinfofactory_p.h"

#include "veskcoredebug.h"
#include "zlibexec.h"
#include "zpluginmetadata.h"
#include "zprotocolinfo_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QMutexLocker>
#include <QStandardPaths>

Q_GLOBAL_STATIC(ZProtocolInfoFactory, s_protocolInfoFactory)

ZProtocolInfoFactory *ZProtocolInfoFactory::self()
{
    return s_protocolInfoFactory();
}

ZProtocolInfoFactory::ZProtocolInfoFactory() = default;
ZProtocolInfoFactory::~ZProtocolInfoFactory() = default;

ZProtocolInfoFactory::Record ZProtocolInfoFactory::findProtocol(const QString &protocol)
{
    QMutexLocker locker(&m_mutex);
    // The first lookup reads the sources only up to the one that describes
    // the protocol: a process that uses one worker reads one plug-in.
    const bool readingFromStart = !m_readingStarted;
    if (readingFromStart) {
        startReading();
    }
    for (;;) {
        const auto it = m_cache.constFind(protocol);
        if (it != m_cache.constEnd()) {
            return it.value();
        }
        if (!readingFromStart || !readNextSource()) {
            break;
        }
    }
    if (readingFromStart) {
        // This lookup read every source.
        return Record();
    }
    // The worker may have been installed after the sources were read.
    qCDebug(VESK_CORE_LOG) << "Reading the protocol descriptions again in the hope to find" << protocol;
    startReading();
    readAllSources();
    return m_cache.value(protocol);
}

QStringList ZProtocolInfoFactory::protocols()
{
    QMutexLocker locker(&m_mutex);
    readAllSources();
    return m_cache.keys();
}

QList<ZProtocolInfoFactory::Record> ZProtocolInfoFactory::allProtocols()
{
    QMutexLocker locker(&m_mutex);
    readAllSources();
    return m_cache.values();
}

namespace
{
// Qt's plug-in search path does not know where an installed VeskCore put
// its workers: beside the library, in "plugins/brix5/vesk". In the build
// tree the plug-ins are left to QT_PLUGIN_PATH, so that a test suite
// decides which workers exist.
QString installedWorkerFolder()
{
    static const QString folder = [] {
        const QString path = ZLibexec::pathFromAddress(QStringLiteral(VESK_PLUGINDIR_FROM_LIBDIR "/brix5/vesk"),
                                                       reinterpret_cast<void *>(&installedWorkerFolder));
        const QString buildFolder = QDir::cleanPath(QStringLiteral(VESK_BUILD_LIBDIR));
        if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path).startsWith(buildFolder + QLatin1Char('/'))) {
            return QString();
        }
        return QDir(path).exists() ? path : QString();
    }();
    return folder;
}
}

void ZProtocolInfoFactory::startReading()
{
    m_cache.clear();
    m_pendingPlugins.clear();
    m_nextPlugin = 0;
    m_seenPluginIds.clear();
    m_protocolFilesRead = false;
    m_readingStarted = true;

    // Plug-in metadata first: a worker that describes its protocols in JSON
    // wins over any leftover ".protocol" file of the same name. Only the
    // names of the files are read here; their metadata one by one, as
    // lookups need it.
    for (const QString &path : ZPluginMetaData::findPluginFiles(QStringLiteral("brix5/vesk"))) {
        m_pendingPlugins.append({path, 0});
    }
    if (const QString installed = installedWorkerFolder(); !installed.isEmpty()) {
        for (const QString &path : ZPluginMetaData::findPluginFiles(installed)) {
            m_pendingPlugins.append({path, 1});
        }
    }
}

bool ZProtocolInfoFactory::readNextSource()
{
    if (m_nextPlugin < m_pendingPlugins.size()) {
        const PendingPlugin &pending = m_pendingPlugins.at(m_nextPlugin++);
        readPlugin(pending.path, pending.searchRound);
        return true;
    }
    if (!m_protocolFilesRead) {
        m_protocolFilesRead = true;
        readProtocolFiles();
        return true;
    }
    return false;
}

void ZProtocolInfoFactory::readAllSources()
{
    if (!m_readingStarted) {
        startReading();
    }
    while (readNextSource()) { }
}

void ZProtocolInfoFactory::readPlugin(const QString &path, int searchRound)
{
    const ZPluginMetaData plugin(path);
    // A plug-in installed twice in one search counts in its first copy, as
    // ZPluginMetaData::findPlugins() offers it.
    const QString seenKey = QString::number(searchRound) + QLatin1Char('/') + plugin.pluginId();
    if (!plugin.isValid() || m_seenPluginIds.contains(seenKey)) {
        return;
    }
    m_seenPluginIds.insert(seenKey);
    const QJsonObject protocols = plugin.rawData().value(QLatin1String("Oprel-Vesk-Protocols")).toObject();
    qCDebug(VESK_CORE_LOG) << path << "supports protocols" << protocols.keys();
    for (auto it = protocols.constBegin(); it != protocols.constEnd(); ++it) {
        const QJsonObject description = it.value().toObject();
        if (description.isEmpty() || m_cache.contains(it.key())) {
            continue;
        }
        m_cache.insert(it.key(), Record(new ZProtocolInfoPrivate(it.key(), path, description)));
    }
}

void ZProtocolInfoFactory::readProtocolFiles()
{
    QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("zservices5"), QStandardPaths::LocateDirectory);
    // applicationDirPath() complains without an application object.
    if (QCoreApplication::instance()) {
        folders.append(QCoreApplication::applicationDirPath() + QLatin1String("/zservices5"));
    }
    for (const QString &folder : qAsConst(folders)) {
        const QDir dir(folder);
        // Name order, so that which of "a.protocol" and "a.old.protocol"
        // describes "a" does not depend on the file system.
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        for (const QString &name : names) {
            if (!name.endsWith(QLatin1String(".protocol"))) {
                continue;
            }
            const QString key = name.left(name.indexOf(QLatin1Char('.')));
            // A record under the empty name would make every URL without a
            // scheme look like a known protocol.
            if (key.isEmpty() || m_cache.contains(key)) {
                continue;
            }
            const QString path = dir.filePath(name);
            qCDebug(VESK_CORE_LOG) << "Loading deprecated protocol file, please port it to JSON metadata" << path;
            m_cache.insert(key, Record(new ZProtocolInfoPrivate(path)));
        }
    }
}
