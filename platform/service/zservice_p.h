#ifndef ZSERVICE_P_H
#define ZSERVICE_P_H

#include "brix5service_export.h"

#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

class ZDesktopFile;

struct ZServiceActionData {
    QString name;
    QString text;
    QString icon;
    QString exec;
    bool noDisplay = false;
};

class BRIX5SERVICE_TESTS_EXPORT ZServicePrivate : public QSharedData
{
public:
    // Reads the desktop group and the actions of @p file.
    void read(const ZDesktopFile &file, const QString &path);
    // Why the registry cannot offer the entry (no Type, no Name, ...);
    // empty for a usable application or legacy service.
    QString unusableReason() const;
    QString stringProperty(const char *key) const;
    bool boolProperty(const char *key) const;
    QStringList listProperty(const char *key) const;
    void updateTypes();

    QString entryPath;
    QString menuId;
    QString desktopEntryName;
    QVariantMap properties;
    QVector<ZServiceActionData> actions;
    QStringList serviceTypes;
    QStringList mimeTypes;
    // Made from a name, an Exec line and an icon rather than a file.
    bool adHoc = false;
    // The file had a desktop group to read.
    bool hasDesktopGroup = false;
};

// The file name without folder and ".desktop" suffix.
QString desktopEntryNameOf(const QString &path);
// The desktops named by XDG_CURRENT_DESKTOP.
QStringList currentDesktops();

#endif
