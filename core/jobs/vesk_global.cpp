/*
 * Turns raw values into text and types for display: byte counts, remaining times, item summaries,
 * file names, parent URLs and permission bits. The functions are stateless and build on one
 * another: the KiB variant scales and hands over to convertSize(), which item summaries also use,
 * and the time-of-day estimate caps the plain seconds estimate. Zero, unknown or exhausted input
 * gets a defined answer at the start of a function, before any arithmetic that depends on it.
 */
#include "vesk_global.h"

#include "utils_p.h"
#include "veskcoredebug.h"
#include "zfileutils.h"
#include "zformat.h"
#include "zlocalizedstring.h"

#include <QLocale>
#include <QTime>

QString Vesk::convertSize(quint64 size)
{
    const ZFormat format;
    return format.formatByteSize(size, 1, static_cast<ZFormat::BinaryUnitDialect>(VeskPrivate::binaryUnitDialect()));
}

QString Vesk::convertSizeFromKiB(quint64 kibSize)
{
    return convertSize(kibSize * 1024);
}

QString Vesk::number(quint64 size)
{
    return QString::number(size);
}

quint64 Vesk::calculateRemainingSeconds(quint64 totalSize, quint64 processedSize, quint64 speed)
{
    // Sizes that grow while being read can leave the processed count past
    // the total; there is nothing left to wait for then.
    if (speed == 0 || totalSize == 0 || processedSize >= totalSize) {
        // The subtraction below is unsigned, so a processed count past the total would wrap to a
        // huge wait. With 1000 total, 400 processed and speed 250, the division rounds 2.4 down to
        // 2.
        return 0;
    }
    return (totalSize - processedSize) / speed;
}

QTime Vesk::calculateRemaining(quint64 totalSize, quint64 processedSize, quint64 speed)
{
    if (speed == 0) {
        return QTime();
    }
    // addSecs() wraps at midnight: without the cap, 90000 seconds would read as 01:00:00.
    const quint64 lastSecondOfDay = 86399;
    const quint64 seconds = qMin(calculateRemainingSeconds(totalSize, processedSize, speed), lastSecondOfDay);
    return QTime(0, 0).addSecs(static_cast<int>(seconds));
}

QString Vesk::convertSeconds(unsigned int seconds)
{
    const unsigned int secondsPerDay = 86400;
    const unsigned int days = seconds / secondsPerDay;
    // Only the part below a full day goes into the time: 90061 seconds give 1 day and 01:01:01.
    const QString time = QTime(0, 0).addSecs(static_cast<int>(seconds % secondsPerDay)).toString(QStringLiteral("hh:mm:ss"));
    if (days > 0) {
        return i18np("1 day %2", "%1 days %2", days, time);
    }
    return time;
}

QString Vesk::itemsSummaryString(uint items, uint files, uint folders, quint64 size, bool withSize)
{
    if (items == 0 && files == 0 && folders == 0) {
        return i18np("%1 Item", "%1 Items", 0);
    }

    const QString foldersText = i18np("1 Folder", "%1 Folders", folders);
    const QString filesText = i18np("1 File", "%1 Files", files);

    QString summary;
    if (files > 0 && folders > 0) {
        summary = withSize ? i18nc("folders, files (size)", "%1, %2 (%3)", foldersText, filesText, convertSize(size))
                           : i18nc("folders, files", "%1, %2", foldersText, filesText);
    } else if (folders > 0) {
        summary = foldersText;
    } else if (files > 0) {
        summary = withSize ? i18nc("files (size)", "%1 (%2)", filesText, convertSize(size)) : filesText;
    }

    // Counted in 64 bits: two counts near the top of uint must not wrap
    // below the item count.
    if (quint64(files) + folders < items) {
        // Items that are neither files nor folders show up here: 5 items with 1 folder and 2 files
        // get the prefix, 3 items with the same parts do not.
        const QString itemsText = i18np("%1 Item", "%1 Items", items);
        summary = summary.isEmpty() ? itemsText : i18nc("items: folders, files (size)", "%1: %2", itemsText, summary);
    }
    return summary;
}

QString Vesk::encodeFileName(const QString &name)
{
    QString encoded = name;
    encoded.replace(QLatin1Char('/'), QChar(0x2044));
    return encoded;
}

QString Vesk::decodeFileName(const QString &name)
{
    return name;
}

QUrl Vesk::upUrl(const QUrl &url)
{
    if (!url.isValid() || url.isRelative()) {
        return QUrl();
    }
    if (url.hasQuery()) {
        QUrl withoutQuery(url);
        withoutQuery.setQuery(QString());
        return withoutQuery;
    }
    // The trailing slash goes first, because removing the file name from "/a/b/" would change
    // nothing; this way it becomes "/a/b", then "/a/".
    return url.adjusted(QUrl::RemoveFragment | QUrl::StripTrailingSlash).adjusted(QUrl::RemoveFilename);
}

QString Vesk::suggestName(const QUrl &folder, const QString &name)
{
    return ZFileUtils::suggestName(folder, name);
}

QFileDevice::Permissions Vesk::convertPermissions(int permissions)
{
    QFileDevice::Permissions qPermissions;
    if (permissions < 1) {
        return qPermissions;
    }
    // Qt's flags have other numeric values than the POSIX bits, so each is mapped, not cast: 0640
    // gives ReadOwner, WriteOwner and ReadGroup.
    static const struct {
        int posix;
        QFileDevice::Permission qt;
    } bits[] = {
        {0400, QFileDevice::ReadOwner},
        {0200, QFileDevice::WriteOwner},
        {0100, QFileDevice::ExeOwner},
        {0040, QFileDevice::ReadGroup},
        {0020, QFileDevice::WriteGroup},
        {0010, QFileDevice::ExeGroup},
        {0004, QFileDevice::ReadOther},
        {0002, QFileDevice::WriteOther},
        {0001, QFileDevice::ExeOther},
    };
    for (const auto &bit : bits) {
        if (permissions & bit.posix) {
            qPermissions |= bit.qt;
        }
    }
    return qPermissions;
}
