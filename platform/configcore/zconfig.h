#ifndef ZCONFIG_H
#define ZCONFIG_H

#include "zconfigbase.h"
#include "zconfiggroup.h"

#include <QMap>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QString>

class ZConfigPrivate;

/**
 * One configuration file, read into memory.
 *
 * The file is INI-style text: "[Group]" headers ("[Parent][Child]" for
 * nested groups), "key=value" lines, "#" comments. Keys before the first
 * header form the unnamed group "<default>". A value of "Name[de]" is the
 * German form of "Name" and is preferred when the current locale is German.
 *
 * A relative file name is looked up in the folders of the location type
 * (QStandardPaths::standardLocations()): the system folders are read first,
 * lowest priority last in that list, and the user's writable folder last of
 * all, so that its values win; changes are written only to the user's file.
 * An absolute file name names the one file to read and write. An empty name
 * makes a configuration that lives in memory only and reads no file at all.
 *
 * Changes stay in memory until sync(), which writes back only the entries
 * that this object changed: other programs may edit the same file.
 *
 * A ZConfig is used on one thread at a time; ZSharedConfig gives each
 * thread its own shared instance.
 */
class BRIX5CONFIGCORE_EXPORT ZConfig : public ZConfigBase
{
public:
    /** Which files are read besides the named one. */
    enum OpenFlag {
        /** Just the user's file (or the absolute file). */
        SimpleConfig = 0x00,
        /** Also the global settings ("brixglobals"), beneath the file's own values. */
        IncludeGlobals = 0x01,
        /** Also the files of the same name in the system folders of the location. */
        CascadeConfig = 0x02,
        NoCascade = IncludeGlobals,
        NoGlobals = CascadeConfig,
        FullConfig = IncludeGlobals | CascadeConfig,
    };
    Q_DECLARE_FLAGS(OpenFlags, OpenFlag)

    explicit ZConfig(const QString &fileName = QString(),
                     OpenFlags mode = FullConfig,
                     QStandardPaths::StandardLocation type = QStandardPaths::GenericConfigLocation);
    ~ZConfig() override;

    /** The file name as given (for a shared main configuration, "<appname>rc"). */
    QString name() const;

    /** The location type that relative names are looked up in. */
    QStandardPaths::StandardLocation locationType() const;

    OpenFlags openFlags() const;

    /**
     * The file that sync() writes: the absolute name, or the name in the
     * writable folder of the location. Empty for an in-memory configuration.
     */
    QString mainFilePath() const;

    /** Writes pending changes first, then reads all files anew. */
    void reparseConfiguration();

    /**
     * Writes the entries changed since the last read or sync into the
     * user's file, merged into its current contents. True when there was
     * nothing to write or everything was written; false (changes kept
     * pending) when the file could not be read safely or written.
     */
    bool sync() override;

    /** True when there are changes that sync() would write. */
    bool isDirty() const;

    void markAsClean() override;

    /** Drops the pending changes and reads the files anew. */
    void rollback();

    bool isImmutable() const override;

    QStringList groupList() const override;

    /**
     * All entries of a group (the "<default>" group for an empty name),
     * values read as plain strings, localized values chosen for the current
     * locale and listed under their plain key.
     */
    QMap<QString, QString> entryMap(const QString &group = QString()) const;

    /** The name of the application's own configuration: applicationName() + "rc". */
    static QString mainConfigName();

protected:
    bool hasGroupImpl(const QString &group) const override;
    ZConfigGroup groupImpl(const QString &group) override;
    const ZConfigGroup groupImpl(const QString &group) const override;
    void deleteGroupImpl(const QString &group, WriteConfigFlags flags) override;
    bool isGroupImmutableImpl(const QString &group) const override;

private:
    friend class ZConfigGroup;
    friend class ZConfigGroupPrivate;
    friend class ZSharedConfig;
    Q_DISABLE_COPY(ZConfig)
    QScopedPointer<ZConfigPrivate> const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZConfig::OpenFlags)

#endif
