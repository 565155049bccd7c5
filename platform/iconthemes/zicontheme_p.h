#ifndef ZICONTHEME_P_H
#define ZICONTHEME_P_H

#include "zicontheme.h"

#include <QByteArray>
#include <QList>

struct BRIX5ICONTHEMES_TESTS_EXPORT ZIconThemeDirectory {
    QString path;
    QString context;
    int size = 0;
    int scale = 1;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    ZIconTheme::DirectoryType type = ZIconTheme::Threshold;

    bool matchesSize(int wanted) const;
    int sizeDistance(int wanted) const;
};

struct ZIconThemeIndex {
    /** An "[Icon Theme]" group was there. */
    bool valid = false;
    QString name;
    QString comment;
    QStringList inherits;
    QList<ZIconThemeDirectory> directories;
};

/**
 * Reads an "index.theme". Anything malformed is left out: lines that are
 * neither a group header nor key=value, folders without a positive size,
 * absolute folder names or names that climb out of the theme with "..".
 */
BRIX5ICONTHEMES_TESTS_EXPORT ZIconThemeIndex parseIconThemeIndex(const QByteArray &data);

class ZIconThemeData : public QSharedData
{
public:
    QString internalName;
    ZIconThemeIndex index;
    /** The theme's folders below the base folders, those that exist. */
    QStringList themeDirs;
};

#endif
