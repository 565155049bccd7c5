/*
 * Turns an icon name and a size into a file and then a pixmap, through one lazily filled private
 * object that holds the theme chain and a cache of lookups. The public methods settle the size,
 * then call findIcon(), which builds the chain on first use, asks the themes in order and falls
 * back to loose files; draw() decodes the file found and adds overlays and state. Even const
 * methods write to that shared object, so calls from several threads must not overlap.
 */
#include "ziconloader.h"
#include "zicontheme.h"
#include "ziconthemesdebug_p.h"

#include <zconfig.h>
#include <zconfiggroup.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>

class ZIconLoaderPrivate
{
public:
    void ensureThemes();
    QString findIcon(const QString &name, int size);
    QPixmap draw(const QString &path, int size, int state, const QStringList &overlays);
    static QPixmap genericPixmap(int size);

    bool themesRead = false;
    QString themeName;
    QList<ZIconTheme> themes;
    // (name, size) -> file, empty for "not found".
    QHash<QPair<QString, int>, QString> found;
};

namespace
{
int groupSize(ZIconLoader::Group group)
{
    switch (group) {
    case ZIconLoader::Desktop:
        return ZIconLoader::SizeMedium;
    case ZIconLoader::Toolbar:
    case ZIconLoader::MainToolbar:
        return ZIconLoader::SizeSmallMedium;
    case ZIconLoader::Small:
        return ZIconLoader::SizeSmall;
    case ZIconLoader::Panel:
        return ZIconLoader::SizeLarge;
    case ZIconLoader::Dialog:
        return ZIconLoader::SizeMedium;
    // A result of 0 means there is no default size; iconPath() and loadIcon() then use SizeMedium.
    default:
        return 0;
    }
}

QString unknownIconName()
{
    return QStringLiteral("unknown");
}

// The generic icon of the MIME type that @p iconName is the icon of: the
// one the MIME database gives it ("folder" for "inode-directory", which
// few themes have), else the one of its media ("text-x-generic").
QString genericIconName(const QString &iconName)
{
    const int dash = iconName.indexOf(QLatin1Char('-'));
    if (dash <= 0) {
        return QString();
    }
    QString mimeName = iconName;
    // Only the first dash parts media from subtype: "application-x-tar" becomes
    // "application/x-tar".
    mimeName[dash] = QLatin1Char('/');
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeName);
    // The lookup also resolves aliases, so the type found may have another icon; its generic icon
    // counts only when its own icon name is the one asked for.
    if (type.isValid() && type.iconName() == iconName && !type.genericIconName().isEmpty()) {
        return type.genericIconName();
    }
    return iconName.left(dash) + QStringLiteral("-x-generic");
}
}

void ZIconLoaderPrivate::ensureThemes()
{
    if (themesRead) {
        return;
    }
    themesRead = true;
    ZConfig globals(QStringLiteral("brixglobals"), ZConfig::CascadeConfig);
    themeName = globals.group(QStringLiteral("Icons")).readEntry(QStringLiteral("Theme"), QString());
    if (themeName.isEmpty()) {
        themeName = QStringLiteral("hicolor");
    }
    // The inheritance chain, breadth first, each theme once (a cycle in
    // the indexes ends here), "hicolor" always last.
    QStringList queue{themeName};
    QStringList seen;
    // The limit of 64 names bounds a long chain without cycles; invalid themes count too.
    while (!queue.isEmpty() && seen.size() < 64) {
        const QString name = queue.takeFirst();
        // Skipped wherever a theme lists it, so that it can't come before a later ancestor: with
        // "a" inheriting "hicolor,b" the order is a, b, hicolor.
        if (seen.contains(name) || name == QLatin1String("hicolor")) {
            continue;
        }
        seen.append(name);
        ZIconTheme theme(name);
        if (theme.isValid()) {
            themes.append(theme);
            queue.append(theme.inherits());
        }
    }
    ZIconTheme hicolor(QStringLiteral("hicolor"));
    if (hicolor.isValid()) {
        themes.append(hicolor);
    }
}

QString ZIconLoaderPrivate::findIcon(const QString &name, int size)
{
    ensureThemes();
    const QPair<QString, int> key(name, size);
    // Misses are cached too, so an icon installed later stays unfound until reconfigure().
    const auto cached = found.constFind(key);
    if (cached != found.constEnd()) {
        return *cached;
    }
    QString path;
    for (const ZIconTheme &theme : qAsConst(themes)) {
        path = theme.iconPath(name, size);
        if (!path.isEmpty()) {
            break;
        }
    }
    if (path.isEmpty() && !name.contains(QLatin1Char('/'))) {
        // Icons outside every theme.
        QStringList bases = ZIconTheme::iconBaseDirs();
        bases.append(QStringLiteral("/usr/share/pixmaps"));
        // The size plays no part here: the first hit counts, base folders in order, and within
        // each one png before xpm before svg.
        for (const QString &base : qAsConst(bases)) {
            for (const char *suffix : {".png", ".xpm", ".svg"}) {
                const QString candidate = base + QLatin1Char('/') + name + QLatin1String(suffix);
                if (QFileInfo(candidate).isFile()) {
                    path = candidate;
                    break;
                }
            }
            if (!path.isEmpty()) {
                break;
            }
        }
    }
    found.insert(key, path);
    return path;
}

QPixmap ZIconLoaderPrivate::genericPixmap(int size)
{
    // A sheet with a folded corner: something to show when the theme has
    // not even an "unknown" icon.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // For 32 pixels the margin is 4 and the fold 8, so the outline runs (4,4), (20,4), (28,12),
    // (28,28), (4,28), with the cut corner between the second and third points.
    const qreal margin = size / 8.0;
    const qreal fold = size / 4.0;
    QPolygonF sheet;
    sheet << QPointF(margin, margin) << QPointF(size - margin - fold, margin) << QPointF(size - margin, margin + fold)
          << QPointF(size - margin, size - margin) << QPointF(margin, size - margin);
    painter.setPen(QPen(QColor(96, 96, 96), qMax(1.0, size / 32.0)));
    painter.setBrush(QColor(240, 240, 240));
    painter.drawPolygon(sheet);
    return pixmap;
}

QPixmap ZIconLoaderPrivate::draw(const QString &path, int size, int state, const QStringList &overlays)
{
    QImageReader reader(path);
    QImage image;
    if (reader.canRead()) {
        const QSize original = reader.size();
        // Where the format can scale while reading, the size is set before decoding, so that
        // vector images are rendered at the target size. A 48x24 source for 32 pixels is read as
        // 32x16.
        if (original.isValid() && original != QSize(size, size) && reader.supportsOption(QImageIOHandler::ScaledSize)) {
            reader.setScaledSize(original.scaled(size, size, Qt::KeepAspectRatio));
        }
        image = reader.read();
    }
    if (image.isNull()) {
        return QPixmap();
    }
    // Catches formats that can't scale on reading. The aspect ratio is kept, so the pixmap of a
    // non-square source is smaller than size in one direction.
    if (image.size() != QSize(size, size)) {
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    if (!overlays.isEmpty()) {
        // Half the icon, but at least 8 pixels: 16 for a 32 pixel icon, 8 for one of 12.
        const int overlaySize = qMax(size / 2, 8);
        // The index of an overlay picks its corner: bottom right, bottom left, top left, top
        // right. An empty name leaves its corner free, and names past the fourth are ignored.
        const QPoint corners[] = {
            QPoint(size - overlaySize, size - overlaySize),
            QPoint(0, size - overlaySize),
            QPoint(0, 0),
            QPoint(size - overlaySize, 0),
        };
        // The painter lives in this block so that it has let go of the pixmap before the state
        // below replaces it.
        QPainter painter(&pixmap);
        for (int i = 0; i < overlays.size() && i < 4; ++i) {
            if (overlays.at(i).isEmpty()) {
                continue;
            }
            const QString overlayPath = findIcon(overlays.at(i), overlaySize);
            if (!overlayPath.isEmpty()) {
                const QImage overlay(overlayPath);
                if (!overlay.isNull()) {
                    painter.drawImage(QRect(corners[i], QSize(overlaySize, overlaySize)), overlay);
                }
            }
        }
    }
    // Comes after the overlays so that the state's effect covers them as well.
    switch (state) {
    case ZIconLoader::DisabledState:
        pixmap = QIcon(pixmap).pixmap(size, QIcon::Disabled);
        break;
    case ZIconLoader::ActiveState:
        pixmap = QIcon(pixmap).pixmap(size, QIcon::Active);
        break;
    case ZIconLoader::SelectedState:
        pixmap = QIcon(pixmap).pixmap(size, QIcon::Selected);
        break;
    default:
        break;
    }
    return pixmap;
}

ZIconLoader *ZIconLoader::global()
{
    // The application object owns the loader and deletes it; the guarded pointer then reads as
    // null, not as a dangling address.
    static QPointer<ZIconLoader> loader;
    if (!loader) {
        loader = new ZIconLoader(QCoreApplication::instance());
    }
    return loader;
}

ZIconLoader::ZIconLoader(QObject *parent)
    : QObject(parent)
    , d(new ZIconLoaderPrivate)
{
}

// Defaulted here, where ZIconLoaderPrivate is complete, as the unique_ptr needs for deleting it.
ZIconLoader::~ZIconLoader() = default;

QString ZIconLoader::theme() const
{
    d->ensureThemes();
    return d->themeName;
}

int ZIconLoader::currentSize(Group group) const
{
    return groupSize(group);
}

QString ZIconLoader::iconPath(const QString &name, int groupOrSize, bool canReturnNull) const
{
    if (name.startsWith(QLatin1Char('/'))) {
        // An absolute path is checked on disk, outside the cache, and the fallback for a missing
        // one is looked up at SizeMedium whatever size was passed.
        return QFileInfo(name).isFile() ? name : (canReturnNull ? QString() : d->findIcon(unknownIconName(), SizeMedium));
    }
    int size = groupOrSize < 0 ? -groupOrSize : groupSize(Group(groupOrSize));
    if (size <= 0) {
        size = SizeMedium;
    }
    const QString path = name.isEmpty() ? QString() : d->findIcon(name, size);
    if (!path.isEmpty() || canReturnNull) {
        return path;
    }
    return d->findIcon(unknownIconName(), size);
}

QPixmap ZIconLoader::loadIcon(const QString &name, Group group, int size, int state, const QStringList &overlays,
                              QString *pathStore, bool canReturnNull) const
{
    if (size <= 0) {
        size = groupSize(group);
    }
    if (size <= 0) {
        size = SizeMedium;
    }
    size = qMin(size, 1024);
    QStringList candidates;
    if (!name.isEmpty()) {
        candidates.append(name);
    }
    if (!canReturnNull) {
        candidates.append(unknownIconName());
    }
    for (const QString &candidate : qAsConst(candidates)) {
        const QString path = candidate.startsWith(QLatin1Char('/')) ? (QFileInfo(candidate).isFile() ? candidate : QString())
                                                                   : d->findIcon(candidate, size);
        if (path.isEmpty()) {
            continue;
        }
        const QPixmap pixmap = d->draw(path, size, state, overlays);
        // A file that exists but can't be decoded counts as missing, so the loop goes on to the
        // next candidate.
        if (!pixmap.isNull()) {
            if (pathStore) {
                *pathStore = path;
            }
            return pixmap;
        }
    }
    if (pathStore) {
        pathStore->clear();
    }
    return canReturnNull ? QPixmap() : ZIconLoaderPrivate::genericPixmap(size);
}

QPixmap ZIconLoader::loadMimeTypeIcon(const QString &iconName, Group group, int size, int state, const QStringList &overlays,
                                      QString *pathStore) const
{
    // The first two tries ask for a null result, since the "unknown" icon would otherwise hide
    // that the name is missing. Only the last may end in the drawn sheet. Each try sets or clears
    // pathStore, so it matches the pixmap returned.
    QPixmap pixmap = loadIcon(iconName, group, size, state, overlays, pathStore, true);
    if (pixmap.isNull()) {
        const QString generic = genericIconName(iconName);
        if (!generic.isEmpty() && generic != iconName) {
            pixmap = loadIcon(generic, group, size, state, overlays, pathStore, true);
        }
    }
    if (pixmap.isNull()) {
        pixmap = loadIcon(unknownIconName(), group, size, state, overlays, pathStore, false);
    }
    return pixmap;
}

void ZIconLoader::reconfigure()
{
    // These go together: ensureThemes() appends to themes, so old entries would stay in front, and
    // found holds paths from the old chain. Nothing is read until the next lookup.
    d->themesRead = false;
    d->themes.clear();
    d->found.clear();
}
