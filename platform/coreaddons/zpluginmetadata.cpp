/*
 * Reads what a plug-in says about itself, from its library or from JSON handed in, and finds
 * plug-ins in folders. The constructors that take data fill one private object through setUp(),
 * and the accessors then only read it. name(), description() and mimeTypes() look inside the
 * BrixPlugin object, while the value() overloads look at the top level of the raw data. A search
 * lists library files, reads the metadata of each and drops invalid, repeated and filtered-out
 * ones.
 */
#include "zpluginmetadata.h"

#include "zjsonutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLibrary>
#include <QPluginLoader>
#include <QSet>
#include <QVariant>

class ZPluginMetaDataPrivate : public QSharedData
{
public:
    void setUp(const QJsonObject &metaData, const QString &file)
    {
        rawData = metaData;
        fileName = file;
        description = rawData.value(QLatin1String("BrixPlugin")).toObject();
        pluginId = description.value(QLatin1String("Id")).toString();
        // Without an Id the file name serves: /lib/thumb.v2.so gives thumb.v2, as only the last
        // suffix is cut. With no file name either, the id stays empty and the object ends up
        // invalid.
        if (pluginId.isEmpty() && !fileName.isEmpty()) {
            pluginId = QFileInfo(fileName).completeBaseName();
        }
    }

    QString fileName;
    QString pluginId;
    QJsonObject rawData;
    QJsonObject description;
    bool valid = false;
};

ZPluginMetaData::ZPluginMetaData()
    : d(new ZPluginMetaDataPrivate)
{
}

ZPluginMetaData::ZPluginMetaData(const QString &fileName)
    : d(new ZPluginMetaDataPrivate)
{
    // metaData() scans the file for Qt's metadata section; the library is
    // not mapped for execution, so reading many plug-ins stays cheap and
    // runs none of their code.
    QPluginLoader loader(fileName);
    const QJsonObject qtMetaData = loader.metaData();
    const QString resolved = loader.fileName();
    d->setUp(qtMetaData.value(QLatin1String("MetaData")).toObject(), resolved.isEmpty() ? fileName : resolved);
    // The id alone is not enough, because setUp() derives one from the file name: a library
    // without Qt metadata gets an id but stays invalid.
    d->valid = !qtMetaData.isEmpty() && !d->pluginId.isEmpty();
}

ZPluginMetaData::ZPluginMetaData(const QJsonObject &metaData, const QString &fileName)
    : d(new ZPluginMetaDataPrivate)
{
    d->setUp(metaData, fileName);
    d->valid = !d->pluginId.isEmpty();
}

ZPluginMetaData::ZPluginMetaData(const ZPluginMetaData &other) = default;
ZPluginMetaData &ZPluginMetaData::operator=(const ZPluginMetaData &other) = default;
ZPluginMetaData::~ZPluginMetaData() = default;

bool ZPluginMetaData::isValid() const
{
    return d->valid;
}

QString ZPluginMetaData::fileName() const
{
    return d->fileName;
}

QString ZPluginMetaData::pluginId() const
{
    return d->pluginId;
}

QJsonObject ZPluginMetaData::rawData() const
{
    return d->rawData;
}

QString ZPluginMetaData::name() const
{
    return ZJsonUtils::readTranslatedString(d->description, QStringLiteral("Name"));
}

QString ZPluginMetaData::description() const
{
    return ZJsonUtils::readTranslatedString(d->description, QStringLiteral("Description"));
}

QStringList ZPluginMetaData::mimeTypes() const
{
    return d->description.value(QLatin1String("MimeTypes")).toVariant().toStringList();
}

QString ZPluginMetaData::value(const QString &key, const QString &defaultValue) const
{
    const QJsonValue value = d->rawData.value(key);
    return value.isString() ? value.toString() : defaultValue;
}

// Without this overload a string literal as default would pick the bool one, since C++ prefers the
// built-in pointer conversion to one through QString.
QString ZPluginMetaData::value(const QString &key, const char *defaultValue) const
{
    return value(key, QString::fromUtf8(defaultValue));
}

int ZPluginMetaData::value(const QString &key, int defaultValue) const
{
    const QJsonValue value = d->rawData.value(key);
    if (value.isString()) {
        bool ok = false;
        // Numbers may be written as text: "42" gives 42, while "42px" gives the default.
        const int number = value.toString().toInt(&ok);
        return ok ? number : defaultValue;
    }
    return value.toInt(defaultValue);
}

bool ZPluginMetaData::value(const QString &key, bool defaultValue) const
{
    const QJsonValue value = d->rawData.value(key);
    if (value.isString()) {
        const QString text = value.toString();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return false;
        }
        // Other text, such as "1" or "yes", counts as no answer.
        return defaultValue;
    }
    return value.toBool(defaultValue);
}

QStringList ZPluginMetaData::value(const QString &key, const QStringList &defaultValue) const
{
    const QJsonValue value = d->rawData.value(key);
    // A lone string becomes a list of one and is not split, so "a,b" stays a single entry.
    if (value.isString()) {
        return QStringList{value.toString()};
    }
    if (!value.isArray()) {
        return defaultValue;
    }
    return value.toVariant().toStringList();
}

bool ZPluginMetaData::operator==(const ZPluginMetaData &other) const
{
    // Equal file names and data can still differ in validity: for a library without Qt metadata
    // the file constructor gives an invalid object, while the JSON constructor, given an empty
    // object and the same name, gives a valid one.
    return d == other.d || (d->fileName == other.d->fileName && d->rawData == other.d->rawData && d->valid == other.d->valid);
}

namespace
{
// A relative directory is looked up below each library path in Qt's order, so "brix" with the
// paths /a and /b gives /a/brix and /b/brix. findPlugins() relies on this order to choose between
// copies.
QStringList searchFolders(const QString &directory)
{
    if (QDir::isAbsolutePath(directory)) {
        return QStringList{directory};
    }
    QStringList folders;
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    folders.reserve(libraryPaths.size());
    for (const QString &path : libraryPaths) {
        folders.append(path + QLatin1Char('/') + directory);
    }
    return folders;
}
}

QStringList ZPluginMetaData::findPluginFiles(const QString &directory)
{
    QStringList files;
    for (const QString &folder : searchFolders(directory)) {
        const QDir dir(folder);
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        for (const QString &name : names) {
            const QString path = dir.absoluteFilePath(name);
            if (QLibrary::isLibrary(path)) {
                files.append(path);
            }
        }
    }
    return files;
}

QVector<ZPluginMetaData> ZPluginMetaData::findPlugins(const QString &directory, std::function<bool(const ZPluginMetaData &)> filter)
{
    QVector<ZPluginMetaData> plugins;
    // A plug-in installed twice (say, a user copy before the system one)
    // is offered once, in the copy that comes first in the search order.
    QSet<QString> seenIds;
    for (const QString &path : findPluginFiles(directory)) {
        const ZPluginMetaData metaData(path);
        if (!metaData.isValid() || seenIds.contains(metaData.pluginId())) {
            continue;
        }
        // The id is taken before the filter runs, so when the filter refuses the first copy, a
        // later copy is not offered in its place.
        seenIds.insert(metaData.pluginId());
        if (!filter || filter(metaData)) {
            plugins.append(metaData);
        }
    }
    return plugins;
}

// The metadata of every candidate is read, since the filter cannot stop the search. Ids are unique
// in the result, so there is at most one match; without one the returned object is invalid.
ZPluginMetaData ZPluginMetaData::findPluginById(const QString &directory, const QString &pluginId)
{
    const QVector<ZPluginMetaData> plugins = findPlugins(directory, [&pluginId](const ZPluginMetaData &metaData) {
        return metaData.pluginId() == pluginId;
    });
    return plugins.isEmpty() ? ZPluginMetaData() : plugins.first();
}
