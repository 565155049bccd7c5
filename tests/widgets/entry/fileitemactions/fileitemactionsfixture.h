#ifndef FILEITEMACTIONSFIXTURE_H
#define FILEITEMACTIONSFIXTURE_H

#include "applicationfixture.h"

#include <zconfiggroup.h>
#include <zfileitem.h>
#include <zfileitemlist.h>
#include <zfileitemlistproperties.h>
#include <zsharedconfig.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

/**
 * What the file-item action suites share: an application fixture (fake
 * applications, programs on PATH recording their arguments), the folders
 * service menus come from, real files to make items of, and a way to read
 * a menu back as text.
 */
class FileItemActionsFixture : public ApplicationFixture
{
public:
    FileItemActionsFixture()
    {
        QDir().mkpath(m_files.path() + QLatin1String("/folder"));
        QDir().mkpath(m_files.path() + QLatin1String("/other folder"));
        writeItemFile(QStringLiteral("notes.txt"), "some notes\n");
        writeItemFile(QStringLiteral("more.txt"), "more notes\n");
        writeItemFile(QStringLiteral("table.csv"), "a,b\n1,2\n");
        writeItemFile(QStringLiteral("picture.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, '\0'));
        writeItemFile(QStringLiteral("paper.pdf"), "%PDF-1.4\n%%EOF\n");
        writeItemFile(QStringLiteral("script.sh"), "#!/bin/sh\nexit 0\n");
        writeItemFile(QStringLiteral("readonly.txt"), "locked\n");
        QFile::setPermissions(itemPath(QStringLiteral("readonly.txt")), QFileDevice::ReadOwner);
        writeItemFile(QStringLiteral("disk.desktop"), "[Desktop Entry]\nType=FSDevice\nName=Disk\nDev=/dev/vt-no-such-disk\n");
    }

    /** The trusted service-menu folder of the installed (system) data. */
    QString systemServiceMenus() const
    {
        return root() + QLatin1String("/data/vesk/servicemenus");
    }
    /** The user's own service-menu folder; files there are not trusted unless executable. */
    static QString userServiceMenus()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/vesk/servicemenus");
    }
    /** Legacy services (PalimoPopupMenu/Plugin, ZFileItemAction/Plugin) of the installed data. */
    QString legacyServices() const
    {
        return root() + QLatin1String("/data/zservices5");
    }

    /** Removes every service menu, legacy service and show switch of earlier tests. */
    void clearServiceMenus()
    {
        QDir(systemServiceMenus()).removeRecursively();
        QDir(userServiceMenus()).removeRecursively();
        QDir(legacyServices()).removeRecursively();
        QFile::remove(userConfig() + QLatin1String("/zservicemenurc"));
        QFile::remove(itemPath(QStringLiteral("folder/.directory")));
        ZConfigGroup restrictions(ZSharedConfig::openConfig(), QStringLiteral("Brix Action Restrictions"));
        restrictions.deleteGroup();
    }

    /** Sets the show switch of an action or plug-in in "zservicemenurc". */
    static void setShown(const QString &name, bool shown)
    {
        VeskTest::writeFile(userConfig() + QLatin1String("/zservicemenurc"),
                            readFile(userConfig() + QLatin1String("/zservicemenurc")) + "[Show]\n" + name.toUtf8() + "=" + (shown ? "true" : "false") + "\n");
    }

    /** Refuses (or allows) an action of "Brix Action Restrictions". */
    static void restrict(const QString &action, bool allowed = false)
    {
        ZConfigGroup restrictions(ZSharedConfig::openConfig(), QStringLiteral("Brix Action Restrictions"));
        restrictions.writeEntry(action, allowed);
    }

    /**
     * A service-menu desktop file: @p keys in the desktop group, and one
     * desktop action per name of @p actions ("_SEPARATOR_" for a
     * separator), its text the name with a capital first letter unless
     * @p actionKeys gives a "Name", its command the recorder "vt_menu".
     */
    static QByteArray serviceMenu(const QByteArray &keys, const QList<QByteArray> &actions, const QByteArray &actionKeys = QByteArray())
    {
        QByteArray contents = "[Desktop Entry]\nType=Service\nName=Test menu\n" + keys + "\nActions=";
        for (const QByteArray &action : actions) {
            contents += action + ';';
        }
        contents += '\n';
        for (const QByteArray &action : actions) {
            if (action == "_SEPARATOR_") {
                continue;
            }
            contents += "[Desktop Action " + action + "]\n";
            if (!actionKeys.contains("Name=")) {
                contents += "Name=" + action.left(1).toUpper() + action.mid(1) + '\n';
            }
            contents += actionKeys + "\nExec=vt_menu %F\n";
        }
        return contents;
    }

    QString itemPath(const QString &name) const
    {
        return m_files.path() + QLatin1Char('/') + name;
    }

    /**
     * Items by short names, comma-separated: "txt", "txt2", "csv", "png",
     * "pdf", "sh", "ro" (read-only text), "device" (a device desktop
     * file), "dir", "dir2", "trash" and "sftp" (remote text files),
     * "remotedir" (an sftp folder); "" for none.
     */
    ZFileItemList items(const QString &names) const
    {
        ZFileItemList list;
        const QStringList parts = names.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : parts) {
            list.append(item(name));
        }
        return list;
    }

    ZFileItem item(const QString &name) const
    {
        static const QHash<QString, QString> files{
            {QStringLiteral("txt"), QStringLiteral("notes.txt")},
            {QStringLiteral("txt2"), QStringLiteral("more.txt")},
            {QStringLiteral("csv"), QStringLiteral("table.csv")},
            {QStringLiteral("png"), QStringLiteral("picture.png")},
            {QStringLiteral("pdf"), QStringLiteral("paper.pdf")},
            {QStringLiteral("sh"), QStringLiteral("script.sh")},
            {QStringLiteral("ro"), QStringLiteral("readonly.txt")},
            {QStringLiteral("device"), QStringLiteral("disk.desktop")},
            {QStringLiteral("dir"), QStringLiteral("folder")},
            {QStringLiteral("dir2"), QStringLiteral("other folder")},
        };
        if (files.contains(name)) {
            return ZFileItem(QUrl::fromLocalFile(itemPath(files.value(name))));
        }
        if (name == QLatin1String("trash")) {
            return ZFileItem(QUrl(QStringLiteral("trash:/0-notes.txt")), QStringLiteral("text/plain"), S_IFREG);
        }
        if (name == QLatin1String("sftp")) {
            return ZFileItem(QUrl(QStringLiteral("sftp://vt.example/notes.txt")), QStringLiteral("text/plain"), S_IFREG);
        }
        if (name == QLatin1String("remotedir")) {
            return ZFileItem(QUrl(QStringLiteral("sftp://vt.example/folder")), QStringLiteral("inode/directory"), S_IFDIR);
        }
        // Any other name is a local file of that name, made on demand.
        const QString path = itemPath(name);
        if (!QFileInfo::exists(path)) {
            VeskTest::writeFile(path, "x\n");
        }
        return ZFileItem(QUrl::fromLocalFile(path));
    }

    /**
     * The menu as text: entries separated by "|", a submenu as
     * "Title{...}", a separator as "-". Hidden actions are left out.
     */
    static QString describe(const QMenu *menu)
    {
        QStringList parts;
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            if (!action->isVisible()) {
                continue;
            }
            if (action->isSeparator()) {
                parts << QStringLiteral("-");
            } else if (action->menu()) {
                parts << action->text() + QLatin1Char('{') + describe(action->menu()) + QLatin1Char('}');
            } else {
                parts << action->text();
            }
        }
        return parts.join(QLatin1Char('|'));
    }

    /** The object names of the menu's entries, in the same form as describe(). */
    static QString describeNames(const QMenu *menu)
    {
        QStringList parts;
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            if (action->isSeparator()) {
                parts << QStringLiteral("-");
            } else if (action->menu()) {
                parts << action->objectName() + QLatin1Char('{') + describeNames(action->menu()) + QLatin1Char('}');
            } else {
                parts << action->objectName();
            }
        }
        return parts.join(QLatin1Char('|'));
    }

    /** The first action, in this menu or below, whose text is @p text. */
    static QAction *findAction(const QMenu *menu, const QString &text)
    {
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            if (action->text() == text) {
                return action;
            }
            if (action->menu()) {
                if (QAction *found = findAction(action->menu(), text)) {
                    return found;
                }
            }
        }
        return nullptr;
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void writeItemFile(const QString &name, const QByteArray &contents)
    {
        VeskTest::writeFile(itemPath(name), contents);
    }

    QTemporaryDir m_files;
};

#endif
