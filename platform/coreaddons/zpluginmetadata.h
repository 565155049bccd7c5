#ifndef ZPLUGINMETADATA_H
#define ZPLUGINMETADATA_H

#include "brix5coreaddons_export.h"

#include <QJsonObject>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class ZPluginMetaDataPrivate;

/**
 * The JSON metadata of a Qt plug-in, read from the plug-in file without
 * loading its code.
 *
 * rawData() is the object the plug-in embeds with Q_PLUGIN_METADATA (the
 * "MetaData" object of Qt's plug-in metadata). Its optional "BrixPlugin"
 * object describes the plug-in itself:
 * @code
 * { "BrixPlugin": { "Id": "myplugin", "Name": "My Plugin", "Name[de]": "Mein Plugin",
 *                   "Description": "...", "MimeTypes": ["text/plain"] },
 *   "X-Oprel-InitialPreference": 5 }
 * @endcode
 * Without an "Id" the plug-in id is the file's name without its suffix.
 */
class BRIX5COREADDONS_EXPORT ZPluginMetaData
{
public:
    /** Invalid metadata. */
    ZPluginMetaData();
    /**
     * Reads the metadata of the plug-in at @p fileName (an absolute path,
     * or a name that Qt's plug-in loader resolves against the library
     * paths). Invalid when the file is not a Qt plug-in.
     */
    explicit ZPluginMetaData(const QString &fileName);
    /**
     * Metadata given directly (for plug-ins described outside their file):
     * @p metaData plays the part of rawData(). Valid when it yields a
     * plug-in id.
     */
    ZPluginMetaData(const QJsonObject &metaData, const QString &fileName);
    ZPluginMetaData(const ZPluginMetaData &other);
    ZPluginMetaData &operator=(const ZPluginMetaData &other);
    ~ZPluginMetaData();

    bool isValid() const;
    /** Path of the plug-in file. */
    QString fileName() const;
    /** "BrixPlugin"/"Id", else the file name without folder and suffix. */
    QString pluginId() const;
    /** The plug-in's own metadata object. */
    QJsonObject rawData() const;
    /** "BrixPlugin"/"Name", translated for the default locale. */
    QString name() const;
    /** "BrixPlugin"/"Description", translated for the default locale. */
    QString description() const;
    /** "BrixPlugin"/"MimeTypes". */
    QStringList mimeTypes() const;

    /**
     * Top-level entries of rawData(). A value of another JSON type than
     * asked for gives @p defaultValue, except that numbers and booleans
     * may also be written as strings, and a single string counts as a
     * one-element list.
     */
    QString value(const QString &key, const QString &defaultValue = QString()) const;
    QString value(const QString &key, const char *defaultValue) const;
    int value(const QString &key, int defaultValue) const;
    bool value(const QString &key, bool defaultValue) const;
    QStringList value(const QString &key, const QStringList &defaultValue) const;

    /** Same file and same metadata. */
    bool operator==(const ZPluginMetaData &other) const;
    bool operator!=(const ZPluginMetaData &other) const
    {
        return !(*this == other);
    }

    /**
     * All plug-ins in @p directory that @p filter accepts (all when no
     * filter is given). A relative @p directory is searched below every
     * entry of QCoreApplication::libraryPaths(), in that order; an absolute
     * one as it is. Files of one folder come in name order. When several
     * files carry the same plug-in id, only the first found counts.
     */
    static QVector<ZPluginMetaData> findPlugins(const QString &directory, std::function<bool(const ZPluginMetaData &)> filter = {});

    /**
     * The files findPlugins() reads for @p directory, in its order, without
     * reading any: for a caller that stops at the first plug-in it needs.
     * Two files may carry one plug-in id.
     */
    static QStringList findPluginFiles(const QString &directory);

    /** The plug-in of @p directory whose id is @p pluginId, or invalid metadata. */
    static ZPluginMetaData findPluginById(const QString &directory, const QString &pluginId);

private:
    QSharedDataPointer<ZPluginMetaDataPrivate> d;
};

Q_DECLARE_TYPEINFO(ZPluginMetaData, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(ZPluginMetaData)

#endif
