#ifndef ZNFSSHARE_P_H
#define ZNFSSHARE_P_H

#include "veskcore_export.h"

#include <QSet>
#include <QString>

class ZNFSShare;

class VESKCORE_TESTS_EXPORT ZNFSSharePrivate
{
public:
    explicit ZNFSSharePrivate(ZNFSShare *parent);

    bool findExportsFile();
    /** Reads the exports file; keeps the set as it was when it cannot be opened. */
    bool readExportsFile();
    void changed(const QString &path);

    /**
     * The system's exports file, "/etc/exports" unless a test points it
     * elsewhere before first use.
     */
    VESKCORE_TESTS_EXPORT static void setSystemExportsFileForTesting(const QString &path);

    ZNFSShare *const q;
    QString exportsFile;
    QSet<QString> sharedPaths;
};

#endif
