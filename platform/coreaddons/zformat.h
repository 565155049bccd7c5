#ifndef ZFORMAT_H
#define ZFORMAT_H

#include "brix5coreaddons_export.h"

#include <QLocale>
#include <QSharedDataPointer>
#include <QString>

class ZFormatPrivate;

/** Sizes and durations as users read them, in the number format of a locale. */
class BRIX5COREADDONS_EXPORT ZFormat
{
public:
    /** How multiples of a byte are named and counted. */
    enum BinaryUnitDialect {
        DefaultBinaryDialect = -1, ///< the IEC dialect
        IECBinaryDialect = 0, ///< 1024 bytes, "KiB", "MiB", ...
        JEDECBinaryDialect = 1, ///< 1024 bytes, "KB", "MB", ...
        MetricBinaryDialect = 2, ///< 1000 bytes, "kB", "MB", ...
        LastBinaryDialect = MetricBinaryDialect,
    };

    enum BinarySizeUnits {
        DefaultBinaryUnits = -1, ///< the largest unit that keeps the value at 1 or more
        UnitByte = 0,
        UnitKiloByte,
        UnitMegaByte,
        UnitGigaByte,
        UnitTeraByte,
        UnitPetaByte,
        UnitExaByte,
        UnitZettaByte,
        UnitYottaByte,
        UnitLastUnit = UnitYottaByte,
    };

    explicit ZFormat(const QLocale &locale = QLocale());
    ZFormat(const ZFormat &other);
    ZFormat &operator=(const ZFormat &other);
    ~ZFormat();

    /**
     * @p size bytes as "1.5 KiB" (dialect and unit as given): @p precision
     * decimals, none for plain bytes ("512 B"). A value that would round up
     * to the next unit is shown in that unit ("1.0 MiB", not "1,024.0 KiB").
     */
    QString formatByteSize(double size,
                           int precision = 1,
                           BinaryUnitDialect dialect = DefaultBinaryDialect,
                           BinarySizeUnits units = DefaultBinaryUnits) const;

    /** @p msecs as "h:mm:ss", rounded down to whole seconds ("0:00:05", "27:46:40"). */
    QString formatDuration(quint64 msecs) const;

private:
    QSharedDataPointer<ZFormatPrivate> d;
};

#endif
