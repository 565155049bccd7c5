#ifndef ZICONLOADER_H
#define ZICONLOADER_H

#include "brix5iconthemes_export.h"

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <memory>

class ZIconLoaderPrivate;

/**
 * Finds and loads icons by name from the current icon theme, the themes
 * it inherits from, and "hicolor" last, as the XDG icon theme rules say.
 * The theme is "Theme" in group "Icons" of the global settings
 * ("brixglobals"), "hicolor" when none is set.
 *
 * Paths found are kept; reconfigure() drops them (after the theme or the
 * XDG folders changed). Use it on the GUI thread.
 */
class BRIX5ICONTHEMES_EXPORT ZIconLoader : public QObject
{
    Q_OBJECT

public:
    /** What an icon is for; each has its own default size. */
    enum Group {
        NoGroup = -1,
        Desktop = 0,
        FirstGroup = 0,
        Toolbar,
        MainToolbar,
        Small,
        Panel,
        Dialog,
        LastGroup,
        User,
    };
    Q_ENUM(Group)

    enum StdSizes {
        SizeSmall = 16,
        SizeSmallMedium = 22,
        SizeMedium = 32,
        SizeLarge = 48,
        SizeHuge = 64,
        SizeEnormous = 128,
    };

    /** How an icon is drawn. */
    enum States {
        DefaultState,
        ActiveState,
        DisabledState,
        SelectedState,
        LastState,
    };
    Q_ENUM(States)

    /** The loader of the application. */
    static ZIconLoader *global();

    explicit ZIconLoader(QObject *parent = nullptr);
    ~ZIconLoader() override;

    /** The name of the theme in use. */
    QString theme() const;

    /** The default size of @p group in pixels (0 for NoGroup and User). */
    int currentSize(Group group) const;

    /**
     * The file of icon @p name: @p groupOrSize is a Group, or a size in
     * pixels given as a negative number (-22 for 22 pixels). An absolute
     * path that exists is returned as it is. When there is no such icon the
     * result is empty with @p canReturnNull, else the path of the
     * "unknown" icon (empty when even that is missing).
     */
    QString iconPath(const QString &name, int groupOrSize, bool canReturnNull = false) const;

    /**
     * Icon @p name as a pixmap of @p size pixels (0: the group's size),
     * drawn for @p state, with the icons named in @p overlays drawn over
     * its corners. With @p canReturnNull a missing icon gives a null
     * pixmap, otherwise the "unknown" icon or, when the theme has none, a
     * plain generic one. @p pathStore gets the file loaded (empty for the
     * drawn one).
     */
    QPixmap loadIcon(const QString &name, Group group, int size = 0, int state = DefaultState,
                     const QStringList &overlays = QStringList(), QString *pathStore = nullptr,
                     bool canReturnNull = false) const;

    /**
     * The icon of a MIME type, @p iconName as the type's icon name gives it
     * ("text-plain"); when the theme lacks it, the type's generic icon
     * ("folder" for "inode-directory", else that of the type's media,
     * "text-x-generic"), then "unknown"; never null.
     */
    QPixmap loadMimeTypeIcon(const QString &iconName, Group group, int size = 0, int state = DefaultState,
                             const QStringList &overlays = QStringList(), QString *pathStore = nullptr) const;

public Q_SLOTS:
    /** Reads the theme setting and the XDG folders again and forgets the paths found. */
    void reconfigure();

private:
    std::unique_ptr<ZIconLoaderPrivate> const d;
};

#endif
