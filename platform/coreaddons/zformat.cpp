/*
 * Writes byte counts and durations with the digits and separators of a locale. formatByteSize()
 * settles dialect, precision and unit, scales the value and only then prints it; the unit names
 * are fixed and not translated. The locale lives in shared data, so copies of a ZFormat share it.
 */
#include "zformat.h"

#include <cmath>

class ZFormatPrivate : public QSharedData
{
public:
    explicit ZFormatPrivate(const QLocale &l)
        : locale(l)
    {
    }

    QLocale locale;
};

namespace
{
// The three tables are indexed by BinarySizeUnits and must keep its order and length.
const char *const s_iecUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
const char *const s_jedecUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
const char *const s_metricUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};

double roundedTo(double value, int precision)
{
    const double scale = std::pow(10.0, precision);
    return std::round(value * scale) / scale;
}
}

ZFormat::ZFormat(const QLocale &locale)
    : d(new ZFormatPrivate(locale))
{
}

// Defaulted here because QSharedDataPointer needs the complete ZFormatPrivate to copy or destroy
// it.
ZFormat::ZFormat(const ZFormat &other) = default;
ZFormat &ZFormat::operator=(const ZFormat &other) = default;
ZFormat::~ZFormat() = default;

QString ZFormat::formatByteSize(double size, int precision, BinaryUnitDialect dialect, BinarySizeUnits units) const
{
    // DefaultBinaryDialect is -1 and becomes IEC here too.
    if (dialect < IECBinaryDialect || dialect > LastBinaryDialect) {
        dialect = IECBinaryDialect;
    }
    const char *const *names = dialect == JEDECBinaryDialect ? s_jedecUnits : dialect == MetricBinaryDialect ? s_metricUnits : s_iecUnits;
    const double base = dialect == MetricBinaryDialect ? 1000.0 : 1024.0;
    precision = qBound(0, precision, 15);

    int unit = 0;
    double value = size;
    // A requested unit is kept whatever the value: 512 bytes in UnitKiloByte give "0.5 KiB".
    if (units >= UnitByte && units <= UnitLastUnit) {
        unit = units;
        value = size / std::pow(base, unit);
    } else if (std::isfinite(size)) {
        // fabs() scales negative sizes alike. The last unit ends the loop, so its value may exceed
        // the base.
        while (std::fabs(value) >= base && unit < UnitLastUnit) {
            value /= base;
            ++unit;
        }
        // 1023.97 KiB would print as "1,024.0 KiB"; it is 1.0 MiB.
        if (unit > UnitByte && unit < UnitLastUnit && std::fabs(roundedTo(value, precision)) >= base) {
            value /= base;
            ++unit;
        } else if (unit == UnitByte && std::fabs(std::round(value)) >= base) {
            // Bytes print without decimals: 1023.6 would read "1,024 B" and becomes "1.0 KiB".
            value /= base;
            ++unit;
        }
    }

    const int decimals = unit == UnitByte ? 0 : precision;
    return d->locale.toString(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(names[unit]);
}

QString ZFormat::formatDuration(quint64 msecs) const
{
    const quint64 seconds = msecs / 1000;
    const quint64 hours = seconds / 3600;
    const int minutes = int((seconds / 60) % 60);
    const int secs = int(seconds % 60);
    // Padding uses the locale's own zero, so that it matches the digits beside it.
    const QChar zero = d->locale.zeroDigit();
    return QStringLiteral("%1:%2:%3")
        .arg(d->locale.toString(hours))
        .arg(d->locale.toString(minutes).rightJustified(2, zero))
        .arg(d->locale.toString(secs).rightJustified(2, zero));
}
