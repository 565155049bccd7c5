/*
 * Checks how byte counts and durations are turned into text. The size table carries dialect and
 * unit as plain integers, and the test function casts them back to the enums before it compares
 * the text under the C locale. The rows pin down rounding, the choice of unit and the step to the
 * next unit, so a change in the order of these steps shows up here. Another function covers the
 * separators of a locale and the default arguments.
 */
#include "vesktest.h"

#include "zformat.h"

#include <cmath>

class tst_ZFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatByteSize_data();
    void formatByteSize();
    void formatByteSizeInLocale();
    void formatDuration_data();
    void formatDuration();
};

void tst_ZFormat::formatByteSize_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("dialect");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("expected");

    const int iec = ZFormat::IECBinaryDialect;
    const int jedec = ZFormat::JEDECBinaryDialect;
    const int metric = ZFormat::MetricBinaryDialect;
    const int deflt = ZFormat::DefaultBinaryDialect;
    const int automatic = ZFormat::DefaultBinaryUnits;
    const double kib = 1024.0;

    QTest::newRow("zero") << 0.0 << 1 << iec << automatic << QStringLiteral("0 B");
    QTest::newRow("bytes have no decimals") << 1023.0 << 1 << iec << automatic << QStringLiteral("1023 B");
    QTest::newRow("one KiB") << kib << 1 << iec << automatic << QStringLiteral("1.0 KiB");
    QTest::newRow("one and a half KiB") << 1536.0 << 1 << iec << automatic << QStringLiteral("1.5 KiB");
    QTest::newRow("two decimals") << 1536.0 << 2 << iec << automatic << QStringLiteral("1.50 KiB");
    // 1536 / 1024 is 1.5, which becomes 2 without decimals.
    QTest::newRow("no decimals") << 1536.0 << 0 << iec << automatic << QStringLiteral("2 KiB");
    // 1048575 / 1024 is about 1023.999, which one decimal would show as 1024.0 KiB. The unit
    // therefore has to be chosen with the rounded value in mind.
    QTest::newRow("rounds up into MiB") << (kib * kib - 1) << 1 << iec << automatic << QStringLiteral("1.0 MiB");
    QTest::newRow("just below rounding up") << (kib * 1023.9) << 1 << iec << automatic << QStringLiteral("1023.9 KiB");
    QTest::newRow("GiB") << (5.25 * kib * kib * kib) << 2 << iec << automatic << QStringLiteral("5.25 GiB");
    QTest::newRow("TiB") << (kib * kib * kib * kib) << 1 << iec << automatic << QStringLiteral("1.0 TiB");
    // There is no larger unit to move to, so the number itself is allowed to pass 1024.
    QTest::newRow("beyond YiB stays in YiB") << (2048.0 * std::pow(kib, 8)) << 1 << iec << automatic << QStringLiteral("2048.0 YiB");
    QTest::newRow("negative") << -2048.0 << 1 << iec << automatic << QStringLiteral("-2.0 KiB");
    QTest::newRow("default dialect is IEC") << kib << 1 << deflt << automatic << QStringLiteral("1.0 KiB");
    // 7 stands for a value outside the named dialects; the result must fall back to IEC instead of
    // indexing a unit table out of range.
    QTest::newRow("unknown dialect is IEC") << kib << 1 << 7 << automatic << QStringLiteral("1.0 KiB");

    QTest::newRow("JEDEC KB") << kib << 1 << jedec << automatic << QStringLiteral("1.0 KB");
    QTest::newRow("JEDEC MB") << (3 * kib * kib) << 1 << jedec << automatic << QStringLiteral("3.0 MB");
    QTest::newRow("JEDEC bytes") << 1000.0 << 1 << jedec << automatic << QStringLiteral("1000 B");

    QTest::newRow("metric kB") << 1000.0 << 1 << metric << automatic << QStringLiteral("1.0 kB");
    QTest::newRow("metric bytes") << 999.0 << 1 << metric << automatic << QStringLiteral("999 B");
    // 999999 / 1000 is 999.999, which rounds to 1000.0 and so moves on to MB, just as in the
    // binary dialects.
    QTest::newRow("metric rounds up into MB") << 999999.0 << 1 << metric << automatic << QStringLiteral("1.0 MB");
    QTest::newRow("metric GB") << 2.5e9 << 1 << metric << automatic << QStringLiteral("2.5 GB");
    // The metric divisor is 1000: 1024 bytes give 1.024, shown as 1.0.
    QTest::newRow("metric 1024 bytes") << kib << 1 << metric << automatic << QStringLiteral("1.0 kB");

    // A requested unit switches off the automatic choice, so the value may reach 1024 or drop
    // below 1.
    QTest::newRow("fixed unit KiB") << (kib * kib) << 1 << iec << int(ZFormat::UnitKiloByte) << QStringLiteral("1024.0 KiB");
    QTest::newRow("fixed unit below one") << 512.0 << 1 << iec << int(ZFormat::UnitKiloByte) << QStringLiteral("0.5 KiB");
    QTest::newRow("fixed unit bytes") << (kib * kib) << 1 << iec << int(ZFormat::UnitByte) << QStringLiteral("1048576 B");
    // 1.6e6 / 1e9 is 0.0016, and three decimals round it up to 0.002.
    QTest::newRow("fixed unit metric GB") << 1.6e6 << 3 << metric << int(ZFormat::UnitGigaByte) << QStringLiteral("0.002 GB");
}

void tst_ZFormat::formatByteSize()
{
    QFETCH(double, size);
    QFETCH(int, precision);
    QFETCH(int, dialect);
    QFETCH(int, units);
    QFETCH(QString, expected);

    const ZFormat format(QLocale::c());
    QCOMPARE(format.formatByteSize(size, precision, ZFormat::BinaryUnitDialect(dialect), ZFormat::BinarySizeUnits(units)), expected);
}

void tst_ZFormat::formatByteSizeInLocale()
{
    const ZFormat german(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(german.formatByteSize(1536.0), QStringLiteral("1,5 KiB"));
    // Whole bytes carry no decimals, so the dot is the German thousands separator and not a
    // decimal point.
    QCOMPARE(german.formatByteSize(1000.0), QStringLiteral("1.000 B"));
    // The default arguments: one decimal, IEC units.
    QCOMPARE(ZFormat(QLocale::c()).formatByteSize(3.0 * 1024 * 1024), QStringLiteral("3.0 MiB"));
}

void tst_ZFormat::formatDuration_data()
{
    QTest::addColumn<quint64>("msecs");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << quint64(0) << QStringLiteral("0:00:00");
    // 5999 ms is one millisecond short of 6 seconds; the remainder is dropped, not rounded.
    QTest::newRow("rounded down") << quint64(5999) << QStringLiteral("0:00:05");
    // 3723 seconds are 3600 + 2 * 60 + 3.
    QTest::newRow("hours, minutes, seconds") << quint64(3723000) << QStringLiteral("1:02:03");
    // 100000 seconds are 27 * 3600 + 46 * 60 + 40. Hours go on past 24 because there is no field
    // for days.
    QTest::newRow("more than a day") << quint64(100000000) << QStringLiteral("27:46:40");
}

void tst_ZFormat::formatDuration()
{
    QFETCH(quint64, msecs);
    QFETCH(QString, expected);
    QCOMPARE(ZFormat(QLocale::c()).formatDuration(msecs), expected);
}

VESK_TEST_MAIN(tst_ZFormat)

#include "tst_zformat.moc"
