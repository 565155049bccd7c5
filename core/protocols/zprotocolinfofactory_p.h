#ifndef ZPROTOCOLINFOFACTORY_P_H
#define ZPROTOCOLINFOFACTORY_P_H

#include "veskcore_export.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

class ZProtocolInfoPrivate;

/**
 * The process-wide cache of protocol records, filled from the worker
 * plug-ins' metadata and the legacy ".protocol" files on first use.
 *
 * Any thread may ask. The first lookup reads the sources in their order of
 * precedence only up to the one that describes its protocol; a later lookup
 * that misses reads every source again, so that a worker installed while
 * the process runs is found. A protocol that stays unknown costs a full
 * re-read on each lookup. protocols() and allProtocols() read what is left.
 *
 * Records are handed out as shared pointers to immutable data: a refill
 * started by another thread drops the cache's references but never pulls a
 * record from under a reader.
 */
class VESKCORE_TESTS_EXPORT ZProtocolInfoFactory
{
public:
    typedef QSharedPointer<const ZProtocolInfoPrivate> Record;

    /** The process-wide factory; null only during process exit. */
    static ZProtocolInfoFactory *self();

    ZProtocolInfoFactory();
    ~ZProtocolInfoFactory();
    ZProtocolInfoFactory(const ZProtocolInfoFactory &) = delete;
    ZProtocolInfoFactory &operator=(const ZProtocolInfoFactory &) = delete;

    /** The record of @p protocol, or null. */
    Record findProtocol(const QString &protocol);
    /** The keys of all records. */
    QStringList protocols();
    /** All records. */
    QList<Record> allProtocols();

private:
    struct PendingPlugin {
        QString path;
        // Which of the two plug-in searches found it.
        int searchRound;
    };

    // Forgets the records and lists the plug-in files anew.
    void startReading();
    // Reads the next plug-in, else the ".protocol" files; false when
    // everything is read.
    bool readNextSource();
    void readAllSources();
    void readPlugin(const QString &path, int searchRound);
    void readProtocolFiles();

    QMutex m_mutex;
    QHash<QString, Record> m_cache;
    QVector<PendingPlugin> m_pendingPlugins;
    int m_nextPlugin = 0;
    QSet<QString> m_seenPluginIds;
    bool m_protocolFilesRead = false;
    bool m_readingStarted = false;
};

#endif
