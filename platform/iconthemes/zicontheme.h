#ifndef ZICONTHEME_H
#define ZICONTHEME_H

#include "brix5iconthemes_export.h"

#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

class ZIconThemeData;

/**
 * One icon theme as its "index.theme" describes it: its name, the themes
 * it inherits from, and its folders of icons with the sizes they serve.
 * The theme is read from the first icon base folder that has it (the
 * user's "~/.icons", then "icons" below each XDG data folder).
 */
class BRIX5ICONTHEMES_EXPORT ZIconTheme
{
public:
    /** How a theme folder's size applies. */
    enum DirectoryType {
        Fixed,
        Scalable,
        Threshold,
    };

    /** An invalid theme. */
    ZIconTheme();
    /** The theme named @p name (its folder name), read from the base folders. */
    explicit ZIconTheme(const QString &name);
    ZIconTheme(const ZIconTheme &other);
    ZIconTheme &operator=(const ZIconTheme &other);
    ~ZIconTheme();

    /** Whether an "index.theme" was found and named at least one folder. */
    bool isValid() const;
    /** The folder name the theme was asked for. */
    QString internalName() const;
    /** The "Name" of the index, else the folder name. */
    QString name() const;
    /** The "Inherits" list. */
    QStringList inherits() const;
    /** Folders of the theme (relative, as the index lists them). */
    QStringList directories() const;

    /**
     * The file of icon @p iconName for @p size pixels: one from a folder
     * made for that size, else the one of the nearest size; empty when the
     * theme has none.
     */
    QString iconPath(const QString &iconName, int size) const;

    /** The folders in which icons and themes are looked for, in order. */
    static QStringList iconBaseDirs();

private:
    QSharedDataPointer<ZIconThemeData> d;
};

#endif
