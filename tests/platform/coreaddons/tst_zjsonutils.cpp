/*
 * Looks up "Name" in JSON objects for several default locales and compares what comes back with a
 * table. Translations sit beside the plain key as "Name[de_DE]" or "Name[de]", and the rows fix
 * the order in which those are tried. The default locale is process-wide state: the tests set it
 * before the lookup, and it is put back after each row.
 */
#include "vesktest.h"

#include <zjsonutils.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

class tst_ZJsonUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each data row, also after a failed one, so a locale set by one row
    // can't reach the next.
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
    }
    void readTranslatedValue_data();
    void readTranslatedValue();
    void readTranslatedString_data();
    void readTranslatedString();
};

void tst_ZJsonUtils::readTranslatedValue_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QJsonValue>("defaultValue");
    QTest::addColumn<QJsonValue>("expected");

    const QJsonObject all{{QStringLiteral("Name"), QStringLiteral("plain")},
                          {QStringLiteral("Name[de]"), QStringLiteral("language")},
                          {QStringLiteral("Name[de_DE]"), QStringLiteral("country")},
                          {QStringLiteral("Name[fr]"), QStringLiteral("french")}};
    // With the country entry gone, de_DE has to fall back to "Name[de]".
    QJsonObject noCountry = all;
    noCountry.remove(QStringLiteral("Name[de_DE]"));
    QJsonObject plainOnly{{QStringLiteral("Name"), QStringLiteral("plain")}};
    const QJsonObject lists{{QStringLiteral("Names"), QJsonArray{QStringLiteral("a"), QStringLiteral("b")}},
                            {QStringLiteral("Names[de]"), QJsonArray{QStringLiteral("x")}}};

    QTest::newRow("language and country") << "de_DE" << all << QJsonValue() << QJsonValue(QStringLiteral("country"));
    QTest::newRow("language") << "de_DE" << noCountry << QJsonValue() << QJsonValue(QStringLiteral("language"));
    // The object has "Name[de_DE]" but nothing for de_AT, so the language entry must win over the
    // entry of another country.
    QTest::newRow("other country, same language") << "de_AT" << all << QJsonValue() << QJsonValue(QStringLiteral("language"));
    QTest::newRow("plain") << "de_DE" << plainOnly << QJsonValue() << QJsonValue(QStringLiteral("plain"));
    QTest::newRow("other language") << "it_IT" << all << QJsonValue() << QJsonValue(QStringLiteral("plain"));
    QTest::newRow("C locale") << "C" << all << QJsonValue() << QJsonValue(QStringLiteral("plain"));
    QTest::newRow("missing") << "de_DE" << QJsonObject() << QJsonValue(QStringLiteral("dflt")) << QJsonValue(QStringLiteral("dflt"));
    QTest::newRow("missing, no default") << "de_DE" << QJsonObject() << QJsonValue() << QJsonValue();
    // There is no "Name" here, so the first comparison expects a null value. The row exists for
    // the lookup of "Names" at the end of the test.
    QTest::newRow("array") << "de_DE" << lists << QJsonValue() << QJsonValue();
}

void tst_ZJsonUtils::readTranslatedValue()
{
    QFETCH(QString, locale);
    QFETCH(QJsonObject, json);
    QFETCH(QJsonValue, defaultValue);
    QFETCH(QJsonValue, expected);

    QLocale::setDefault(QLocale(locale));
    QCOMPARE(ZJsonUtils::readTranslatedValue(json, QStringLiteral("Name"), defaultValue), expected);
    // "Names" has two elements and "Names[de]" has one, so a size of 1 shows that the German list
    // was taken. Without the key, toArray() on the null value gives an empty array, hence 0.
    QCOMPARE(ZJsonUtils::readTranslatedValue(json, QStringLiteral("Names")).toArray().size(), json.contains(QLatin1String("Names")) ? 1 : 0);
}

void tst_ZJsonUtils::readTranslatedString_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("translated") << QJsonObject{{QStringLiteral("Name"), QStringLiteral("plain")}, {QStringLiteral("Name[de]"), QStringLiteral("deutsch")}}
                                << "deutsch";
    QTest::newRow("plain") << QJsonObject{{QStringLiteral("Name"), QStringLiteral("plain")}} << "plain";
    // The key exists but holds a number, which is not turned into "3": the default is returned, as
    // for a missing key.
    QTest::newRow("not a string") << QJsonObject{{QStringLiteral("Name"), 3}} << "fallback";
    QTest::newRow("missing") << QJsonObject() << "fallback";
}

void tst_ZJsonUtils::readTranslatedString()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, expected);

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(ZJsonUtils::readTranslatedString(json, QStringLiteral("Name"), QStringLiteral("fallback")), expected);
}

VESK_TEST_MAIN(tst_ZJsonUtils)

#include "tst_zjsonutils.moc"
