/*
 * Reads a theme's index into a shared data object that stays unchanged afterwards, and answers
 * icon lookups from it. The constructor collects the theme's folders and hands the index bytes to
 * parseIconThemeIndex(), which sorts the lines into groups and then builds a size rule for each
 * usable folder. iconPath() applies those rules through matchesSize() and sizeDistance() and tests
 * the disk on every lookup, as no icon files are remembered here.
 */
#include "zicontheme.h"
#include "zicontheme_p.h"
#include "ziconthemesdebug_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QStandardPaths>

namespace
{
// Sizes beyond this are no icon size but a typo or a hostile file; they
// would only make the distance sums overflow.
constexpr int MaxIconSize = 8192;
constexpr int MaxDirectories = 10000;
// A real index is a few kilobytes; this bounds the work on a broken one.
constexpr int MaxIndexSize = 4 * 1024 * 1024;

int readSize(const QString &value, int fallback, int lowest)
{
    // Only a parsed number is clamped, not the fallback: with lowest 0, "-5" gives 0, "9000" gives
    // 8192 and "abc" the fallback.
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (!ok) {
        return fallback;
    }
    return qBound(lowest, number, MaxIconSize);
}

QStringList readList(const QString &value)
{
    // Order is kept, since it later decides the search order: "a, b,,a" gives a, b.
    QStringList list;
    const QStringList parts = value.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty() && !list.contains(trimmed)) {
            list.append(trimmed);
        }
    }
    return list;
}

bool isSafeRelativeDir(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        return false;
    }
    // Compares whole components, so "a..b" passes while "a/../b" does not.
    const QStringList parts = path.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

QStringList imageSuffixes()
{
    // Worked out once. The order is the preference within a folder, and a format Qt has no reader
    // for is left out so that iconPath() doesn't offer a file that can't be loaded.
    static const QStringList suffixes = [] {
        QStringList found;
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        for (const char *suffix : {"png", "svg", "xpm"}) {
            if (formats.contains(QByteArray(suffix))) {
                found.append(QLatin1Char('.') + QLatin1String(suffix));
            }
        }
        return found;
    }();
    return suffixes;
}
}

bool ZIconThemeDirectory::matchesSize(int wanted) const
{
    // With size 22 and threshold 2 a Threshold folder serves 20 to 24, while a Fixed one serves 22
    // alone.
    switch (type) {
    case ZIconTheme::Fixed:
        return wanted == size;
    case ZIconTheme::Scalable:
        return minSize <= wanted && wanted <= maxSize;
    case ZIconTheme::Threshold:
        return size - threshold <= wanted && wanted <= size + threshold;
    }
    return false;
}

int ZIconThemeDirectory::sizeDistance(int wanted) const
{
    // Measures from the nearest edge of the served range. For size 22 and threshold 2, 16 is 4
    // away (20 - 16) and 32 is 8 away (32 - 24).
    switch (type) {
    case ZIconTheme::Fixed:
        return qAbs(size - wanted);
    case ZIconTheme::Scalable:
        if (wanted < minSize) {
            return minSize - wanted;
        }
        return wanted > maxSize ? wanted - maxSize : 0;
    case ZIconTheme::Threshold:
        if (wanted < size - threshold) {
            return size - threshold - wanted;
        }
        return wanted > size + threshold ? wanted - size - threshold : 0;
    }
    return 0;
}

ZIconThemeIndex parseIconThemeIndex(const QByteArray &data)
{
    ZIconThemeIndex index;
    if (data.size() > MaxIndexSize) {
        return index;
    }
    // Groups by name: the theme's own and one per folder.
    QHash<QString, QHash<QString, QString>> groups;
    QString group;
    const QList<QByteArray> lines = data.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1Char('['))) {
            if (!text.endsWith(QLatin1Char(']'))) {
                // A broken header also ends the group before it; otherwise the keys that follow
                // would be counted to the wrong folder.
                group.clear();
                continue;
            }
            group = text.mid(1, text.size() - 2);
            continue;
        }
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals <= 0 || group.isEmpty()) {
            continue;
        }
        // A translated key such as "Name[de]" stays a key of its own and doesn't compete with
        // "Name".
        const QString key = text.left(equals).trimmed();
        // The first value of a key counts, as in the other readers of
        // these files.
        QHash<QString, QString> &entries = groups[group];
        if (!entries.contains(key)) {
            entries.insert(key, text.mid(equals + 1).trimmed());
        }
    }

    const auto theme = groups.constFind(QStringLiteral("Icon Theme"));
    if (theme == groups.constEnd()) {
        return index;
    }
    // Set even when no folder survives below; ZIconTheme::isValid() checks for folders separately.
    index.valid = true;
    index.name = theme->value(QStringLiteral("Name"));
    index.comment = theme->value(QStringLiteral("Comment"));
    index.inherits = readList(theme->value(QStringLiteral("Inherits")));
    QStringList dirs = readList(theme->value(QStringLiteral("Directories")));
    for (const QString &scaled : readList(theme->value(QStringLiteral("ScaledDirectories")))) {
        if (!dirs.contains(scaled)) {
            dirs.append(scaled);
        }
    }
    for (const QString &dir : qAsConst(dirs)) {
        if (index.directories.size() >= MaxDirectories) {
            break;
        }
        if (!isSafeRelativeDir(dir)) {
            continue;
        }
        const auto entries = groups.constFind(dir);
        if (entries == groups.constEnd()) {
            continue;
        }
        ZIconThemeDirectory directory;
        directory.path = dir;
        // A missing or unreadable Size becomes 0, which drops the folder.
        directory.size = readSize(entries->value(QStringLiteral("Size")), 0, 0);
        if (directory.size <= 0) {
            continue;
        }
        directory.scale = qBound(1, readSize(entries->value(QStringLiteral("Scale")), 1, 1), 16);
        directory.context = entries->value(QStringLiteral("Context"));
        directory.minSize = readSize(entries->value(QStringLiteral("MinSize")), directory.size, 1);
        directory.maxSize = readSize(entries->value(QStringLiteral("MaxSize")), directory.size, 1);
        // Keeps the range from being empty. Size 48 with only MinSize 64 given has a default
        // maximum of 48 and ends up as 48 to 64.
        if (directory.minSize > directory.maxSize) {
            qSwap(directory.minSize, directory.maxSize);
        }
        directory.threshold = readSize(entries->value(QStringLiteral("Threshold")), 2, 0);
        // Missing and unknown types both end as Threshold.
        const QString type = entries->value(QStringLiteral("Type"), QStringLiteral("Threshold"));
        if (type == QLatin1String("Fixed")) {
            directory.type = ZIconTheme::Fixed;
        } else if (type == QLatin1String("Scalable")) {
            directory.type = ZIconTheme::Scalable;
        } else {
            directory.type = ZIconTheme::Threshold;
        }
        index.directories.append(directory);
    }
    return index;
}

ZIconTheme::ZIconTheme()
    : d(new ZIconThemeData)
{
}

ZIconTheme::ZIconTheme(const QString &name)
    : d(new ZIconThemeData)
{
    d->internalName = name;
    // Only a single folder name is accepted; anything else leaves the theme invalid without
    // touching the disk.
    if (name.isEmpty() || !isSafeRelativeDir(name) || name.contains(QLatin1Char('/'))) {
        return;
    }
    const QStringList bases = iconBaseDirs();
    for (const QString &base : bases) {
        const QString dir = base + QLatin1Char('/') + name;
        if (!QFileInfo(dir).isDir()) {
            continue;
        }
        // Kept even when the index comes from another base folder, so icons a user puts below
        // "~/.icons" without an index still add to an installed theme.
        d->themeDirs.append(dir);
        // The first index that parses wins; after a broken one the next base folder gets its turn.
        if (!d->index.valid) {
            QFile file(dir + QStringLiteral("/index.theme"));
            if (file.open(QIODevice::ReadOnly)) {
                // One byte more than the limit is read so that the parser can tell an oversized
                // file and reject it; cut at exactly the limit, it would pass as a whole index.
                d->index = parseIconThemeIndex(file.read(MaxIndexSize + 1));
                if (!d->index.valid) {
                    qCWarning(BRIX_ICONTHEMES_LOG) << "no icon theme in" << file.fileName();
                }
            }
        }
    }
}

// Copies share the data. These are defined here because QSharedDataPointer needs the complete
// ZIconThemeData, which the public header only declares.
ZIconTheme::ZIconTheme(const ZIconTheme &other) = default;
ZIconTheme &ZIconTheme::operator=(const ZIconTheme &other) = default;
ZIconTheme::~ZIconTheme() = default;

bool ZIconTheme::isValid() const
{
    return d->index.valid && !d->index.directories.isEmpty();
}

QString ZIconTheme::internalName() const
{
    return d->internalName;
}

QString ZIconTheme::name() const
{
    return d->index.name.isEmpty() ? d->internalName : d->index.name;
}

QStringList ZIconTheme::inherits() const
{
    return d->index.inherits;
}

QStringList ZIconTheme::directories() const
{
    QStringList dirs;
    for (const ZIconThemeDirectory &directory : qAsConst(d->index.directories)) {
        dirs.append(directory.path);
    }
    return dirs;
}

QString ZIconTheme::iconPath(const QString &iconName, int size) const
{
    if (iconName.isEmpty() || iconName.contains(QLatin1Char('/')) || !isValid()) {
        return QString();
    }
    const QStringList suffixes = imageSuffixes();
    QString closest;
    int closestDistance = INT_MAX;
    for (const ZIconThemeDirectory &directory : qAsConst(d->index.directories)) {
        const bool matches = directory.matchesSize(size);
        const int distance = matches ? 0 : directory.sizeDistance(size);
        // A folder no nearer than the best so far is skipped before any disk access, so on equal
        // distance the one listed first stays. A matching folder is always tried, as a hit there
        // ends the search.
        if (!matches && distance >= closestDistance) {
            continue;
        }
        for (const QString &themeDir : qAsConst(d->themeDirs)) {
            const QString stem = themeDir + QLatin1Char('/') + directory.path + QLatin1Char('/') + iconName;
            for (const QString &suffix : suffixes) {
                const QString candidate = stem + suffix;
                if (!QFileInfo::exists(candidate)) {
                    continue;
                }
                if (matches) {
                    return candidate;
                }
                // For 32 pixels, with folders of 48 and 22 (threshold 2 each) holding the icon, 48
                // is taken first at distance 14, then replaced by 22 at distance 8.
                closest = candidate;
                closestDistance = distance;
                break;
            }
            // Once this folder has given a file, later base folders must not override it.
            if (closestDistance == distance && closest.startsWith(stem)) {
                break;
            }
        }
    }
    return closest;
}

QStringList ZIconTheme::iconBaseDirs()
{
    QStringList dirs;
    // The order is the precedence for both indexes and icon files. Folders are listed whether or
    // not they exist; the users of the list test that.
    dirs.append(QDir::homePath() + QStringLiteral("/.icons"));
    const QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &dataDir : dataDirs) {
        const QString dir = dataDir + QStringLiteral("/icons");
        if (!dirs.contains(dir)) {
            dirs.append(dir);
        }
    }
    return dirs;
}
