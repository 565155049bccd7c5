#ifndef ZDESKTOPFILE_H
#define ZDESKTOPFILE_H

#include "zconfig.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

/**
 * A desktop-entry file (".desktop"): a configuration file whose group
 * "Desktop Entry" describes an application, a link, a device or a MIME
 * type, and whose groups "Desktop Action <name>" describe extra actions.
 *
 * Values are read as in any configuration file: "Name[de]" is preferred
 * over "Name" in a German locale, and the escapes \s, \n, \t, \r and \\
 * are decoded. The file is read and written on its own, without cascading
 * and without the global settings.
 */
class BRIX5CONFIGCORE_EXPORT ZDesktopFile : public ZConfig
{
public:
    /**
     * The file at @p fileName: an absolute path, or a name relative to the
     * folders of @p resourceType (the first one holding it; the writable
     * folder when none does).
     */
    explicit ZDesktopFile(QStandardPaths::StandardLocation resourceType, const QString &fileName);
    /** As above, relative names being looked up in the applications folders. */
    explicit ZDesktopFile(const QString &fileName);
    ~ZDesktopFile() override;

    /** Whether @p path names a desktop-entry file by its name: it ends with ".desktop". */
    static bool isDesktopFile(const QString &path);

    /**
     * Whether the desktop-entry file at @p path may be run without asking
     * the user. Files installed in the system's data folders and files in
     * the user's applications folders are trusted (after following
     * symbolic links, so that a link placed there does not lend trust to a
     * file elsewhere); any other file only when it is executable and the
     * "run_desktop_files" action is authorized. A relative path is taken as
     * relative to the data folders; a file that does not exist is not
     * authorized.
     */
    static bool isAuthorizedDesktopFile(const QString &path);

    /** The absolute path of the file. */
    QString fileName() const;

    /**
     * The group "Desktop Entry". The group refers to this object and must
     * not outlive it; writes through it are stored by sync().
     */
    ZConfigGroup desktopGroup() const;

    /** "Type": "Application", "Link", "FSDevice", "MimeType", "Service", ... */
    QString readType() const;
    /** "Icon". */
    QString readIcon() const;
    /** "Name". */
    QString readName() const;
    /** "Comment". */
    QString readComment() const;
    /** "GenericName". */
    QString readGenericName() const;
    /** "Path": the working folder, with environment variables expanded. */
    QString readPath() const;
    /** "Dev": the device of an "FSDevice" entry. */
    QString readDevice() const;
    /**
     * "URL" of a link, with environment variables expanded; an absolute
     * local path is turned into a "file" URL. Empty for a device entry: no
     * mount table is read, so a device has no mount point to link to.
     */
    QString readUrl() const;
    /** "X-DocPath", or "DocPath" when that is absent. */
    QString readDocPath() const;
    /** "Actions": the names of the entry's extra actions. */
    QStringList readActions() const;
    /** "MimeType": the MIME types an application opens. */
    QStringList readMimeTypes() const;

    /** Whether the group "Desktop Action <name>" exists. */
    bool hasActionGroup(const QString &name) const;
    /** The group "Desktop Action <name>". */
    ZConfigGroup actionGroup(const QString &name) const;

    bool hasLinkType() const;
    bool hasApplicationType() const;
    bool hasMimeTypeType() const;
    bool hasDeviceType() const;

    /** "NoDisplay" or "Hidden" set: menus are not to show the entry. */
    bool noDisplay() const;

    /**
     * Whether the program named by "TryExec" is installed: an absolute path
     * must be executable, a bare name must be found in PATH. True when the
     * key is absent or empty.
     */
    bool tryExec() const;

private:
    Q_DISABLE_COPY(ZDesktopFile)
};

#endif
