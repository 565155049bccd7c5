// Legacy services by service type and MIME type, the trader constraints,
// and plug-in metadata of legacy services.

#include "servicefixture.h"
#include "vesktest.h"
#include "zmimetypetrader.h"
#include "zplugininfo.h"
#include "zpluginmetadata.h"
#include "zservicetypetrader.h"

// Qt Test calls init() before each data row, not just once per function, so each query runs
// against a freshly written set of files. The rows then name the desktop files they expect, in
// order.
class tst_ZServiceTypeTrader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void constraints_data();
    void constraints();
    void unreadableConstraints_data();
    void unreadableConstraints();
    void byMimeType_data();
    void byMimeType();
    void pluginInfo();

private:
    // Holds the files of the current row. It is replaced by the next init() and released with the
    // test object.
    QScopedPointer<ServiceFixture> m_fixture;
};

void tst_ZServiceTypeTrader::init()
{
    m_fixture.reset(new ServiceFixture);
    const QString folder = m_fixture->systemData(0) + QLatin1String("/zservices5");
    // The preference of 2 is what puts this service ahead of the other thumbnailers when no MIME
    // type decides the order.
    m_fixture->write(folder, QStringLiteral("thumb-text.desktop"),
                     ServiceFixture::legacyService("Text thumbnails", "ThumbCreator",
                                                   "MimeType=text/plain;\nX-Oprel-Library=textthumb\nX-Oprel-InitialPreference=2\n"));
    m_fixture->write(folder, QStringLiteral("thumb-image.desktop"),
                     ServiceFixture::legacyService("Image thumbnails", "ThumbCreator", "MimeType=image/*;\nX-Oprel-Library=imagethumb\n"));
    // Differs from its siblings in three ways the rows depend on: it lies in the second data
    // folder, it has no library, and it gives its MIME type as a second service type instead of in
    // a MimeType key.
    m_fixture->write(m_fixture->systemData(1) + QLatin1String("/zservices5"), QStringLiteral("thumb-any.desktop"),
                     "[Desktop Entry]\nType=Service\nName=Any thumbnails\nServiceTypes=ThumbCreator,application/octet-stream\n");
    // The subfolder becomes part of the id, so this service is expected as "actions/csrc.desktop".
    m_fixture->write(folder, QStringLiteral("actions/csrc.desktop"),
                     ServiceFixture::legacyService("C actions", "ZFileItemAction/Plugin", "MimeType=text/x-csrc;\nX-Oprel-Library=cactions\n"));
    // Alpha and Beta have the same MIME type, so a constraint on the name has to tell them apart.
    m_fixture->write(m_fixture->systemApplications(), QStringLiteral("alpha.desktop"), ServiceFixture::application("Alpha", "text/plain;"));
    m_fixture->write(m_fixture->systemApplications(), QStringLiteral("beta.desktop"), ServiceFixture::application("Beta", "text/plain;"));
}

void tst_ZServiceTypeTrader::constraints_data()
{
    QTest::addColumn<QString>("serviceType");
    QTest::addColumn<QString>("constraint");
    QTest::addColumn<QStringList>("expected");

    const QString thumbs = QStringLiteral("ThumbCreator");
    const QString text = QStringLiteral("thumb-text.desktop");
    const QString image = QStringLiteral("thumb-image.desktop");
    const QString any = QStringLiteral("thumb-any.desktop");
    // The text service leads by its preference of 2. The other two set none and fall back to the
    // entry path, where "thumb-any" sorts before "thumb-image" although it lies in the second data
    // folder.
    QTest::newRow("none: by preference, then entry path") << thumbs << QString() << QStringList{text, any, image};
    // Blanks alone count as no constraint, not as one that cannot be read.
    QTest::newRow("blank") << thumbs << QStringLiteral("  ") << QStringList{text, any, image};
    // The short name "Library" finds the key X-Oprel-Library; the row with three terms uses the
    // full key for the same property.
    QTest::newRow("exist") << thumbs << QStringLiteral("exist Library") << QStringList{text, image};
    QTest::newRow("not exist") << thumbs << QStringLiteral("not exist Library") << QStringList{any};
    QTest::newRow("equals") << thumbs << QStringLiteral("Library == 'textthumb'") << QStringList{text};
    // The operator needs no blanks around it, while the blank inside the quotes belongs to the
    // value.
    QTest::newRow("equals, text with blanks") << thumbs << QStringLiteral("Name=='Image thumbnails'") << QStringList{image};
    // A readable constraint that matches nothing: empty result and no warning, in contrast to the
    // unreadable ones further down.
    QTest::newRow("equals nothing") << thumbs << QStringLiteral("Library == 'nothing'") << QStringList();
    QTest::newRow("in a list") << thumbs << QStringLiteral("'text/plain' in MimeType") << QStringList{text};
    // The value is the second entry of the list in thumb-any, so the whole ServiceTypes list has
    // to be searched, not just its head.
    QTest::newRow("in all service types") << thumbs << QStringLiteral("'application/octet-stream' in ServiceTypes") << QStringList{any};
    // The first term leaves text and image, the second drops text. The pattern is looked up as it
    // is written in the file.
    QTest::newRow("and") << thumbs << QStringLiteral("exist Library and 'image/*' in MimeType") << QStringList{image};
    // No file sets X-Nothing, so the middle term holds for all three services; it shows that "not"
    // applies to its own term and not to the one after it.
    QTest::newRow("and, three terms") << thumbs << QStringLiteral("exist X-Oprel-Library and not exist X-Nothing and Name == 'Text thumbnails'")
                                      << QStringList{text};
    QTest::newRow("other service type") << QStringLiteral("ZFileItemAction/Plugin") << QStringLiteral("exist Library")
                                        << QStringList{QStringLiteral("actions/csrc.desktop")};
    // Applications are found under the service type "Application" without naming one in their
    // desktop files.
    QTest::newRow("applications") << QStringLiteral("Application") << QStringLiteral("Name == 'Beta'") << QStringList{QStringLiteral("beta.desktop")};
    QTest::newRow("unknown service type") << QStringLiteral("Nothing/Plugin") << QString() << QStringList();
}

void tst_ZServiceTypeTrader::constraints()
{
    QFETCH(QString, serviceType);
    QFETCH(QString, constraint);
    QFETCH(QStringList, expected);
    // The lists are compared in order, so a row checks the ranking as well as the selection.
    QCOMPARE(ServiceFixture::ids(ZServiceTypeTrader::self()->query(serviceType, constraint)), expected);
}

// Several rows begin with a term that could be read on its own, such as "exist Library and". A
// reader that stopped after the first good term would return services there, so these rows demand
// that the whole text is understood or nothing is.
void tst_ZServiceTypeTrader::unreadableConstraints_data()
{
    QTest::addColumn<QString>("constraint");
    QTest::newRow("lone exist") << QStringLiteral("exist");
    QTest::newRow("no value") << QStringLiteral("Library ==");
    // The bare word is the value that thumb-text has, so a lenient reading would find a service
    // instead of nothing.
    QTest::newRow("unquoted value") << QStringLiteral("Library == textthumb");
    QTest::newRow("or") << QStringLiteral("exist Library or exist Name");
    QTest::newRow("trailing and") << QStringLiteral("exist Library and");
    QTest::newRow("unterminated quote") << QStringLiteral("Library == 'textthumb");
    QTest::newRow("other operator") << QStringLiteral("Library != 'textthumb'");
    QTest::newRow("parentheses") << QStringLiteral("(exist Library)");
    QTest::newRow("in without list") << QStringLiteral("'text/plain' in");
    // The keywords are reserved, so "and" cannot be used as the name of a property.
    QTest::newRow("keyword as property") << QStringLiteral("exist and");
    QTest::newRow("two terms without and") << QStringLiteral("exist Library exist Name");
}

void tst_ZServiceTypeTrader::unreadableConstraints()
{
    QFETCH(QString, constraint);
    // An expected message is used up by one warning, and one that never arrives fails the test. It
    // is therefore announced before each of the two queries. The warning matters because an empty
    // result alone looks the same as a constraint that matched nothing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read the trader constraint")));
    // Without a constraint this query gives three services, so an empty list shows that an
    // unreadable constraint rejects everything and is not simply ignored.
    QVERIFY(ZServiceTypeTrader::self()->query(QStringLiteral("ThumbCreator"), constraint).isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read the trader constraint")));
    // The MIME type trader has to behave alike; Alpha and Beta would be found here without the
    // constraint.
    QVERIFY(ZMimeTypeTrader::self()->query(QStringLiteral("text/plain"), QStringLiteral("Application"), constraint).isEmpty());
}

void tst_ZServiceTypeTrader::byMimeType_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("serviceType");
    QTest::addColumn<QString>("constraint");
    QTest::addColumn<QStringList>("expected");

    const QString thumbs = QStringLiteral("ThumbCreator");
    // thumb-any does not list text/plain. It is reached through application/octet-stream, the
    // common ancestor in the MIME database, and so comes after the direct match.
    QTest::newRow("listed type") << "text/plain" << thumbs << QString()
                                 << QStringList{QStringLiteral("thumb-text.desktop"), QStringLiteral("thumb-any.desktop")};
    // Nobody with this service type lists text/x-csrc, so the search climbs to its parent
    // text/plain and then on to application/octet-stream.
    QTest::newRow("parent type") << "text/x-csrc" << thumbs << QString()
                                 << QStringList{QStringLiteral("thumb-text.desktop"), QStringLiteral("thumb-any.desktop")};
    // By preference and path alone thumb-any would come before thumb-image, as in the first
    // constraint row. Here the closer MIME match wins over that order.
    QTest::newRow("media type pattern before parent types")
        << "image/png" << thumbs << QString() << QStringList{QStringLiteral("thumb-image.desktop"), QStringLiteral("thumb-any.desktop")};
    // The constraint filters after the MIME match: thumb-any still fits the type but has no
    // library.
    QTest::newRow("constraint") << "image/png" << thumbs << QStringLiteral("exist Library") << QStringList{QStringLiteral("thumb-image.desktop")};
    QTest::newRow("another service type") << "text/x-csrc" << QStringLiteral("ZFileItemAction/Plugin") << QStringLiteral("exist Library")
                                          << QStringList{QStringLiteral("actions/csrc.desktop")};
    // Inheritance goes upwards only: a service for text/x-csrc is not offered for its parent
    // text/plain.
    QTest::newRow("another service type, type not listed") << "text/plain" << QStringLiteral("ZFileItemAction/Plugin") << QString() << QStringList();
    QTest::newRow("applications with a constraint") << "text/plain" << QStringLiteral("Application") << QStringLiteral("Name == 'Beta'")
                                                    << QStringList{QStringLiteral("beta.desktop")};
    // An empty type does not fall back to application/octet-stream, or thumb-any would be found.
    QTest::newRow("empty type") << "" << thumbs << QString() << QStringList();
}

void tst_ZServiceTypeTrader::byMimeType()
{
    QFETCH(QString, mimeType);
    QFETCH(QString, serviceType);
    QFETCH(QString, constraint);
    QFETCH(QStringList, expected);
    QCOMPARE(ServiceFixture::ids(ZMimeTypeTrader::self()->query(mimeType, serviceType, constraint)), expected);
}

void tst_ZServiceTypeTrader::pluginInfo()
{
    // Looked up by desktop name, without the ".desktop" suffix; the plug-in name and id below are
    // expected to be the same string.
    const ZService::Ptr text = ZService::serviceByDesktopName(QStringLiteral("thumb-text"));
    const ZPluginInfo info(text);
    QVERIFY(info.isValid());
    QCOMPARE(info.pluginName(), QStringLiteral("thumb-text"));
    QCOMPARE(info.name(), QStringLiteral("Text thumbnails"));
    QCOMPARE(info.libraryPath(), QStringLiteral("textthumb"));
    // The conversion has to carry over both the typed fields and the raw keys of the desktop file,
    // as the checks below read both kinds.
    const ZPluginMetaData metaData = info.toMetaData();
    QVERIFY(metaData.isValid());
    QCOMPARE(metaData.pluginId(), QStringLiteral("thumb-text"));
    QCOMPARE(metaData.name(), QStringLiteral("Text thumbnails"));
    QCOMPARE(metaData.mimeTypes(), QStringList{QStringLiteral("text/plain")});
    QCOMPARE(metaData.value(QStringLiteral("X-Oprel-Library")), QStringLiteral("textthumb"));
    // The int default selects the numeric reading. It is 0, so the 2 can only come from the
    // desktop file.
    QCOMPARE(metaData.value(QStringLiteral("X-Oprel-InitialPreference"), 0), 2);
    // The file name is the library as the desktop file spells it, not a resolved path.
    QCOMPARE(metaData.fileName(), QStringLiteral("textthumb"));

    // Without a library, for an application and for nothing: invalid, so
    // callers read the desktop file themselves.
    QVERIFY(!ZPluginInfo(ZService::serviceByDesktopName(QStringLiteral("thumb-any"))).isValid());
    // Alpha is a valid service, but it is an application and has no library.
    QVERIFY(!ZPluginInfo(ZService::serviceByDesktopName(QStringLiteral("alpha"))).isValid());
    QVERIFY(!ZPluginInfo(ZService::Ptr()).isValid());
    // Converting an invalid info has to give invalid metadata, so callers can check after the
    // conversion instead of before it.
    QVERIFY(!ZPluginInfo().toMetaData().isValid());
}

VESK_TEST_MAIN(tst_ZServiceTypeTrader)
#include "tst_zservicetypetrader.moc"
