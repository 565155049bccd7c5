#ifndef ZSERVICE_H
#define ZSERVICE_H

#include "brix5service_export.h"
#include "zregicacheentry.h"
#include "zserviceaction.h"

#include "zpluginfactory.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class ZDesktopFile;
class ZServicePrivate;

/**
 * An installed application or service, as its desktop file describes it.
 *
 * Applications are the desktop files below the "applications" folder of
 * every XDG data folder; their storage id is the path relative to that
 * folder with "/" turned into "-" ("org.example.Editor.desktop"), and a
 * file in an earlier (more important) folder hides one with the same id in
 * a later folder. Legacy services are the desktop files (Type=Service)
 * below the "zservices5" folder of the data folders; they carry their
 * service types in "ServiceTypes" and "X-Oprel-ServiceTypes".
 *
 * The registry reads these folders once and again whenever one of them
 * has changed, so that a desktop file the application has just written is
 * found by the next lookup. Files that are no usable desktop entries are
 * skipped with a warning.
 *
 * Every lookup gives the caller its own object: the setters change that
 * object only, never the installed file or what other lookups return.
 */
class BRIX5SERVICE_EXPORT ZService : public ZRegicacheEntry
{
public:
    /** Shared handle; a null pointer means "no service". */
    using Ptr = QExplicitlySharedDataPointer<ZService>;
    using List = QList<Ptr>;

    /**
     * A transient application made on the spot, never stored. It is valid
     * when it has an Exec line.
     */
    ZService(const QString &name, const QString &exec, const QString &icon);
    /**
     * The desktop file at @p fullpath: an absolute path, or a path
     * relative to the "applications" (then "zservices5") folders of the
     * data folders. Invalid when the file is no usable desktop entry.
     */
    explicit ZService(const QString &fullpath);
    /**
     * The desktop file @p config, already open; @p entryPath is what
     * entryPath() answers (the file's own path is not taken for it).
     */
    explicit ZService(const ZDesktopFile *config, const QString &entryPath = QString());
    ZService(const ZService &other);
    ~ZService() override;

    ZRegicacheType type() const override;
    bool isValid() const override;
    QString name() const override;
    QString entryPath() const override;
    /**
     * Keys of the desktop group, typed as they are meant: "Terminal",
     * "NoDisplay", "StartupNotify" and the other flags as bool,
     * "X-Oprel-InitialPreference" as int, "Categories", "MimeType",
     * "Keywords", "X-Oprel-Protocols" and the other lists as QStringList,
     * everything else as QString. Besides the file's keys:
     * "DesktopEntryName", "DesktopEntryPath", "Library" (from
     * "X-Oprel-Library") and "ServiceTypes" (all service types, see
     * serviceTypes()). Invalid when absent.
     */
    QVariant property(const QString &name) const override;
    QStringList propertyNames() const override;

    /** "Type" is "Application". */
    bool isApplication() const;
    /** "Type": "Application" or "Service". */
    QString typeName() const;
    QString exec() const;
    QString genericName() const;
    QString comment() const;
    QString icon() const;
    /** The storage id (menuId()) of an application, else entryPath(). */
    QString storageId() const;
    /** The desktop-file id of an application; empty for other services. */
    QString menuId() const;
    /** The file name without folder and ".desktop" ("org.example.Editor"). */
    QString desktopEntryName() const;
    /**
     * Whether menus are to leave the entry out: "NoDisplay", or an
     * "OnlyShowIn" that does not name, or a "NotShowIn" that names, a
     * desktop of XDG_CURRENT_DESKTOP.
     */
    bool noDisplay() const;
    /** Whether the program runs in a terminal ("Terminal"). */
    bool terminal() const;
    QString terminalOptions() const;
    /** The working folder ("Path"), with environment variables expanded. */
    QString workingDirectory() const;
    /** Whether the program runs as another user ("X-Oprel-SubstituteUID"). */
    bool substituteUid() const;
    /** That user ("X-Oprel-Username"), "root" when unset. */
    QString username() const;
    /** Whether one process takes several files: the Exec line holds %F or %U. */
    bool allowMultipleFiles() const;
    /** "X-Oprel-AliasFor": the storage id of the service this one stands for. */
    QString aliasFor() const;
    /** "Categories". */
    QStringList categories() const;
    /** "Keywords". */
    QStringList keywords() const;
    /** The MIME types the service handles ("MimeType"). */
    QStringList mimeTypes() const;
    /**
     * "ServiceTypes", "X-Oprel-ServiceTypes" and "MimeType", in that
     * order, each once.
     */
    QStringList serviceTypes() const;
    /**
     * Whether the service is of @p serviceType: one of serviceTypes(), or
     * "Application" for an application.
     */
    bool hasServiceType(const QString &serviceType) const;
    /**
     * Whether the service lists @p mimeType itself, directly or by one of
     * its aliases (not by a parent type).
     */
    bool hasMimeType(const QString &mimeType) const;
    /** "X-Oprel-InitialPreference", 1 when unset: higher is preferred. */
    int initialPreference() const;
    /** "X-Oprel-Library": the plug-in library of a legacy service. */
    QString library() const;
    /** "X-Oprel-PluginKeyword": which plug-in of its library a legacy service is. */
    QString pluginKeyword() const;

    /**
     * The desktop actions, in the order of the "Actions" key, separators
     * included. Each action refers back to this service; an action of a
     * service that no Ptr holds refers to a copy of it.
     */
    QList<ZServiceAction> actions() const;

    /**
     * A new @p T from the plug-in library of this legacy service: the
     * library that "X-Oprel-Library" names (a plug-in file name, resolved
     * against the library paths as Qt's plug-in loader does) is loaded
     * through its ZPluginFactory, and the class registered under
     * pluginKeyword() that is a @p T is made with @p parent and @p args,
     * followed by the service's metadata (every property of
     * propertyNames()) as one QVariantMap, the last argument.
     *
     * Null when the service names no library, the library cannot be
     * loaded or has no factory, or no class of it fits; then one line in
     * the "brix.service" log says why, and so does @p error when given.
     */
    template<typename T>
    T *createInstance(QObject *parent = nullptr, const QVariantList &args = QVariantList(), QString *error = nullptr) const
    {
        QObject *object = createPluginObject(T::staticMetaObject, parent, args, error);
        T *typed = qobject_cast<T *>(object);
        if (object && !typed) {
            // Only a class of the same name from another library gets here.
            delete object;
        }
        return typed;
    }

    /** Changes this object only. */
    void setExec(const QString &exec);
    void setTerminal(bool terminal);
    void setTerminalOptions(const QString &options);

    /** The application or legacy service of that desktop entry name, or null. */
    static Ptr serviceByDesktopName(const QString &name);
    /**
     * The application of that storage id; also a legacy service by entry
     * path, an installed service by desktop-file path, a desktop file by
     * absolute path, and an application by desktop entry name when
     * @p storageId ends with ".desktop". Null when none of these matches.
     */
    static Ptr serviceByStorageId(const QString &storageId);
    /** The application of that menu id (desktop-file id), or null. */
    static Ptr serviceByMenuId(const QString &menuId);
    /**
     * The installed service whose entryPath() is @p path (an application's
     * absolute path, or a legacy service's relative one); an application
     * also by its path relative to an "applications" folder. Null when none.
     */
    static Ptr serviceByDesktopPath(const QString &path);
    /** All installed applications and legacy services. */
    static List allServices();

    /**
     * A path for a new desktop file of the user, in the user's
     * "applications" folder, named after @p suggestedName and not used by
     * any file or installed service yet; @p menuId receives its menu id.
     * A name holding "/" or starting with "." is made harmless first, so
     * the file always lands in that folder. @p showInMenu only documents
     * the intent: the caller writes "NoDisplay" itself.
     */
    static QString newServicePath(bool showInMenu, const QString &suggestedName, QString *menuId = nullptr, const QStringList *reservedMenuIds = nullptr);

    /** @p entry as a service; null when it is none. */
    static Ptr fromEntry(const ZRegicacheEntry::Ptr &entry);

private:
    QObject *createPluginObject(const QMetaObject &interface, QObject *parent, const QVariantList &args, QString *error) const;

    friend class ZServiceSnapshot;
    ZService &operator=(const ZService &) = delete;
    QSharedDataPointer<ZServicePrivate> d;
};

Q_DECLARE_METATYPE(ZService::Ptr)

#endif
