/*
 * Checks how ZPluginMetaData reads the metadata of plug-in files and how it searches folders for
 * them. Two real plug-ins are built into the folders "one" and "two" below a common root, and the
 * tests reach them either by file path or through Qt's library paths. The library paths and the
 * default locale are process-wide, so init() and cleanup() put them back around each test function
 * and each data row. Expected values repeat what is embedded in the two plug-ins, so the plug-ins
 * and this code have to change together.
 */
#include "vesktest.h"

#include <zpluginmetadata.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLocale>
#include <QTemporaryDir>

namespace
{
// TEST_PLUGIN_ROOT has to be a string literal given as a macro by the build, since QStringLiteral
// accepts nothing else.
const QString s_pluginRoot = QStringLiteral(TEST_PLUGIN_ROOT);
// Folder relative to a library path. pluginFile() spells the same folder out, so the two have to
// stay in step.
const QString s_namespace = QStringLiteral("brix5/vesk");

QString pluginFolder(const QString &which)
{
    return s_pluginRoot + QLatin1Char('/') + which;
}

// For "one" and "vtworkera" this gives the root followed by "/one/brix5/vesk/vtworkera.so". The
// result is compared as text with fileName(), so it has to match the form the search produces,
// without doubled slashes.
QString pluginFile(const QString &which, const QString &name)
{
    return pluginFolder(which) + QLatin1String("/brix5/vesk/") + name + QLatin1String(".so");
}

// Keeps the order of the input, so comparing the result checks the search order as well as the set
// of plug-ins found.
QStringList ids(const QVector<ZPluginMetaData> &plugins)
{
    QStringList result;
    for (const ZPluginMetaData &plugin : plugins) {
        result.append(plugin.pluginId());
    }
    return result;
}

// Linux lists the files mapped into the process here, and a loaded library appears with its path.
// The path is encoded first because the list holds raw file name bytes. The result is also false
// when the list cannot be opened.
bool isMapped(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}
}

class tst_ZPluginMetaData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void readsMetadataWithoutLoading();
    void values_data();
    void values();
    void translatedName();
    void invalidFiles();
    void givenMetadata();
    void findPlugins_data();
    void findPlugins();
    void firstCopyOfAnIdWins();
    void findPluginById();
};

// Qt Test runs this before each test function and each data row, so a test may replace the library
// paths without affecting the next one. Folder "one" comes before "two".
void tst_ZPluginMetaData::init()
{
    QCoreApplication::setLibraryPaths({pluginFolder(QStringLiteral("one")), pluginFolder(QStringLiteral("two"))});
}

// Runs after a failed test too, so the German locale of translatedName() cannot leak into tests
// that expect the untranslated names.
void tst_ZPluginMetaData::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void tst_ZPluginMetaData::readsMetadataWithoutLoading()
{
    const QString path = pluginFile(QStringLiteral("one"), QStringLiteral("vtworkera"));
    const ZPluginMetaData metaData(path);
    QVERIFY(metaData.isValid());
    QCOMPARE(metaData.fileName(), path);
    QCOMPARE(metaData.pluginId(), QStringLiteral("vtworkera"));
    QCOMPARE(metaData.name(), QStringLiteral("First test worker"));
    QCOMPARE(metaData.description(), QStringLiteral("Describes protocols for the protocol metadata tests"));
    QCOMPARE(metaData.mimeTypes(), QStringList({QStringLiteral("text/plain"), QStringLiteral("image/png")}));
    // The raw data keeps top-level objects that have no getter of their own.
    QVERIFY(metaData.rawData().value(QLatin1String("Oprel-Vesk-Protocols")).isObject());
    // Comes after the getters on purpose: neither building the object nor asking for its values
    // may have loaded the library.
    QVERIFY(!isMapped(path));

    const ZPluginMetaData copy = metaData;
    QVERIFY(copy == metaData);
    // Reading the same file a second time has to give an equal object, not only copying an
    // existing one.
    QVERIFY(ZPluginMetaData(path) == metaData);
    QVERIFY(ZPluginMetaData(pluginFile(QStringLiteral("two"), QStringLiteral("vtworkerb"))) != metaData);
}

// The type inside defaultValue picks the overload that values() calls, so a row tests one pairing
// of requested type and stored type. Where the stored value does not suit the requested type, the
// default has to come back unchanged.
void tst_ZPluginMetaData::values_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("int") << "X-Oprel-InitialPreference" << QVariant(0) << QVariant(5);
    QTest::newRow("int missing") << "X-Oprel-Missing" << QVariant(3) << QVariant(3);
    // The key holds the text "one", as the "string" row shows. That is no number, so the default 3
    // comes back rather than 0.
    QTest::newRow("int from a word") << "X-Oprel-Single" << QVariant(3) << QVariant(3);
    QTest::newRow("bool") << "X-Oprel-Enabled" << QVariant(false) << QVariant(true);
    QTest::newRow("bool missing") << "X-Oprel-Missing" << QVariant(true) << QVariant(true);
    QTest::newRow("string") << "X-Oprel-Single" << QVariant(QString()) << QVariant(QStringLiteral("one"));
    // A list is neither joined nor cut down to its first entry when a string is asked for, so the
    // default "x" is returned.
    QTest::newRow("string from a list") << "X-Oprel-List" << QVariant(QStringLiteral("x")) << QVariant(QStringLiteral("x"));
    QTest::newRow("string missing") << "X-Oprel-Missing" << QVariant(QStringLiteral("fallback")) << QVariant(QStringLiteral("fallback"));
    QTest::newRow("list") << "X-Oprel-List" << QVariant(QStringList()) << QVariant(QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    // A lone string counts as a list with one entry.
    QTest::newRow("list from a string") << "X-Oprel-Single" << QVariant(QStringList()) << QVariant(QStringList({QStringLiteral("one")}));
    // A number, unlike a string, is not wrapped into a list. The default has one entry here so
    // that it can be told from an empty result.
    QTest::newRow("list from a number") << "X-Oprel-InitialPreference" << QVariant(QStringList({QStringLiteral("d")})) << QVariant(QStringList({QStringLiteral("d")}));
}

void tst_ZPluginMetaData::values()
{
    QFETCH(QString, key);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, expected);

    const ZPluginMetaData metaData(pluginFile(QStringLiteral("one"), QStringLiteral("vtworkera")));
    QVariant actual;
    // Overloads are resolved at compile time, so the type held by the variant has to be mapped to
    // a call by hand. A row with a new type needs a case here, otherwise it ends in QFAIL.
    switch (defaultValue.userType()) {
    case QMetaType::Int:
        actual = metaData.value(key, defaultValue.toInt());
        break;
    case QMetaType::Bool:
        actual = metaData.value(key, defaultValue.toBool());
        break;
    case QMetaType::QString:
        actual = metaData.value(key, defaultValue.toString());
        break;
    case QMetaType::QStringList:
        actual = metaData.value(key, defaultValue.toStringList());
        break;
    default:
        QFAIL("unexpected type");
    }
    QCOMPARE(actual, expected);
}

void tst_ZPluginMetaData::translatedName()
{
    // Numbers written as text count too: metadata converted from desktop files has them so.
    const ZPluginMetaData second(pluginFile(QStringLiteral("two"), QStringLiteral("vtworkerb")));
    QCOMPARE(second.value(QStringLiteral("X-Oprel-InitialPreference"), 0), 7);
    // A bare char literal has to select a string result. Between a bool and a QString parameter
    // alone, C++ would prefer the built-in conversion from pointer to bool.
    QCOMPARE(second.value(QStringLiteral("X-Oprel-Missing"), "literal"), QStringLiteral("literal"));

    // The first plug-in is read after the switch and answers in German, for an Austrian locale.
    // The second was read before it and still has to give its English name.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    QCOMPARE(ZPluginMetaData(pluginFile(QStringLiteral("one"), QStringLiteral("vtworkera"))).name(), QStringLiteral("Erster Test-Worker"));
    QCOMPARE(second.name(), QStringLiteral("Second test worker"));
}

void tst_ZPluginMetaData::invalidFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString garbage = dir.filePath(QStringLiteral("garbage.so"));
    // Long enough for a file header, but without the signature of a library, so the metadata
    // lookup has something to read and reject.
    QVERIFY(VeskTest::writeFile(garbage, QByteArray(4096, 'x')));

    QVERIFY(!ZPluginMetaData().isValid());
    QVERIFY(ZPluginMetaData().pluginId().isEmpty());
    QVERIFY(!ZPluginMetaData(dir.filePath(QStringLiteral("missing.so"))).isValid());
    const ZPluginMetaData notAPlugin(garbage);
    QVERIFY(!notAPlugin.isValid());
    QVERIFY(notAPlugin.rawData().isEmpty());
}

// Metadata can be handed over together with a path, and the path here is only a name: the object
// is valid without such a file being present.
void tst_ZPluginMetaData::givenMetadata()
{
    // The id sits inside the nested "BrixPlugin" object, and it takes precedence over the file
    // name.
    const QJsonObject withId{{QStringLiteral("BrixPlugin"), QJsonObject{{QStringLiteral("Id"), QStringLiteral("given")}}}};
    const ZPluginMetaData identified(withId, QStringLiteral("/some/where/file.name.so"));
    QVERIFY(identified.isValid());
    QCOMPARE(identified.pluginId(), QStringLiteral("given"));
    QCOMPARE(identified.rawData(), withId);

    const ZPluginMetaData byFile(QJsonObject{{QStringLiteral("X-Oprel-Key"), 1}}, QStringLiteral("/some/where/file.name.so"));
    QVERIFY(byFile.isValid());
    // Without an id the file name serves, with only the last suffix removed: "file.name.so"
    // becomes "file.name", not "file".
    QCOMPARE(byFile.pluginId(), QStringLiteral("file.name"));
    QCOMPARE(byFile.value(QStringLiteral("X-Oprel-Key"), 0), 1);

    QVERIFY(!ZPluginMetaData(QJsonObject(), QString()).isValid());
}

void tst_ZPluginMetaData::findPlugins_data()
{
    QTest::addColumn<QStringList>("libraryPaths");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("acceptedPrefix");
    QTest::addColumn<QStringList>("expectedIds");

    const QString one = pluginFolder(QStringLiteral("one"));
    const QString two = pluginFolder(QStringLiteral("two"));
    const QStringList both{QStringLiteral("vtworkera"), QStringLiteral("vtworkerb")};

    QTest::newRow("library path order") << QStringList{one, two} << s_namespace << QString() << both;
    // Same folders as the row above but swapped, which shows that results follow the library paths
    // and are not sorted by id.
    QTest::newRow("reversed order") << QStringList{two, one} << s_namespace << QString() << QStringList{QStringLiteral("vtworkerb"), QStringLiteral("vtworkera")};
    QTest::newRow("filter") << QStringList{one, two} << s_namespace << QStringLiteral("vtworkerb") << QStringList{QStringLiteral("vtworkerb")};
    // The only library path is "two", yet the plug-in of "one" is found: an absolute folder is
    // searched by itself and not appended to the library paths.
    QTest::newRow("absolute folder") << QStringList{two} << one + QLatin1Char('/') + s_namespace << QString() << QStringList{QStringLiteral("vtworkera")};
    QTest::newRow("missing folder") << QStringList{one, two} << QStringLiteral("brix5/nothing") << QString() << QStringList();
    QTest::newRow("no library paths") << QStringList() << s_namespace << QString() << QStringList();
}

void tst_ZPluginMetaData::findPlugins()
{
    QFETCH(QStringList, libraryPaths);
    QFETCH(QString, directory);
    QFETCH(QString, acceptedPrefix);
    QFETCH(QStringList, expectedIds);

    QCoreApplication::setLibraryPaths(libraryPaths);
    // Stays empty when the row has no prefix, which findPlugins() has to accept as "no filter"
    // instead of calling it.
    std::function<bool(const ZPluginMetaData &)> filter;
    if (!acceptedPrefix.isEmpty()) {
        filter = [&acceptedPrefix](const ZPluginMetaData &metaData) {
            return metaData.pluginId().startsWith(acceptedPrefix);
        };
    }
    const QVector<ZPluginMetaData> plugins = ZPluginMetaData::findPlugins(directory, filter);
    QCOMPARE(ids(plugins), expectedIds);
    for (const ZPluginMetaData &plugin : plugins) {
        QVERIFY(plugin.isValid());
        QVERIFY(QFile::exists(plugin.fileName()));
    }
}

// Puts a copy of the same plug-in into a second folder and searches with both orders of the
// library paths. The copy has another file name but the same embedded id, so duplicates have to be
// recognised by id.
void tst_ZPluginMetaData::firstCopyOfAnIdWins()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.path() + QLatin1Char('/') + s_namespace;
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + QLatin1String("/zz-copy-of-a.so");
    QVERIFY(QFile::copy(pluginFile(QStringLiteral("one"), QStringLiteral("vtworkera")), copy));
    // Neither a library nor a plug-in: both are passed over.
    QVERIFY(VeskTest::writeFile(folder + QLatin1String("/notes.json"), "{}"));
    QVERIFY(VeskTest::writeFile(folder + QLatin1String("/broken.so"), QByteArray(100, '\0')));

    QCoreApplication::setLibraryPaths({root.path(), pluginFolder(QStringLiteral("one"))});
    QVector<ZPluginMetaData> plugins = ZPluginMetaData::findPlugins(s_namespace);
    QCOMPARE(ids(plugins), QStringList{QStringLiteral("vtworkera")});
    // The id alone cannot tell the two files apart, so the path shows which one was taken.
    QCOMPARE(plugins.first().fileName(), copy);

    QCoreApplication::setLibraryPaths({pluginFolder(QStringLiteral("one")), root.path()});
    plugins = ZPluginMetaData::findPlugins(s_namespace);
    QCOMPARE(ids(plugins), QStringList{QStringLiteral("vtworkera")});
    QCOMPARE(plugins.first().fileName(), pluginFile(QStringLiteral("one"), QStringLiteral("vtworkera")));

    // A copy that the filter turns down still hides the later one.
    QCoreApplication::setLibraryPaths({root.path(), pluginFolder(QStringLiteral("one"))});
    plugins = ZPluginMetaData::findPlugins(s_namespace, [&copy](const ZPluginMetaData &metaData) {
        return metaData.fileName() != copy;
    });
    QVERIFY(plugins.isEmpty());
}

// Relies on the library paths from init(). The wanted plug-in is in the second folder, so the
// search has to go on past the first.
void tst_ZPluginMetaData::findPluginById()
{
    const ZPluginMetaData found = ZPluginMetaData::findPluginById(s_namespace, QStringLiteral("vtworkerb"));
    QVERIFY(found.isValid());
    QCOMPARE(found.fileName(), pluginFile(QStringLiteral("two"), QStringLiteral("vtworkerb")));
    QVERIFY(!ZPluginMetaData::findPluginById(s_namespace, QStringLiteral("vtnosuchplugin")).isValid());
    // An empty id matches nothing, rather than the first plug-in found.
    QVERIFY(!ZPluginMetaData::findPluginById(s_namespace, QString()).isValid());
}

VESK_TEST_MAIN(tst_ZPluginMetaData)

#include "tst_zpluginmetadata.moc"
