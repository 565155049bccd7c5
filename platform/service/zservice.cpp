/*
 * Turns desktop files into service objects and answers questions about them.
 * ZServicePrivate::read() converts each key of the desktop group to a typed property, builds the
 * action list and then derives the MIME and service type lists; the accessors read from these
 * results without going back to the file. Copies share this data until a setter changes one of
 * them. The static lookups go to the registry's current snapshot, while createPluginObject() uses
 * the service's properties to load a plug-in library and make an object from it.
 */
#include "zservice.h"
#include "zservice_p.h"
#include "zservicedebug_p.h"
#include "zserviceregistry_p.h"

#include "zconfiggroup.h"
#include "zdesktopfile.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

namespace
{
// The name a separator gets in the action list; the "Actions" key itself spells it "_SEPARATOR_",
// which read() translates.
const QString s_separatorName = QStringLiteral("_separator_");

// Keys whose values are flags, numbers or lists; every other key is text.
bool isBoolKey(const QString &key)
{
    static const QSet<QString> keys = {
        QStringLiteral("Terminal"),
        QStringLiteral("NoDisplay"),
        QStringLiteral("Hidden"),
        QStringLiteral("StartupNotify"),
        QStringLiteral("DBusActivatable"),
        QStringLiteral("PrefersNonDefaultGPU"),
        QStringLiteral("X-Oprel-StartupNotify"),
        QStringLiteral("X-Oprel-HasTempFileOption"),
        QStringLiteral("X-Oprel-SubstituteUID"),
        QStringLiteral("X-Oprel-RunOnDiscreteGpu"),
    };
    return keys.contains(key);
}

bool isIntKey(const QString &key)
{
    return key == QLatin1String("X-Oprel-InitialPreference");
}

bool isListKey(const QString &key)
{
    static const QSet<QString> keys = {
        QStringLiteral("Actions"),
        QStringLiteral("Categories"),
        QStringLiteral("Implements"),
        QStringLiteral("Keywords"),
        QStringLiteral("MimeType"),
        QStringLiteral("NotShowIn"),
        QStringLiteral("OnlyShowIn"),
        QStringLiteral("ServiceTypes"),
        QStringLiteral("X-Oprel-ServiceTypes"),
        QStringLiteral("X-Oprel-Protocols"),
    };
    return keys.contains(key);
}

// Desktop files write lists with ";" (the XDG form), legacy service files
// mostly with ","; a value holding a ";" is taken as an XDG list.
QStringList readList(const ZConfigGroup &group, const QString &key)
{
    // For example "a;b;" is split as an XDG list, while "a,b" and a lone "a" take the ordinary
    // list route.
    const QString raw = group.readEntry(key, QString());
    if (raw.contains(QLatin1Char(';'))) {
        return group.readXdgListEntry(key);
    }
    return group.readEntry(key, QStringList());
}

// Keeps the order of first appearance and drops empty items, so merging A and then A, B gives A,
// B.
void appendOnce(QStringList &list, const QStringList &items)
{
    for (const QString &item : items) {
        if (!item.isEmpty() && !list.contains(item)) {
            list.append(item);
        }
    }
}

// Resolves an alias to the database's main name for the type. A name the database does not know
// comes back unchanged, so two equal unknown names still compare as equal.
QString canonicalMimeName(const QMimeDatabase &db, const QString &name)
{
    const QMimeType type = db.mimeTypeForName(name);
    return type.isValid() ? type.name() : name;
}
}

QString desktopEntryNameOf(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and the whole string is kept.
    // "/x/org.example.Editor.desktop" becomes "org.example.Editor"; only the final suffix of 8
    // characters goes, other dots stay.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.endsWith(QLatin1String(".desktop"))) {
        name.chop(8);
    }
    return name;
}

QStringList currentDesktops()
{
    // The variable holds names separated by colons, so "A:B" gives two desktops; unset or empty
    // gives an empty list.
    return QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// Fills this object from an open file. The order matters: the properties must be complete before
// the action names are taken from "Actions" and before updateTypes() reads the type keys.
void ZServicePrivate::read(const ZDesktopFile &file, const QString &path)
{
    entryPath = path;
    // With no entry path the name comes from the file itself, while entryPath stays empty.
    desktopEntryName = desktopEntryNameOf(path.isEmpty() ? file.fileName() : path);
    const ZConfigGroup group = file.desktopGroup();
    QStringList keys = group.keyList();
    keys.removeDuplicates();
    // A desktop group without keys counts as no group at all, and ZService::isValid() rests on
    // this flag for services read from a file.
    hasDesktopGroup = !keys.isEmpty();
    for (const QString &key : qAsConst(keys)) {
        if (isBoolKey(key)) {
            properties.insert(key, group.readEntry(key, false));
        } else if (isIntKey(key)) {
            properties.insert(key, group.readEntry(key, 0));
        } else if (isListKey(key)) {
            properties.insert(key, readList(group, key));
        } else if (key == QLatin1String("Path")) {
            // Path entries have environment variables expanded, which the plain text branch below
            // does not ask for.
            properties.insert(key, group.readPathEntry(key, QString()));
        } else {
            properties.insert(key, group.readEntry(key, QString()));
        }
    }

    const QStringList actionNames = properties.value(QStringLiteral("Actions")).toStringList();
    for (const QString &actionName : actionNames) {
        if (actionName == QLatin1String("_SEPARATOR_")) {
            actions.append({s_separatorName, QString(), QString(), QString(), false});
            continue;
        }
        // An action that is listed but has no group is left out of the result, and the remaining
        // ones keep their order. firstWarningFor() is asked with file and action together, which
        // decides whether this pair is logged.
        if (!file.hasActionGroup(actionName)) {
            if (firstWarningFor(file.fileName(), actionName)) {
                qCWarning(BRIX_SERVICE_LOG) << "Desktop file" << file.fileName() << "lists the action" << actionName << "but has no group for it";
            }
            continue;
        }
        const ZConfigGroup actionGroup = file.actionGroup(actionName);
        ZServiceActionData action;
        action.name = actionName;
        action.text = actionGroup.readEntry("Name", QString());
        action.icon = actionGroup.readEntry("Icon", QString());
        action.exec = actionGroup.readEntry("Exec", QString());
        action.noDisplay = actionGroup.readEntry("NoDisplay", false);
        actions.append(action);
    }
    updateTypes();
}

// Rebuilds both lists from the properties, so it can be run again after a type key changes. MIME
// types go last among the service types: ServiceTypes=A, X-Oprel-ServiceTypes=A,B and
// MimeType=text/plain give A, B, text/plain.
void ZServicePrivate::updateTypes()
{
    mimeTypes.clear();
    appendOnce(mimeTypes, listProperty("MimeType"));
    serviceTypes.clear();
    appendOnce(serviceTypes, listProperty("ServiceTypes"));
    appendOnce(serviceTypes, listProperty("X-Oprel-ServiceTypes"));
    appendOnce(serviceTypes, mimeTypes);
}

// An empty string means the entry is usable; otherwise the text is a phrase meant to follow the
// file's name. This is stricter than ZService::isValid(), which for a file only asks for a desktop
// group.
QString ZServicePrivate::unusableReason() const
{
    if (!hasDesktopGroup) {
        return QStringLiteral("is no desktop entry file");
    }
    const QString type = stringProperty("Type");
    if (type.isEmpty()) {
        return QStringLiteral("has no Type entry");
    }
    if (type == QLatin1String("Application")) {
        if (stringProperty("Name").isEmpty()) {
            return QStringLiteral("has no Name entry");
        }
        // An application that D-Bus can activate needs no command line; for others an Exec of
        // nothing but blanks counts as missing.
        if (stringProperty("Exec").trimmed().isEmpty() && !boolProperty("DBusActivatable")) {
            return QStringLiteral("has no Exec entry");
        }
        return QString();
    }
    if (type == QLatin1String("Service")) {
        return QString();
    }
    return QStringLiteral("is of type %1, neither Application nor Service").arg(type);
}

QString ZServicePrivate::stringProperty(const char *key) const
{
    // A missing key yields an invalid QVariant, which converts to an empty string here, to false
    // in boolProperty() and to an empty list in listProperty(). Callers that must tell absent from
    // empty look at the properties directly.
    return properties.value(QLatin1String(key)).toString();
}

bool ZServicePrivate::boolProperty(const char *key) const
{
    return properties.value(QLatin1String(key)).toBool();
}

QStringList ZServicePrivate::listProperty(const char *key) const
{
    return properties.value(QLatin1String(key)).toStringList();
}

ZService::ZService(const QString &name, const QString &exec, const QString &icon)
    : d(new ZServicePrivate)
{
    // Marks the service as having no file behind it, so isValid() judges it by its Exec line.
    // Entry path, menu id and desktop entry name are not set here.
    d->adHoc = true;
    d->properties.insert(QStringLiteral("Type"), QStringLiteral("Application"));
    d->properties.insert(QStringLiteral("Name"), name);
    d->properties.insert(QStringLiteral("Exec"), exec);
    d->properties.insert(QStringLiteral("Icon"), icon);
}

ZService::ZService(const QString &fullpath)
    : d(new ZServicePrivate)
{
    // Two paths are tracked: path is the file to open, entryPath is what the service reports. For
    // a relative name found below "applications" both become the absolute path; for one found
    // below "zservices5" only path does. An absolute argument is used for both as it is.
    QString path = fullpath;
    QString entryPath = fullpath;
    if (!path.isEmpty() && QDir::isRelativePath(path)) {
        path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QLatin1String("applications/") + fullpath);
        if (!path.isEmpty()) {
            entryPath = path;
        } else {
            // A legacy service keeps its path below "zservices5" as entry path.
            path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QLatin1String("zservices5/") + fullpath);
        }
    }
    // Reached by an empty argument or a relative one found in neither folder. The requested name
    // is still recorded, so entryPath() and desktopEntryName() can tell what was asked for.
    if (path.isEmpty()) {
        qCDebug(BRIX_SERVICE_LOG) << "No desktop file" << fullpath;
        d->entryPath = fullpath;
        d->desktopEntryName = desktopEntryNameOf(fullpath);
        return;
    }
    const ZDesktopFile file(path);
    d->read(file, entryPath);
    // The menu id is worked out from the file's real location, not from the entry path, which may
    // be relative for a legacy service.
    d->menuId = ZServiceRegistry::menuIdForPath(path);
}

ZService::ZService(const ZDesktopFile *config, const QString &entryPath)
    : d(new ZServicePrivate)
{
    if (config) {
        d->read(*config, entryPath);
        // Without an entry path the menu id is not set, even if the open file lies in an
        // "applications" folder, and storageId() then has only the empty entry path to return.
        if (!entryPath.isEmpty()) {
            d->desktopEntryName = desktopEntryNameOf(entryPath);
            d->menuId = ZServiceRegistry::menuIdForPath(entryPath);
        }
    }
}

// Only the pointer to the private data is copied. The first setter called on either object
// detaches it, so the other one keeps its values.
ZService::ZService(const ZService &other)
    : ZRegicacheEntry(other)
    , d(other.d)
{
}

ZService::~ZService() = default;

ZRegicacheType ZService::type() const
{
    return ZST_ZService;
}

bool ZService::isValid() const
{
    // Emptying the Exec line with setExec() makes a transient service invalid, but does not affect
    // the validity of one read from a file.
    return d->adHoc ? !exec().isEmpty() : d->hasDesktopGroup;
}

QString ZService::name() const
{
    return d->stringProperty("Name");
}

QString ZService::entryPath() const
{
    return d->entryPath;
}

// The computed names are tested before the stored keys, so a file that has a "DesktopEntryName"
// key of its own cannot override the real one. "ServiceTypes" gives the merged list, MIME types
// included, rather than the raw value of the key.
QVariant ZService::property(const QString &name) const
{
    if (name == QLatin1String("DesktopEntryName")) {
        return d->desktopEntryName;
    }
    if (name == QLatin1String("DesktopEntryPath")) {
        return d->entryPath;
    }
    if (name == QLatin1String("ServiceTypes") && !d->serviceTypes.isEmpty()) {
        return d->serviceTypes;
    }
    if (name == QLatin1String("Library")) {
        const QVariant library = d->properties.value(QStringLiteral("X-Oprel-Library"));
        // "X-Oprel-Library" wins when the file has it, even if its value is empty; a plain
        // "Library" key counts only in its absence.
        return library.isValid() ? library : d->properties.value(name);
    }
    return d->properties.value(name);
}

QStringList ZService::propertyNames() const
{
    QStringList names = d->properties.keys();
    names << QStringLiteral("DesktopEntryName") << QStringLiteral("DesktopEntryPath");
    if (!d->serviceTypes.isEmpty()) {
        // The file may already have a key of this name, which must not be listed twice; the same
        // holds for "Library" below.
        appendOnce(names, {QStringLiteral("ServiceTypes")});
    }
    if (d->properties.contains(QStringLiteral("X-Oprel-Library"))) {
        appendOnce(names, {QStringLiteral("Library")});
    }
    return names;
}

bool ZService::isApplication() const
{
    return typeName() == QLatin1String("Application");
}

QString ZService::typeName() const
{
    return d->stringProperty("Type");
}

QString ZService::exec() const
{
    return d->stringProperty("Exec");
}

QString ZService::genericName() const
{
    return d->stringProperty("GenericName");
}

QString ZService::comment() const
{
    return d->stringProperty("Comment");
}

QString ZService::icon() const
{
    return d->stringProperty("Icon");
}

QString ZService::storageId() const
{
    return d->menuId.isEmpty() ? d->entryPath : d->menuId;
}

QString ZService::menuId() const
{
    return d->menuId;
}

QString ZService::desktopEntryName() const
{
    return d->desktopEntryName;
}

// "NoDisplay" and "Hidden" hide the entry regardless of the desktop; after that both desktop lists
// must let it through. With XDG_CURRENT_DESKTOP set to "A:B", OnlyShowIn=B lets the entry pass,
// but NotShowIn=A still hides it.
bool ZService::noDisplay() const
{
    if (d->boolProperty("NoDisplay") || d->boolProperty("Hidden")) {
        return true;
    }
    const QStringList desktops = currentDesktops();
    const QStringList onlyShowIn = d->listProperty("OnlyShowIn");
    // With no current desktop a non-empty "OnlyShowIn" hides the entry, as nothing can match it,
    // whereas "NotShowIn" then has no effect.
    if (!onlyShowIn.isEmpty()) {
        bool shown = false;
        for (const QString &desktop : desktops) {
            shown = shown || onlyShowIn.contains(desktop);
        }
        if (!shown) {
            return true;
        }
    }
    const QStringList notShowIn = d->listProperty("NotShowIn");
    for (const QString &desktop : desktops) {
        if (notShowIn.contains(desktop)) {
            return true;
        }
    }
    return false;
}

bool ZService::terminal() const
{
    return d->boolProperty("Terminal");
}

QString ZService::terminalOptions() const
{
    return d->stringProperty("TerminalOptions");
}

QString ZService::workingDirectory() const
{
    return d->stringProperty("Path");
}

bool ZService::substituteUid() const
{
    return d->boolProperty("X-Oprel-SubstituteUID");
}

QString ZService::username() const
{
    const QString user = d->stringProperty("X-Oprel-Username");
    return user.isEmpty() ? QStringLiteral("root") : user;
}

bool ZService::allowMultipleFiles() const
{
    const QString line = exec();
    return line.contains(QLatin1String("%F")) || line.contains(QLatin1String("%U"));
}

QString ZService::aliasFor() const
{
    return d->stringProperty("X-Oprel-AliasFor");
}

QStringList ZService::categories() const
{
    return d->listProperty("Categories");
}

QStringList ZService::keywords() const
{
    return d->listProperty("Keywords");
}

QStringList ZService::mimeTypes() const
{
    return d->mimeTypes;
}

QStringList ZService::serviceTypes() const
{
    return d->serviceTypes;
}

bool ZService::hasServiceType(const QString &serviceType) const
{
    // "Application" is the value of "Type" and need not appear among the service types, so it is
    // checked separately.
    if (serviceType == QLatin1String("Application") && isApplication()) {
        return true;
    }
    return d->serviceTypes.contains(serviceType);
}

bool ZService::hasMimeType(const QString &mimeType) const
{
    if (mimeType.isEmpty()) {
        return false;
    }
    // An exact match avoids the database lookups. Otherwise both sides are reduced to their main
    // names, so an alias matches whether it stands in the file or in the question.
    if (d->mimeTypes.contains(mimeType)) {
        return true;
    }
    const QMimeDatabase db;
    const QString wanted = canonicalMimeName(db, mimeType);
    for (const QString &listed : qAsConst(d->mimeTypes)) {
        if (canonicalMimeName(db, listed) == wanted) {
            return true;
        }
    }
    return false;
}

int ZService::initialPreference() const
{
    const QVariant value = d->properties.value(QStringLiteral("X-Oprel-InitialPreference"));
    // Only a missing key gives 1; an explicit 0 stays 0 and ranks below entries that set nothing.
    return value.isValid() ? value.toInt() : 1;
}

QString ZService::library() const
{
    return d->stringProperty("X-Oprel-Library");
}

QString ZService::pluginKeyword() const
{
    return d->stringProperty("X-Oprel-PluginKeyword");
}

// Works in stages, each of which ends the call through fail() with its own reason: a valid
// service, a library name, a plug-in that can be found, a factory, and finally a class that fits.
// The type is matched by class name alone here, so createInstance() still has to cast the result.
QObject *ZService::createPluginObject(const QMetaObject &interface, QObject *parent, const QVariantList &args, QString *error) const
{
    // Keeps the log line, the caller's error text and the null result together, so no failing path
    // can omit one of them. The error pointer may be null.
    auto fail = [this, error](const QString &reason) -> QObject * {
        qCWarning(BRIX_SERVICE_LOG).noquote() << "Could not create a plug-in object for the service" << entryPath() << ":" << reason;
        if (error) {
            *error = reason;
        }
        return nullptr;
    };
    if (!isValid()) {
        return fail(QStringLiteral("the service is invalid"));
    }
    const QString libraryName = library();
    if (libraryName.isEmpty()) {
        return fail(QStringLiteral("it names no library"));
    }
    const ZPluginMetaData metaData(libraryName);
    if (!metaData.isValid()) {
        return fail(QStringLiteral("the library %1 is no plug-in that can be found").arg(libraryName));
    }
    QString loadError;
    ZPluginFactory *factory = ZPluginFactory::loadFactory(metaData, &loadError);
    if (!factory) {
        return fail(loadError);
    }

    QVariantMap serviceMetaData;
    const QStringList names = propertyNames();
    for (const QString &name : names) {
        serviceMetaData.insert(name, property(name));
    }
    QVariantList allArgs = args;
    // Appended after the caller's arguments, so a plug-in finds the metadata in the last place
    // however many arguments were passed.
    allArgs.append(serviceMetaData);

    const QString keyword = pluginKeyword();
    QObject *object = factory->createWithKeyword(interface.className(), keyword, parent, allArgs);
    if (!object) {
        if (keyword.isEmpty()) {
            return fail(QStringLiteral("the library %1 makes no %2").arg(metaData.fileName(), QLatin1String(interface.className())));
        }
        return fail(QStringLiteral("the library %1 makes no %2 for the keyword %3").arg(metaData.fileName(), QLatin1String(interface.className()), keyword));
    }
    if (error) {
        // Clears text left over from an earlier call, so an empty error goes with a returned
        // object.
        error->clear();
    }
    return object;
}

QList<ZServiceAction> ZService::actions() const
{
    QList<ZServiceAction> result;
    // Returning early spares the copy of the service that may be made below. That handle is made
    // once and given to every action, so the actions of one call all refer to the same service
    // object.
    if (d->actions.isEmpty()) {
        return result;
    }
    // An object that no Ptr holds (one on the stack) must not be owned by
    // its actions: they would delete it when the last of them goes.
    const Ptr self(ref.loadRelaxed() > 0 ? const_cast<ZService *>(this) : new ZService(*this));
    result.reserve(d->actions.size());
    for (const ZServiceActionData &action : qAsConst(d->actions)) {
        result.append(ZServiceAction(action.name, action.text, action.icon, action.exec, action.noDisplay, self));
    }
    return result;
}

void ZService::setExec(const QString &exec)
{
    // Writing through d detaches it from copies that share it. No updateTypes() is needed here or
    // in the two setters below, because the derived lists do not depend on these keys.
    d->properties.insert(QStringLiteral("Exec"), exec);
}

void ZService::setTerminal(bool terminal)
{
    d->properties.insert(QStringLiteral("Terminal"), terminal);
}

void ZService::setTerminalOptions(const QString &options)
{
    d->properties.insert(QStringLiteral("TerminalOptions"), options);
}

ZService::Ptr ZService::serviceByDesktopName(const QString &name)
{
    return ZServiceRegistry::instance()->snapshot()->serviceByDesktopName(name);
}

// Tries the most specific meaning first and stops at the first match: storage id, entry path, file
// on disk, and last the bare desktop entry name.
ZService::Ptr ZService::serviceByStorageId(const QString &storageId)
{
    if (storageId.isEmpty()) {
        return Ptr();
    }
    // One snapshot serves all steps, so a registry reload in between cannot mix old and new
    // results.
    const auto snapshot = ZServiceRegistry::instance()->snapshot();
    if (Ptr service = snapshot->serviceByStorageId(storageId)) {
        return service;
    }
    if (Ptr service = snapshot->serviceByDesktopPath(storageId)) {
        return service;
    }
    // This finds files that are not installed, read afresh for the call. If such a file exists but
    // is invalid the answer is null, without trying its name.
    if (QDir::isAbsolutePath(storageId) && QFileInfo(storageId).isFile()) {
        Ptr service(new ZService(storageId));
        return service->isValid() ? service : Ptr();
    }
    // An absolute path whose file is gone also gets here: "/gone/foo.desktop" is looked up as
    // "foo".
    if (storageId.endsWith(QLatin1String(".desktop"))) {
        return snapshot->serviceByDesktopName(desktopEntryNameOf(storageId));
    }
    return Ptr();
}

ZService::Ptr ZService::serviceByMenuId(const QString &menuId)
{
    return ZServiceRegistry::instance()->snapshot()->serviceByMenuId(menuId);
}

ZService::Ptr ZService::serviceByDesktopPath(const QString &path)
{
    return ZServiceRegistry::instance()->snapshot()->serviceByDesktopPath(path);
}

ZService::List ZService::allServices()
{
    return ZServiceRegistry::instance()->snapshot()->allServices();
}

// Only picks a free name and creates neither file nor folder. Two calls made before anything is
// written can therefore give the same path, unless the caller passes the ids already handed out in
// reservedMenuIds.
QString ZService::newServicePath(bool showInMenu, const QString &suggestedName, QString *menuId, const QStringList *reservedMenuIds)
{
    Q_UNUSED(showInMenu)
    QString base = suggestedName;
    // Slashes go first, so the name cannot lead into another folder: "a/b" becomes "a_b". The
    // suffix is cut before the leading dot is tested, so a bare ".desktop" ends up empty and
    // becomes "service".
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (base.endsWith(QLatin1String(".desktop"))) {
        base.chop(8);
    }
    if (base.startsWith(QLatin1Char('.'))) {
        base[0] = QLatin1Char('_');
    }
    if (base.isEmpty()) {
        base = QStringLiteral("service");
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/applications/");
    const auto snapshot = ZServiceRegistry::instance()->snapshot();
    for (int counter = 1;; ++counter) {
        // The first try has no number and the next starts at 2: "editor.desktop", then
        // "editor-2.desktop".
        const QString id = counter == 1 ? base + QLatin1String(".desktop") : QStringLiteral("%1-%2.desktop").arg(base).arg(counter);
        const QString path = folder + id;
        // A name is taken if it is reserved, known as a menu id in some data folder, or present on
        // disk. The symlink test is needed because exists() follows links and reports false for a
        // dangling one.
        if ((reservedMenuIds && reservedMenuIds->contains(id)) || snapshot->serviceByMenuId(id) || QFileInfo::exists(path)
            || QFileInfo(path).isSymLink()) {
            continue;
        }
        if (menuId) {
            *menuId = id;
        }
        return path;
    }
}

ZService::Ptr ZService::fromEntry(const ZRegicacheEntry::Ptr &entry)
{
    if (!entry || !entry->isType(ZST_ZService)) {
        return Ptr();
    }
    // The kind check above is what makes this static_cast valid. The result points to the same
    // object as the entry, not to a copy, so a setter called through it also shows through the
    // entry.
    return Ptr(static_cast<ZService *>(entry.data()));
}
