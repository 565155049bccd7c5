#ifndef ZSERVICEREGISTRY_P_H
#define ZSERVICEREGISTRY_P_H

#include "brix5service_export.h"
#include "zservice.h"
#include "zservicegroup.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

// One "mimeapps.list" file, its keys resolved to the MIME database's
// names of the types.
struct BRIX5SERVICE_TESTS_EXPORT ZMimeAppsList {
    static ZMimeAppsList read(const QString &path);

    QString path;
    QHash<QString, QStringList> defaults;
    QHash<QString, QStringList> added;
    QHash<QString, QStringList> removed;
};

// What a folder or file looked like when the registry read it.
struct ZFileStamp {
    QByteArray path;
    bool exists = false;
    qint64 mtime = 0;
    qint64 ctime = 0;
    quint64 inode = 0;
    qint64 size = 0;

    static ZFileStamp of(const QString &path);
    bool operator==(const ZFileStamp &other) const;
};

// Which folders the registry reads; a change of the environment that
// moves them makes the registry read again.
struct ZRegistryLayout {
    static ZRegistryLayout current();
    QStringList dataDirs;
    QStringList configDirs;
    QStringList desktops;
    bool operator==(const ZRegistryLayout &other) const
    {
        return dataDirs == other.dataDirs && configDirs == other.configDirs && desktops == other.desktops;
    }
};

// Everything the registry read at one time. Never changed once built, so
// that lookups on several threads share it without a lock.
class BRIX5SERVICE_TESTS_EXPORT ZServiceSnapshot
{
public:
    static QSharedPointer<const ZServiceSnapshot> build(const ZRegistryLayout &layout);
    // Whether the folders and files still look as they did when read.
    bool isCurrent(const ZRegistryLayout &layout) const;

    ZService::Ptr serviceByDesktopName(const QString &name) const;
    ZService::Ptr serviceByStorageId(const QString &id) const;
    ZService::Ptr serviceByMenuId(const QString &menuId) const;
    ZService::Ptr serviceByDesktopPath(const QString &path) const;
    ZService::List allServices() const;
    ZService::List applications() const;
    ZService::List applicationsForMimeType(const QString &mimeType) const;
    ZService::List servicesOfType(const QString &serviceType) const;
    ZService::List servicesForMimeType(const QString &mimeType, const QString &serviceType) const;
    ZServiceGroup::Ptr group(const QString &relativePath) const;

private:
    ZService::Ptr copyOf(int index) const;
    ZService::List copiesOf(const QVector<int> &indexes) const;
    void sortByPreference(QVector<int> &indexes) const;
    ZServiceGroup::Ptr makeGroup(const QString &category) const;

    ZRegistryLayout m_layout;
    QVector<ZFileStamp> m_stamps;
    qint64 m_settledBefore = 0;
    bool m_racy = false;

    // Applications first (m_applicationCount of them), then legacy services.
    QVector<ZService::Ptr> m_services;
    int m_applicationCount = 0;
    QHash<QString, int> m_byMenuId;
    QHash<QString, int> m_byLegacyPath;
    QHash<QString, int> m_byEntryPath;
    QHash<QString, int> m_byName;
    QHash<QString, int> m_byLowerName;
    QHash<QString, QVector<int>> m_claimers;
    QHash<QString, QVector<int>> m_byServiceType;
    QVector<ZMimeAppsList> m_mimeApps;
    QMap<QString, QVector<int>> m_categories;
    QVector<int> m_uncategorised;
};

class BRIX5SERVICE_TESTS_EXPORT ZServiceRegistry
{
public:
    static ZServiceRegistry *instance();

    // The registry as the folders are now: read again when they changed.
    QSharedPointer<const ZServiceSnapshot> snapshot();
    // How often the folders have been read, for tests of the staleness check.
    int buildCount() const;

    // The desktop-file id of a file below an "applications" folder of the
    // data folders; empty for any other path.
    static QString menuIdForPath(const QString &path);

private:
    mutable QMutex m_mutex;
    QSharedPointer<const ZServiceSnapshot> m_snapshot;
    int m_buildCount = 0;
};

#endif
