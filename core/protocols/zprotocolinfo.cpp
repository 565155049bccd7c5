/*
 * Turns protocol descriptions into records and answers questions about a protocol from them. Both
 * record constructors wrap their source, a JSON object or the "Protocol" group of a file, in a
 * reader and hand it to readEntries(), which holds the shared keys, defaults and clean-up rules.
 * The static queries then ask the factory for a record by protocol name and hold the shared
 * pointer while they copy a value out. An unknown protocol gives a null record, which each query
 * turns into its own fallback. The name must be set before readEntries() runs, and the flags
 * depend on values read earlier in it.
 */
#include "zprotocolinfo.h"
#include "zprotocolinfo_p.h"

#include "veskcoredebug.h"
#include "zprotocolinfofactory_p.h"

#include <zapplicationtrader.h>
#include <zconfig.h>
#include <zconfiggroup.h>
#include <zjsonutils.h>
#include <zsharedconfig.h>

#include <QJsonObject>
#include <QUrl>

namespace
{
// The two sources spell the same keys in their own value forms; a reader
// gives both one shape so that defaults and rules are written once.
struct JsonReader {
    // Borrowed, not copied: the object must outlive the reader, as it does for the temporary
    // reader in the constructor.
    const QJsonObject &json;

    bool boolean(const char *key, bool defaultValue) const
    {
        // QJsonValue converts nothing here: only a JSON true or false counts, so the string "true"
        // gives the default.
        return json.value(QLatin1String(key)).toBool(defaultValue);
    }
    QString string(const char *key, const QString &defaultValue = QString()) const
    {
        return json.value(QLatin1String(key)).toString(defaultValue);
    }
    QString path(const char *key) const
    {
        // JSON paths are taken literally; the separate method exists because ConfigReader reads
        // paths through another call.
        return string(key);
    }
    QStringList list(const char *key) const
    {
        // Going through QVariant accepts both an array and a single string, which becomes a list
        // of one. A missing key gives an empty list.
        return json.value(QLatin1String(key)).toVariant().toStringList();
    }
    int integer(const char *key, int defaultValue) const
    {
        // A value that is not a whole number, including a number written as a string, gives the
        // default.
        return json.value(QLatin1String(key)).toInt(defaultValue);
    }
};

// Must keep the same method names and parameters as JsonReader, because readEntries() is
// instantiated with both. The group is borrowed in the same way.
struct ConfigReader {
    const ZConfigGroup &group;

    bool boolean(const char *key, bool defaultValue) const
    {
        return group.readEntry(key, defaultValue);
    }
    QString string(const char *key, const QString &defaultValue = QString()) const
    {
        return group.readEntry(key, defaultValue);
    }
    QString path(const char *key) const
    {
        return group.readPathEntry(key, QString());
    }
    QStringList list(const char *key) const
    {
        return group.readEntry(key, QStringList());
    }
    int integer(const char *key, int defaultValue) const
    {
        return group.readEntry(key, defaultValue);
    }
};

// The match is exact and case-sensitive; a missing key arrives as an empty string and ends as
// TypeNone.
ZProtocolInfo::Type typeFromName(const QString &name)
{
    if (name == QLatin1String("stream")) {
        return ZProtocolInfo::TypeStream;
    }
    if (name == QLatin1String("filesystem")) {
        return ZProtocolInfo::TypeFilesystem;
    }
    return ZProtocolInfo::TypeNone;
}

// "FromURL" has no branch of its own: it falls through to SourceUrl together with any unrecognised
// spelling.
ZProtocolInfo::CopyNameSource copyNameSourceFromName(const QString &name)
{
    if (name == QLatin1String("Name")) {
        return ZProtocolInfo::SourceName;
    }
    if (name == QLatin1String("DisplayName")) {
        return ZProtocolInfo::SourceDisplayName;
    }
    return ZProtocolInfo::SourceUrl;
}

// Pairs by position and stops at the shorter list, so three names with two types give two fields.
// The JSON constructor rejects unequal lists before it gets here; the ".protocol" constructor
// relies on this cut.
ZProtocolInfo::ExtraFieldList pairExtraFields(const QStringList &names, const QStringList &types)
{
    const int count = qMin(names.size(), types.size());
    ZProtocolInfo::ExtraFieldList fields;
    fields.reserve(count);
    for (int i = 0; i < count; ++i) {
        // A type name that Qt does not know gives QVariant::Invalid, and the column is still
        // added.
        fields.append(ZProtocolInfo::ExtraField(names.at(i), QVariant::nameToType(types.at(i).toLatin1().constData())));
    }
    return fields;
}

// Everything but name, exec and the extra fields, which the two sources
// treat differently. Expects the name to be set already: it is the default
// of "config".
template<typename Reader>
void readEntries(ZProtocolInfoPrivate &info, const Reader &reader)
{
    // "Internet" becomes ":internet", ":local" stays as it is and a missing class becomes ":".
    // This has to come before the flag table, whose ShowPreviews default compares the finished
    // value.
    info.protocolClass = reader.string("Class").toLower();
    if (!info.protocolClass.startsWith(QLatin1Char(':'))) {
        info.protocolClass.prepend(QLatin1Char(':'));
    }

    info.listing = reader.list("listing");
    // A lone "false" is how a description says that it cannot list; clearing it here keeps the
    // Listing flag below from being set.
    if (info.listing.size() == 1 && info.listing.first() == QLatin1String("false")) {
        info.listing.clear();
    }

    struct FlagEntry {
        ZProtocolInfoPrivate::Flag flag;
        const char *key;
        bool defaultValue;
    };
    // Keys are matched as spelled, capitals included. A default of true means that a description
    // must switch the ability off explicitly, as for "source" and "permissions".
    const FlagEntry flagEntries[] = {
        {ZProtocolInfoPrivate::Source, "source", true},
        {ZProtocolInfoPrivate::Helper, "helper", false},
        {ZProtocolInfoPrivate::Reading, "reading", false},
        {ZProtocolInfoPrivate::Writing, "writing", false},
        {ZProtocolInfoPrivate::MakeDir, "makedir", false},
        {ZProtocolInfoPrivate::Deleting, "deleting", false},
        {ZProtocolInfoPrivate::Linking, "linking", false},
        {ZProtocolInfoPrivate::Moving, "moving", false},
        {ZProtocolInfoPrivate::Opening, "opening", false},
        {ZProtocolInfoPrivate::Truncating, "truncating", false},
        {ZProtocolInfoPrivate::DetermineMimetypeFromExtension, "determineMimetypeFromExtension", true},
        {ZProtocolInfoPrivate::CopyFromFile, "copyFromFile", false},
        {ZProtocolInfoPrivate::CopyToFile, "copyToFile", false},
        {ZProtocolInfoPrivate::ShowPreviews, "ShowPreviews", info.protocolClass == QLatin1String(":local")},
        {ZProtocolInfoPrivate::RenameFromFile, "renameFromFile", false},
        {ZProtocolInfoPrivate::RenameToFile, "renameToFile", false},
        {ZProtocolInfoPrivate::DeleteRecursive, "deleteRecursive", false},
        {ZProtocolInfoPrivate::Permissions, "permissions", true},
    };
    // Listing has no boolean key; it follows from the list of fields. This is an assignment, so it
    // must stay ahead of the loop that adds the other bits.
    info.flags = info.listing.isEmpty() ? 0 : quint32(ZProtocolInfoPrivate::Listing);
    for (const FlagEntry &entry : flagEntries) {
        if (reader.boolean(entry.key, entry.defaultValue)) {
            info.flags |= entry.flag;
        }
    }

    info.inputType = typeFromName(reader.string("input"));
    info.outputType = typeFromName(reader.string("output"));
    info.fileNameUsedForCopying = copyNameSourceFromName(reader.string("fileNameUsedForCopying", QStringLiteral("FromURL")));
    info.defaultMimetype = reader.string("defaultMimetype");
    info.archiveMimetypes = reader.list("archiveMimetype");
    info.icon = reader.string("Icon");
    info.config = reader.string("config", info.name);
    info.maxWorkers = reader.integer("maxInstances", 1);
    info.maxWorkersPerHost = reader.integer("maxInstancesPerHost", 0);
    info.docPath = reader.path("X-DocPath");
    // "X-DocPath" wins; an empty value counts as absent and lets "DocPath" answer.
    if (info.docPath.isEmpty()) {
        info.docPath = reader.path("DocPath");
    }
    info.capabilities = reader.list("Capabilities");
    info.slaveHandlesNotify = reader.list("slaveHandlesNotify");
    info.proxiedBy = reader.string("ProxiedBy");
}

// Gives callers one null test for two cases, an unknown protocol and a factory that no longer
// exists.
ZProtocolInfoFactory::Record findRecord(const QString &protocol)
{
    // Null once the factory is gone at process exit: answer the defaults.
    ZProtocolInfoFactory *factory = ZProtocolInfoFactory::self();
    return factory ? factory->findProtocol(protocol) : ZProtocolInfoFactory::Record();
}

// One field of a protocol's record; an unknown protocol answers the fallback.
template<typename T>
T fieldOf(const QString &protocol, T ZProtocolInfoPrivate::*field, const T &fallback = T())
{
    // The local shared pointer keeps the record alive until the field is copied, even if another
    // thread refills the cache meanwhile.
    const auto record = findRecord(protocol);
    // The raw pointer is needed because QSharedPointer does not overload the member-pointer
    // operator.
    return record ? record.data()->*field : fallback;
}

// A scheme that no worker describes may still be handled by an application
// (mailto:, tel:), whose icon then stands for the protocol.
QString preferredSchemeHandlerIcon(const QString &protocol)
{
    // For "mailto" this asks for the application preferred for "x-scheme-handler/mailto".
    const ZService::Ptr service = ZApplicationTrader::preferredService(QLatin1String("x-scheme-handler/") + protocol);
    return service ? service->icon() : QString();
}
}

ZProtocolInfoPrivate::ZProtocolInfoPrivate(const QString &name, const QString &exec, const QJsonObject &json)
    : name(name)
    , exec(exec)
{
    // Name and exec are already set by the initialiser list, so "config" can default to the name.
    readEntries(*this, JsonReader{json});

    // Only the names go through the translation lookup; the types are identifiers and are read as
    // they stand.
    const QStringList extraNames = ZJsonUtils::readTranslatedValue(json, QStringLiteral("ExtraNames")).toVariant().toStringList();
    const QStringList extraTypes = json.value(QLatin1String("ExtraTypes")).toVariant().toStringList();
    // On a mismatch no extra field is kept at all, since it is unclear which name belongs to which
    // type.
    if (extraNames.size() == extraTypes.size()) {
        extraFields = pairExtraFields(extraNames, extraTypes);
    } else {
        qCWarning(VESK_CORE_LOG) << "Malformed JSON protocol file for protocol:" << name
                                 << ", number of the ExtraNames fields should match the number of ExtraTypes fields";
    }
}

// The name comes from the "protocol" entry inside the file, while the factory files the record
// under the part of the file name before its first dot.
ZProtocolInfoPrivate::ZProtocolInfoPrivate(const QString &path)
{
    // Lives only during construction; the group and reader refer to it, and the record keeps just
    // the values read.
    ZConfig config(path, ZConfig::SimpleConfig);
    const ZConfigGroup group(&config, QStringLiteral("Protocol"));
    const ConfigReader reader{group};

    name = reader.string("protocol");
    exec = reader.path("exec");
    readEntries(*this, reader);
    extraFields = pairExtraFields(reader.list("ExtraNames"), reader.list("ExtraTypes"));
}

QStringList ZProtocolInfo::protocols()
{
    ZProtocolInfoFactory *factory = ZProtocolInfoFactory::self();
    return factory ? factory->protocols() : QStringList();
}

bool ZProtocolInfo::isKnownProtocol(const QString &protocol)
{
    return !findRecord(protocol).isNull();
}

bool ZProtocolInfo::isKnownProtocol(const QUrl &url)
{
    return isKnownProtocol(url.scheme());
}

bool ZProtocolInfo::isFilterProtocol(const QString &protocol)
{
    const auto record = findRecord(protocol);
    // A filter is a known protocol with "source" switched off. The null test comes first so that
    // an unknown protocol is not taken for a filter.
    return record && !record->has(ZProtocolInfoPrivate::Source);
}

bool ZProtocolInfo::isFilterProtocol(const QUrl &url)
{
    return isFilterProtocol(url.scheme());
}

bool ZProtocolInfo::isHelperProtocol(const QString &protocol)
{
    const auto record = findRecord(protocol);
    return record && record->has(ZProtocolInfoPrivate::Helper);
}

bool ZProtocolInfo::isHelperProtocol(const QUrl &url)
{
    return isHelperProtocol(url.scheme());
}

QString ZProtocolInfo::exec(const QString &protocol)
{
    // For a JSON description this is the path of the plug-in file itself; for a ".protocol" file
    // it is the "exec" entry.
    return fieldOf(protocol, &ZProtocolInfoPrivate::exec);
}

ZProtocolInfo::ExtraFieldList ZProtocolInfo::extraFields(const QUrl &url)
{
    const auto record = findRecord(url.scheme());
    return record ? record->extraFields : ExtraFieldList();
}

QString ZProtocolInfo::icon(const QString &protocol)
{
    const auto record = findRecord(protocol);
    // The application's icon is asked for only when there is no record: a known protocol without
    // an icon answers an empty string.
    return record ? record->icon : preferredSchemeHandlerIcon(protocol);
}

QString ZProtocolInfo::config(const QString &protocol)
{
    const auto record = findRecord(protocol);
    // A "config" of "ftp" gives "vesk_ftprc". Protocols that declare the same "config" therefore
    // share one settings file.
    return record ? QStringLiteral("vesk_%1rc").arg(record->config) : QString();
}

int ZProtocolInfo::maxWorkers(const QString &protocol)
{
    return fieldOf(protocol, &ZProtocolInfoPrivate::maxWorkers, 1);
}

int ZProtocolInfo::maxSlaves(const QString &protocol)
{
    return maxWorkers(protocol);
}

int ZProtocolInfo::maxWorkersPerHost(const QString &protocol)
{
    // The fallback is a value-initialised int, so an unknown protocol answers 0.
    return fieldOf(protocol, &ZProtocolInfoPrivate::maxWorkersPerHost);
}

int ZProtocolInfo::maxSlavesPerHost(const QString &protocol)
{
    return maxWorkersPerHost(protocol);
}

bool ZProtocolInfo::determineMimetypeFromExtension(const QString &protocol)
{
    const auto record = findRecord(protocol);
    return record ? record->has(ZProtocolInfoPrivate::DetermineMimetypeFromExtension) : true;
}

QString ZProtocolInfo::defaultMimetype(const QString &protocol)
{
    return fieldOf(protocol, &ZProtocolInfoPrivate::defaultMimetype);
}

QString ZProtocolInfo::docPath(const QString &protocol)
{
    return fieldOf(protocol, &ZProtocolInfoPrivate::docPath);
}

QString ZProtocolInfo::protocolClass(const QString &protocol)
{
    return fieldOf(protocol, &ZProtocolInfoPrivate::protocolClass);
}

bool ZProtocolInfo::showFilePreview(const QString &protocol)
{
    const auto record = findRecord(protocol);
    // Only the default for the lookup below: a "PreviewSettings" entry under the protocol's name
    // overrides it in both directions, even for an unknown protocol.
    const bool declared = record && record->has(ZProtocolInfoPrivate::ShowPreviews);
    const ZConfigGroup group(ZSharedConfig::openConfig(), QStringLiteral("PreviewSettings"));
    return group.readEntry(protocol, declared);
}

QStringList ZProtocolInfo::capabilities(const QString &protocol)
{
    return fieldOf(protocol, &ZProtocolInfoPrivate::capabilities);
}

QStringList ZProtocolInfo::archiveMimetypes(const QString &protocol)
{
    return fieldOf(protocol, &ZProtocolInfoPrivate::archiveMimetypes);
}

QStringList ZProtocolInfo::slaveHandlesNotify(const QString &protocol)
{
    return fieldOf(protocol, &ZProtocolInfoPrivate::slaveHandlesNotify);
}

QString ZProtocolInfo::proxiedBy(const QString &protocol)
{
    return fieldOf(protocol, &ZProtocolInfoPrivate::proxiedBy);
}
