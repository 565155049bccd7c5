#ifndef ZPROTOCOLINFOFACTORY_P_H
#define ZPROTOCOLINFOFACTORY_P_H

#include "veskcore_export.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSharedPointer>
#include <QStringList>

class ZProtocolInfoPrivate;

/**
 * The process-wide cache of protocol records, filled from the worker
 * plug-ins' metadata and the legacy ".protocol" files on first use.
 *
 * Any thread may ask. A lookup that misses re-reads every source, so that a
 * worker installed while the process runs is found; a protocol that stays
 * unknown costs a full re-read on each lookup.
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
    void fillCache();

    QMutex m_mutex;
    QHash<QString, Record> m_cache;
    bool m_cacheDirty = true;
};

#endif
