/*
 * Checks how protocol descriptions are gathered from plug-in metadata and ".protocol" files, which
 * source wins, and what the query functions answer for known, malformed and unknown protocols. The
 * first test step lays out the files and points the library paths at two plug-in folders;
 * table-driven tests then look up a query by name and compare its answer as a QVariant. Later
 * tests change sources, locale or settings and force a fresh read by asking for an unknown
 * protocol. Cache, library paths, default locale and data folders are shared by the whole process,
 * so tests that change them put them back.
 */
#include "vesktest.h"

#include "zprotocolinfo.h"
#include "zprotocolinfo_p.h"
#include "zprotocolinfofactory_p.h"
#include "zprotocolmanager.h"

#include <zconfiggroup.h>
#include <zsharedconfig.h>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace
{
// The macro has to be a string literal set by the build, since QStringLiteral only accepts
// literals.
const QString s_pluginRoot = QStringLiteral(PROTOCOLINFO_PLUGIN_ROOT);

QString pluginFolder(const QString &which)
{
    return s_pluginRoot + QLatin1Char('/') + which;
}

// For "one" and "vtworkera" this gives "/one/brix5/vesk/vtworkera.so" below the plug-in root. The
// library path is only the "/one" part; the lookup under test adds the subfolder itself.
QString pluginFile(const QString &which, const QString &name)
{
    return pluginFolder(which) + QLatin1String("/brix5/vesk/") + name + QLatin1String(".so");
}

// The order counts: "one" comes first, and the precedence rows expect its description of vtshared
// to win over the one in "two". Tests that change the library paths call this to restore them,
// followed by a re-read if the shared cache was filled meanwhile.
void useDefaultPluginFolders()
{
    QCoreApplication::setLibraryPaths({pluginFolder(QStringLiteral("one")), pluginFolder(QStringLiteral("two"))});
}

// Looking up a protocol that nothing describes throws the cache away and
// reads every source again.
bool rereadSources()
{
    return !ZProtocolInfo::isKnownProtocol(QStringLiteral("vt-never-described"));
}

// Resolved anew on each call. The protocol files written here are meant to win over equally named
// ones in the system data folder.
QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/zservices5");
}

// This path is not derived from QStandardPaths, so initTestCase() verifies that the standard
// lookup really finds it, in second place.
QString systemDataFolder()
{
    return VeskTest::testHome() + QLatin1String("/usr/share/zservices5");
}

// Lies next to the test binary and not below the test home, so its contents would outlast the run
// unless removed explicitly.
QString applicationFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/zservices5");
}

// Turns each field into "name:type number", for instance "Owner:10" for a string field, so that a
// list of fields fits in a QVariant and prints readably when a comparison fails.
QStringList describeExtraFields(const ZProtocolInfo::ExtraFieldList &fields)
{
    QStringList result;
    for (const ZProtocolInfo::ExtraField &field : fields) {
        result.append(field.name + QLatin1Char(':') + QString::number(int(field.type)));
    }
    return result;
}

// Builds the expected side in the form describeExtraFields() produces; the two must change
// together.
QString extraField(const char *name, QVariant::Type type)
{
    return QLatin1String(name) + QLatin1Char(':') + QString::number(int(type));
}

typedef std::function<QVariant(const QString &)> ProtocolQuery;

// Maps the query names used in test rows to calls, so that one test function can cover them all.
// The "(url)" entries wrap the protocol in a URL to exercise the overload. The older "Slaves"
// spellings are listed beside the "Workers" ones because both must answer alike.
const QHash<QString, ProtocolQuery> &protocolQueries()
{
    static const QHash<QString, ProtocolQuery> queries = {
        {QStringLiteral("isKnownProtocol"), [](const QString &p) { return QVariant(ZProtocolInfo::isKnownProtocol(p)); }},
        {QStringLiteral("isKnownProtocol(url)"), [](const QString &p) { return QVariant(ZProtocolInfo::isKnownProtocol(QUrl(p + QLatin1String(":/x")))); }},
        {QStringLiteral("isFilterProtocol"), [](const QString &p) { return QVariant(ZProtocolInfo::isFilterProtocol(p)); }},
        {QStringLiteral("isFilterProtocol(url)"), [](const QString &p) { return QVariant(ZProtocolInfo::isFilterProtocol(QUrl(p + QLatin1String(":/x")))); }},
        {QStringLiteral("isHelperProtocol"), [](const QString &p) { return QVariant(ZProtocolInfo::isHelperProtocol(p)); }},
        {QStringLiteral("isHelperProtocol(url)"), [](const QString &p) { return QVariant(ZProtocolInfo::isHelperProtocol(QUrl(p + QLatin1String(":/x")))); }},
        {QStringLiteral("exec"), [](const QString &p) { return QVariant(ZProtocolInfo::exec(p)); }},
        {QStringLiteral("extraFields"), [](const QString &p) { return QVariant(describeExtraFields(ZProtocolInfo::extraFields(QUrl(p + QLatin1String("://h/x"))))); }},
        {QStringLiteral("icon"), [](const QString &p) { return QVariant(ZProtocolInfo::icon(p)); }},
        {QStringLiteral("config"), [](const QString &p) { return QVariant(ZProtocolInfo::config(p)); }},
        {QStringLiteral("maxWorkers"), [](const QString &p) { return QVariant(ZProtocolInfo::maxWorkers(p)); }},
        {QStringLiteral("maxSlaves"), [](const QString &p) { return QVariant(ZProtocolInfo::maxSlaves(p)); }},
        {QStringLiteral("maxWorkersPerHost"), [](const QString &p) { return QVariant(ZProtocolInfo::maxWorkersPerHost(p)); }},
        {QStringLiteral("maxSlavesPerHost"), [](const QString &p) { return QVariant(ZProtocolInfo::maxSlavesPerHost(p)); }},
        {QStringLiteral("determineMimetypeFromExtension"), [](const QString &p) { return QVariant(ZProtocolInfo::determineMimetypeFromExtension(p)); }},
        {QStringLiteral("defaultMimetype"), [](const QString &p) { return QVariant(ZProtocolInfo::defaultMimetype(p)); }},
        {QStringLiteral("docPath"), [](const QString &p) { return QVariant(ZProtocolInfo::docPath(p)); }},
        {QStringLiteral("protocolClass"), [](const QString &p) { return QVariant(ZProtocolInfo::protocolClass(p)); }},
        {QStringLiteral("proxiedBy"), [](const QString &p) { return QVariant(ZProtocolInfo::proxiedBy(p)); }},
        {QStringLiteral("showFilePreview"), [](const QString &p) { return QVariant(ZProtocolInfo::showFilePreview(p)); }},
        {QStringLiteral("capabilities"), [](const QString &p) { return QVariant(ZProtocolInfo::capabilities(p)); }},
        {QStringLiteral("archiveMimetypes"), [](const QString &p) { return QVariant(ZProtocolInfo::archiveMimetypes(p)); }},
        {QStringLiteral("slaveHandlesNotify"), [](const QString &p) { return QVariant(ZProtocolInfo::slaveHandlesNotify(p)); }},
    };
    return queries;
}

typedef std::function<QVariant(const QUrl &)> UrlQuery;

// The same scheme for queries that take a URL. Enum answers are cast to int so that they compare
// as plain numbers; rows have to cast their expected value too.
const QHash<QString, UrlQuery> &urlQueries()
{
    static const QHash<QString, UrlQuery> queries = {
        {QStringLiteral("inputType"), [](const QUrl &u) { return QVariant(int(ZProtocolManager::inputType(u))); }},
        {QStringLiteral("outputType"), [](const QUrl &u) { return QVariant(int(ZProtocolManager::outputType(u))); }},
        {QStringLiteral("isSourceProtocol"), [](const QUrl &u) { return QVariant(ZProtocolManager::isSourceProtocol(u)); }},
        {QStringLiteral("supportsListing"), [](const QUrl &u) { return QVariant(ZProtocolManager::supportsListing(u)); }},
        {QStringLiteral("listing"), [](const QUrl &u) { return QVariant(ZProtocolManager::listing(u)); }},
        {QStringLiteral("supportsReading"), [](const QUrl &u) { return QVariant(ZProtocolManager::supportsReading(u)); }},
        {QStringLiteral("supportsWriting"), [](const QUrl &u) { return QVariant(ZProtocolManager::supportsWriting(u)); }},
        {QStringLiteral("supportsMakeDir"), [](const QUrl &u) { return QVariant(ZProtocolManager::supportsMakeDir(u)); }},
        {QStringLiteral("supportsDeleting"), [](const QUrl &u) { return QVariant(ZProtocolManager::supportsDeleting(u)); }},
        {QStringLiteral("supportsLinking"), [](const QUrl &u) { return QVariant(ZProtocolManager::supportsLinking(u)); }},
        {QStringLiteral("supportsMoving"), [](const QUrl &u) { return QVariant(ZProtocolManager::supportsMoving(u)); }},
        {QStringLiteral("supportsOpening"), [](const QUrl &u) { return QVariant(ZProtocolManager::supportsOpening(u)); }},
        {QStringLiteral("supportsTruncating"), [](const QUrl &u) { return QVariant(ZProtocolManager::supportsTruncating(u)); }},
        {QStringLiteral("canCopyFromFile"), [](const QUrl &u) { return QVariant(ZProtocolManager::canCopyFromFile(u)); }},
        {QStringLiteral("canCopyToFile"), [](const QUrl &u) { return QVariant(ZProtocolManager::canCopyToFile(u)); }},
        {QStringLiteral("canRenameFromFile"), [](const QUrl &u) { return QVariant(ZProtocolManager::canRenameFromFile(u)); }},
        {QStringLiteral("canRenameToFile"), [](const QUrl &u) { return QVariant(ZProtocolManager::canRenameToFile(u)); }},
        {QStringLiteral("canDeleteRecursive"), [](const QUrl &u) { return QVariant(ZProtocolManager::canDeleteRecursive(u)); }},
        {QStringLiteral("supportsPermissions"), [](const QUrl &u) { return QVariant(ZProtocolManager::supportsPermissions(u)); }},
        {QStringLiteral("fileNameUsedForCopying"), [](const QUrl &u) { return QVariant(int(ZProtocolManager::fileNameUsedForCopying(u))); }},
        {QStringLiteral("defaultMimetype"), [](const QUrl &u) { return QVariant(ZProtocolManager::defaultMimetype(u)); }},
    };
    return queries;
}

// The entries of urlQueries() that answer a bool. A new boolean query must be added here as well,
// or the rows made by allBooleans() will not cover it.
const QStringList s_booleanUrlQueries = {
    QStringLiteral("isSourceProtocol"),
    QStringLiteral("supportsListing"),
    QStringLiteral("supportsReading"),
    QStringLiteral("supportsWriting"),
    QStringLiteral("supportsMakeDir"),
    QStringLiteral("supportsDeleting"),
    QStringLiteral("supportsLinking"),
    QStringLiteral("supportsMoving"),
    QStringLiteral("supportsOpening"),
    QStringLiteral("supportsTruncating"),
    QStringLiteral("canCopyFromFile"),
    QStringLiteral("canCopyToFile"),
    QStringLiteral("canRenameFromFile"),
    QStringLiteral("canRenameToFile"),
    QStringLiteral("canDeleteRecursive"),
    QStringLiteral("supportsPermissions"),
};

// Collects the core library's warnings while it lives, passing all other
// messages on to the test framework.
class WarningCollector
{
public:
    WarningCollector()
    {
        // Set before the handler is installed, because handle() dereferences it for any message
        // that arrives from then on.
        s_active = this;
        m_previous = qInstallMessageHandler(&WarningCollector::handle);
    }
    ~WarningCollector()
    {
        // The reverse order of the constructor: messages stop reaching handle() before the pointer
        // it uses is cleared.
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
    }
    QStringList warnings() const
    {
        return m_warnings;
    }

private:
    // Static because Qt takes a plain function pointer as message handler; the instance is reached
    // through s_active.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Matched on the logging category, so warnings from Qt or other libraries are passed on
        // and do not disturb the count.
        if (type == QtWarningMsg && qstrcmp(context.category, "brix.vesk.core") == 0) {
            s_active->m_warnings.append(message);
            return;
        }
        s_active->m_previous(type, context, message);
    }

    // A single pointer, so only one collector may live at a time.
    static WarningCollector *s_active;
    // During the tests this is dropExpectedWarning(), which therefore sees a core warning only if
    // no collector has taken it first. That is how the malformed protocol's warning can be dropped
    // from the log and still be counted.
    QtMessageHandler m_previous = nullptr;
    QStringList m_warnings;
};
WarningCollector *WarningCollector::s_active = nullptr;

// The metadata of one test protocol is malformed on purpose, and every
// re-read warns about it again; keep that one warning out of the log.
QtMessageHandler s_frameworkHandler = nullptr;
void dropExpectedWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The name is matched with its quotes, as Qt's debug stream prints strings, so a longer name
    // that merely contains it is not swallowed.
    if (type == QtWarningMsg && message.contains(QLatin1String("\"vtextrabad\""))) {
        return;
    }
    s_frameworkHandler(type, context, message);
}
}

// Qt Test runs initTestCase() first and cleanupTestCase() last, with the other slots in
// declaration order in between. The tests share one filled cache and the files written at the
// start, so a test that alters either has to restore them for those that follow.
class tst_ZProtocolInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void records_data();
    void records();
    void urlCapabilities_data();
    void urlCapabilities();
    void precedence_data();
    void precedence();
    void protocols();
    void malformedExtraFieldsWarnOncePerRead();
    void translatedExtraNames();
    void previewSettingsOverrideDeclaration();
    void missReadsAllSourcesAgain();
    void lookupReadsUpToItsPlugin();
    void recordOutlivesRefill();
    void concurrentQueries();

private:
    // A failed check returns from this helper only. The caller goes on to its next statement,
    // although the test is already recorded as failed.
    void writeProtocolFile(const QString &folder, const QString &fileName, const QByteArray &contents)
    {
        QVERIFY2(VeskTest::writeFile(folder + QLatin1Char('/') + fileName, contents), qPrintable(fileName));
    }
};

void tst_ZProtocolInfo::initTestCase()
{
    // Installed before the first read, since reading the plug-in metadata already prints the
    // expected warning.
    s_frameworkHandler = qInstallMessageHandler(dropExpectedWarning);
    // Checked up front, because a plug-in that was not built would otherwise show up only as many
    // unrelated wrong answers.
    QVERIFY(QFile::exists(pluginFile(QStringLiteral("one"), QStringLiteral("vtworkera"))));
    QVERIFY(QFile::exists(pluginFile(QStringLiteral("two"), QStringLiteral("vtworkerb"))));
    useDefaultPluginFolders();

    // Used only in the failure message below, to show which data folders were searched.
    const QStringList dataFolders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QString(), QStandardPaths::LocateDirectory);
    QDir().mkpath(userDataFolder());
    QDir().mkpath(systemDataFolder());
    // Needs both folders to exist, as locateAll() skips missing ones. Requiring exactly these two,
    // user folder first, keeps protocol files installed on the machine out of the results and
    // fixes the order that the precedence rows depend on.
    QVERIFY2(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("zservices5"), QStandardPaths::LocateDirectory)
                 == QStringList({userDataFolder(), systemDataFolder()}),
             qPrintable(dataFolders.join(QLatin1Char(','))));
    // Clears what an interrupted earlier run may have left beside the binary.
    QDir(applicationFolder()).removeRecursively();

    // Sets most keys away from their defaults. ExtraNames has one entry more than ExtraTypes, and
    // NoSuchType is not a valid type name, to show how a protocol file with such a mismatch is
    // read.
    writeProtocolFile(userDataFolder(), QStringLiteral("vtlegacy.protocol"),
                      "[Protocol]\n"
                      "protocol=vtlegacy\n"
                      "exec=$HOME/workers/vtlegacy.so\n"
                      "input=stream\n"
                      "output=filesystem\n"
                      "listing=Name,Type,Size\n"
                      "reading=true\n"
                      "writing=true\n"
                      "makedir=true\n"
                      "deleting=true\n"
                      "copyToFile=true\n"
                      "permissions=false\n"
                      "determineMimetypeFromExtension=false\n"
                      "fileNameUsedForCopying=Name\n"
                      "defaultMimetype=text/plain\n"
                      "archiveMimetype=application/x-legacy-archive,application/x-legacy-tar\n"
                      "Icon=legacy-icon\n"
                      "maxInstances=4\n"
                      "maxInstancesPerHost=2\n"
                      "DocPath=vesk/legacy.html\n"
                      "Class=internet\n"
                      "ExtraNames=One,Two,Three\n"
                      "ExtraTypes=QDateTime,NoSuchType\n"
                      "Capabilities=A,B\n"
                      "slaveHandlesNotify=Rename\n"
                      "ProxiedBy=vtfull\n");
    // A plug-in describes the same protocol with another icon, which tells the two sources apart.
    writeProtocolFile(userDataFolder(), QStringLiteral("vtdup.protocol"), "[Protocol]\nprotocol=vtdup\nIcon=from-file\n");
    // The part before the first dot is the lookup name, so this file answers for "vtdotted" and
    // not for "vtdotted.old".
    writeProtocolFile(userDataFolder(), QStringLiteral("vtdotted.old.protocol"), "[Protocol]\nprotocol=vtdotted\nIcon=dotted\n");
    // The upper-case extension is deliberate: the file must not be picked up.
    writeProtocolFile(userDataFolder(), QStringLiteral("vtcase.PROTOCOL"), "[Protocol]\nprotocol=vtcase\n");
    // The file name is what a lookup goes by, while the protocol key supplies the name stored in
    // the record. The config query shows the difference: it gives "vesk_othernamerc".
    writeProtocolFile(userDataFolder(), QStringLiteral("vtnamediffers.protocol"), "[Protocol]\nprotocol=othername\n");
    // Not a usable configuration file. It must neither break the reading of the others nor
    // disappear: the protocol stays known by its file name, with default values.
    writeProtocolFile(userDataFolder(), QStringLiteral("vtgarbage.protocol"), QByteArray::fromHex("00fffe5b5b5b3d0a01"));
    writeProtocolFile(userDataFolder(), QStringLiteral("vtlegacylisting.protocol"), "[Protocol]\nprotocol=vtlegacylisting\nlisting=false\nreading=true\n");
    // Two cases in one file: a class given in capitals with its colon already there, and both
    // documentation keys, of which X-DocPath is expected to win.
    writeProtocolFile(userDataFolder(), QStringLiteral("vtlegacyclass.protocol"), "[Protocol]\nprotocol=vtlegacyclass\nClass=:LOCAL\nX-DocPath=vesk/x.html\nDocPath=vesk/y.html\n");
    writeProtocolFile(userDataFolder(), QStringLiteral("vtdatadirs.protocol"), "[Protocol]\nprotocol=vtdatadirs\nIcon=user-data\n");
    // Subfolders are not searched, so this protocol must stay unknown.
    writeProtocolFile(userDataFolder() + QLatin1String("/sub"), QStringLiteral("vtsubfolder.protocol"), "[Protocol]\nprotocol=vtsubfolder\n");
    writeProtocolFile(systemDataFolder(), QStringLiteral("vtdatadirs.protocol"), "[Protocol]\nprotocol=vtdatadirs\nIcon=system-data\n");
    // Present in the system data folder and in the application folder with different icons; the
    // data folder's copy has to win.
    writeProtocolFile(systemDataFolder(), QStringLiteral("vtappdir.protocol"), "[Protocol]\nprotocol=vtappdir\nIcon=system-data\n");
    writeProtocolFile(applicationFolder(), QStringLiteral("vtappdir.protocol"), "[Protocol]\nprotocol=vtappdir\nIcon=application\n");
    writeProtocolFile(applicationFolder(), QStringLiteral("vtapponly.protocol"), "[Protocol]\nprotocol=vtapponly\nIcon=application\n");

    // Drops anything cached before the files and library paths were in place.
    QVERIFY(rereadSources());
}

void tst_ZProtocolInfo::cleanupTestCase()
{
    // Hands messages back to the handler that was active before the tests.
    qInstallMessageHandler(s_frameworkHandler);
    QDir(applicationFolder()).removeRecursively();
}

void tst_ZProtocolInfo::records_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QVariant>("expected");

    // Names each row after what it asks, such as "vtfull/icon", and so keeps tags unique as long
    // as no pair is repeated. The expected value's type matters, since records() compares types
    // too.
    const auto row = [](const char *protocol, const char *query, const QVariant &expected) {
        QTest::addRow("%s/%s", protocol, query) << QString::fromLatin1(protocol) << QString::fromLatin1(query) << expected;
    };
    // Typed as a list so that the expected variant is an empty QStringList, not an empty string or
    // an invalid variant.
    const QStringList none;

    // Every key of the plug-in metadata away from its default.
    const QString fileA = pluginFile(QStringLiteral("one"), QStringLiteral("vtworkera"));
    row("vtfull", "isKnownProtocol", true);
    row("vtfull", "isKnownProtocol(url)", true);
    row("vtfull", "isFilterProtocol", true);
    row("vtfull", "isFilterProtocol(url)", true);
    row("vtfull", "isHelperProtocol", true);
    row("vtfull", "isHelperProtocol(url)", true);
    row("vtfull", "exec", fileA);
    row("vtfull", "extraFields", QStringList({extraField("Owner", QVariant::String), extraField("Rating", QVariant::Int)}));
    row("vtfull", "icon", QStringLiteral("vt-full"));
    // Taken from the metadata. Compare vtminimal, where the name is built from the protocol as
    // "vesk_" + "vtminimal" + "rc".
    row("vtfull", "config", QStringLiteral("vesk_vtcommonrc"));
    row("vtfull", "maxWorkers", 7);
    // The older spelling must give the same number as maxWorkers.
    row("vtfull", "maxSlaves", 7);
    row("vtfull", "maxWorkersPerHost", 3);
    row("vtfull", "maxSlavesPerHost", 3);
    row("vtfull", "determineMimetypeFromExtension", false);
    row("vtfull", "defaultMimetype", QStringLiteral("application/x-vtfull"));
    row("vtfull", "docPath", QStringLiteral("vesk/vtfull.html"));
    // The class is answered with a leading colon.
    row("vtfull", "protocolClass", QStringLiteral(":internet"));
    row("vtfull", "proxiedBy", QString());
    row("vtfull", "showFilePreview", true);
    row("vtfull", "capabilities", QStringList({QStringLiteral("Trash"), QStringLiteral("Quota")}));
    row("vtfull", "archiveMimetypes", QStringList({QStringLiteral("application/x-vt-archive"), QStringLiteral("application/x-vt-tar")}));
    row("vtfull", "slaveHandlesNotify", QStringList({QStringLiteral("Rename"), QStringLiteral("Delete")}));

    // A protocol object that gives nothing but an empty value: all defaults.
    row("vtminimal", "isKnownProtocol", true);
    row("vtminimal", "isFilterProtocol", false);
    row("vtminimal", "isHelperProtocol", false);
    row("vtminimal", "exec", fileA);
    row("vtminimal", "extraFields", none);
    row("vtminimal", "icon", QString());
    row("vtminimal", "config", QStringLiteral("vesk_vtminimalrc"));
    row("vtminimal", "maxWorkers", 1);
    // Zero is the default per host, whereas the overall default is one worker.
    row("vtminimal", "maxWorkersPerHost", 0);
    row("vtminimal", "determineMimetypeFromExtension", true);
    row("vtminimal", "docPath", QString());
    // A known protocol without a class still gets the colon. An unknown one answers an empty
    // string, so the two cases can be told apart.
    row("vtminimal", "protocolClass", QStringLiteral(":"));
    row("vtminimal", "showFilePreview", false);
    row("vtminimal", "capabilities", none);

    // Entries that describe nothing.
    row("vtemptyobject", "isKnownProtocol", false);
    row("vtnotobject", "isKnownProtocol", false);
    // Lookups are case-sensitive: the lower-case name is known, this one is not.
    row("VTFULL", "isKnownProtocol", false);

    // The next rows tie the preview answer to the class. Two protocols of class ":local" expect a
    // preview, while vtclassnopreview has the same class and expects none, so the class alone does
    // not settle it.
    row("vtclasscaps", "protocolClass", QStringLiteral(":local"));
    row("vtclasscaps", "showFilePreview", true);
    row("vtclasscolon", "protocolClass", QStringLiteral(":local"));
    row("vtclasscolon", "showFilePreview", true);
    row("vtclassnopreview", "protocolClass", QStringLiteral(":local"));
    row("vtclassnopreview", "showFilePreview", false);
    row("vtdocfallback", "docPath", QStringLiteral("vesk/fallback.html"));
    row("vtextrabad", "isKnownProtocol", true);
    // Malformed extra fields cost the protocol only those fields; the protocol itself stays known.
    row("vtextrabad", "extraFields", none);
    // A field without a usable type is kept, with the type marked invalid.
    row("vtextraname", "extraFields", QStringList({extraField("Single", QVariant::Invalid)}));

    // Values of the wrong JSON type read as the defaults.
    row("vtwrongtypes", "isFilterProtocol", false);
    row("vtwrongtypes", "maxWorkers", 1);
    row("vtwrongtypes", "maxWorkersPerHost", 0);
    row("vtwrongtypes", "icon", QString());
    row("vtwrongtypes", "protocolClass", QStringLiteral(":"));

    // ".protocol" files, in the configuration library's value forms.
    row("vtlegacy", "isKnownProtocol", true);
    // The file says "$HOME/workers/vtlegacy.so", so the variable has to be expanded while reading.
    row("vtlegacy", "exec", VeskTest::testHome() + QLatin1String("/workers/vtlegacy.so"));
    // Three names meet two types: "One" pairs with QDateTime, "Two" with the unknown type name and
    // becomes invalid, and "Three" has no partner and is dropped.
    row("vtlegacy", "extraFields", QStringList({extraField("One", QVariant::DateTime), extraField("Two", QVariant::Invalid)}));
    row("vtlegacy", "icon", QStringLiteral("legacy-icon"));
    row("vtlegacy", "config", QStringLiteral("vesk_vtlegacyrc"));
    // Comes from the maxInstances key, as the per-host number below comes from
    // maxInstancesPerHost.
    row("vtlegacy", "maxWorkers", 4);
    row("vtlegacy", "maxSlavesPerHost", 2);
    row("vtlegacy", "determineMimetypeFromExtension", false);
    row("vtlegacy", "isFilterProtocol", false);
    row("vtlegacy", "docPath", QStringLiteral("vesk/legacy.html"));
    // The file gives "internet" without a colon, and the answer adds it.
    row("vtlegacy", "protocolClass", QStringLiteral(":internet"));
    row("vtlegacy", "proxiedBy", QStringLiteral("vtfull"));
    row("vtlegacy", "showFilePreview", false);
    row("vtlegacy", "capabilities", QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    row("vtlegacy", "archiveMimetypes", QStringList({QStringLiteral("application/x-legacy-archive"), QStringLiteral("application/x-legacy-tar")}));
    // A single value still has to arrive as a list with one entry.
    row("vtlegacy", "slaveHandlesNotify", QStringList({QStringLiteral("Rename")}));
    // ":LOCAL" in the file becomes lower case and does not gain a second colon.
    row("vtlegacyclass", "protocolClass", QStringLiteral(":local"));
    row("vtlegacyclass", "showFilePreview", true);
    row("vtlegacyclass", "docPath", QStringLiteral("vesk/x.html"));
    row("vtnamediffers", "config", QStringLiteral("vesk_othernamerc"));
    row("vtgarbage", "isKnownProtocol", true);
    // The stored name is empty here, so "vesk_" and "rc" meet with nothing in between.
    row("vtgarbage", "config", QStringLiteral("vesk_rc"));
    row("vtgarbage", "maxWorkers", 1);
    row("vtgarbage", "protocolClass", QStringLiteral(":"));
    row("vtgarbage", "isFilterProtocol", false);
    row("vtdotted", "icon", QStringLiteral("dotted"));
    row("vtdotted.old", "isKnownProtocol", false);
    row("vtcase", "isKnownProtocol", false);
    row("vtsubfolder", "isKnownProtocol", false);

    // Unknown protocols answer the defaults.
    row("vtunknown", "isKnownProtocol", false);
    row("vtunknown", "isKnownProtocol(url)", false);
    row("vtunknown", "isFilterProtocol", false);
    row("vtunknown", "isFilterProtocol(url)", false);
    row("vtunknown", "isHelperProtocol", false);
    row("vtunknown", "isHelperProtocol(url)", false);
    row("vtunknown", "exec", QString());
    row("vtunknown", "extraFields", none);
    row("vtunknown", "icon", QString());
    // Empty, not "vesk_vtunknownrc": the name is built only for protocols that have a record.
    row("vtunknown", "config", QString());
    row("vtunknown", "maxWorkers", 1);
    row("vtunknown", "maxSlaves", 1);
    row("vtunknown", "maxWorkersPerHost", 0);
    row("vtunknown", "maxSlavesPerHost", 0);
    // True is the default, so an unknown protocol agrees here with one that says nothing about it.
    row("vtunknown", "determineMimetypeFromExtension", true);
    row("vtunknown", "defaultMimetype", QString());
    row("vtunknown", "docPath", QString());
    row("vtunknown", "protocolClass", QString());
    row("vtunknown", "proxiedBy", QString());
    row("vtunknown", "showFilePreview", false);
    row("vtunknown", "capabilities", none);
    row("vtunknown", "archiveMimetypes", none);
    row("vtunknown", "slaveHandlesNotify", none);
    // An empty name must count as unknown. It also must not turn up in the protocol list, which
    // protocols() checks.
    row("", "isKnownProtocol", false);
}

void tst_ZProtocolInfo::records()
{
    QFETCH(QString, protocol);
    QFETCH(QString, query);
    QFETCH(QVariant, expected);

    // A misspelt query name would yield an empty std::function, and calling that throws. Checking
    // first names the faulty row instead.
    QVERIFY2(protocolQueries().contains(query), qPrintable(query));
    const QVariant actual = protocolQueries().value(query)(protocol);
    // QVariant's own comparison may convert between types, so that true can equal 1. Comparing the
    // types first keeps a changed return type from slipping through.
    QCOMPARE(actual.userType(), expected.userType());
    QCOMPARE(actual, expected);
}

void tst_ZProtocolInfo::urlCapabilities_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QVariant>("expected");

    // The query is part of the tag, so one URL can have many rows under the same leading name.
    const auto row = [](const char *tag, const QUrl &url, const QString &query, const QVariant &expected) {
        QTest::addRow("%s/%s", tag, qPrintable(query)) << url << query << expected;
    };
    // Adds a row for each boolean query. Names missing from trueOnes are expected to be false, so
    // a caller lists only the capabilities that should be there and still has all the others
    // checked.
    const auto allBooleans = [&row](const char *tag, const QUrl &url, const QStringList &trueOnes) {
        for (const QString &query : s_booleanUrlQueries) {
            row(tag, url, query, trueOnes.contains(query));
        }
    };

    const QUrl full(QStringLiteral("vtfull://host/dir/file"));
    // Starts from the full list and takes two away, which leaves 14 of the 16 queries expected to
    // be true.
    QStringList fullTrue = s_booleanUrlQueries;
    // vtfull takes a filesystem as input and is expected not to be a source protocol. vtlegacy
    // with a stream as input and vtminimal with none both are.
    fullTrue.removeAll(QStringLiteral("isSourceProtocol"));
    fullTrue.removeAll(QStringLiteral("supportsPermissions"));
    allBooleans("json-full", full, fullTrue);
    row("json-full", full, QStringLiteral("inputType"), int(ZProtocolInfo::TypeFilesystem));
    row("json-full", full, QStringLiteral("outputType"), int(ZProtocolInfo::TypeStream));
    row("json-full", full, QStringLiteral("listing"), QStringList({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Size")}));
    row("json-full", full, QStringLiteral("fileNameUsedForCopying"), int(ZProtocolInfo::SourceDisplayName));
    row("json-full", full, QStringLiteral("defaultMimetype"), QStringLiteral("application/x-vtfull"));

    const QUrl minimal(QStringLiteral("vtminimal:/file"));
    // With nothing declared, these two are still true; the other capabilities have to be declared
    // to be there.
    allBooleans("json-defaults", minimal, {QStringLiteral("isSourceProtocol"), QStringLiteral("supportsPermissions")});
    row("json-defaults", minimal, QStringLiteral("inputType"), int(ZProtocolInfo::TypeNone));
    row("json-defaults", minimal, QStringLiteral("outputType"), int(ZProtocolInfo::TypeNone));
    row("json-defaults", minimal, QStringLiteral("listing"), QStringList());
    row("json-defaults", minimal, QStringLiteral("fileNameUsedForCopying"), int(ZProtocolInfo::SourceUrl));
    row("json-defaults", minimal, QStringLiteral("defaultMimetype"), QString());

    const QUrl listFalse(QStringLiteral("vtlistfalse:/"));
    // A listing of just "false" means that listing is not supported, and the field list is empty.
    row("listing-false", listFalse, QStringLiteral("supportsListing"), false);
    row("listing-false", listFalse, QStringLiteral("listing"), QStringList());
    const QUrl listTwo(QStringLiteral("vtlisttwo:/"));
    row("listing-two", listTwo, QStringLiteral("supportsListing"), true);
    // Beside another entry, "false" is an ordinary field name and no longer switches listing off.
    row("listing-two", listTwo, QStringLiteral("listing"), QStringList({QStringLiteral("Name"), QStringLiteral("false")}));
    const QUrl listSingle(QStringLiteral("vtlistsingle:/"));
    row("listing-string", listSingle, QStringLiteral("supportsListing"), true);
    // A plain string in place of an array counts as a list with one field.
    row("listing-string", listSingle, QStringLiteral("listing"), QStringList({QStringLiteral("Name")}));

    row("copy-name", QUrl(QStringLiteral("vtcopyname:/")), QStringLiteral("fileNameUsedForCopying"), int(ZProtocolInfo::SourceName));
    // The value is matched case-sensitively, so the lower-case spelling falls back to the default,
    // SourceUrl.
    row("copy-lower-case", QUrl(QStringLiteral("vtcopylower:/")), QStringLiteral("fileNameUsedForCopying"), int(ZProtocolInfo::SourceUrl));
    // Values of the wrong type are ignored, which leaves the defaults: a source protocol that
    // cannot be read.
    row("wrong-types", QUrl(QStringLiteral("vtwrongtypes:/")), QStringLiteral("isSourceProtocol"), true);
    row("wrong-types", QUrl(QStringLiteral("vtwrongtypes:/")), QStringLiteral("supportsReading"), false);

    const QUrl legacy(QStringLiteral("vtlegacy://host/file"));
    // These follow from the keys set in vtlegacy.protocol. Capabilities the file does not mention
    // are false, and so is supportsPermissions, because the file turns it off.
    allBooleans("protocol-file",
                legacy,
                {QStringLiteral("isSourceProtocol"),
                 QStringLiteral("supportsListing"),
                 QStringLiteral("supportsReading"),
                 QStringLiteral("supportsWriting"),
                 QStringLiteral("supportsMakeDir"),
                 QStringLiteral("supportsDeleting"),
                 QStringLiteral("canCopyToFile")});
    row("protocol-file", legacy, QStringLiteral("inputType"), int(ZProtocolInfo::TypeStream));
    row("protocol-file", legacy, QStringLiteral("outputType"), int(ZProtocolInfo::TypeFilesystem));
    row("protocol-file", legacy, QStringLiteral("listing"), QStringList({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Size")}));
    // "Name" in the file selects SourceName.
    row("protocol-file", legacy, QStringLiteral("fileNameUsedForCopying"), int(ZProtocolInfo::SourceName));
    row("protocol-file", legacy, QStringLiteral("defaultMimetype"), QStringLiteral("text/plain"));
    // The file form of the "false" listing. The reading row shows that only listing is switched
    // off.
    row("protocol-file-listing-false", QUrl(QStringLiteral("vtlegacylisting:/")), QStringLiteral("supportsListing"), false);
    row("protocol-file-listing-false", QUrl(QStringLiteral("vtlegacylisting:/")), QStringLiteral("supportsReading"), true);

    // Without proxy settings, a proxied protocol's own worker serves it.
    const QUrl proxied(QStringLiteral("vtproxied://host/file"));
    row("proxied", proxied, QStringLiteral("supportsReading"), true);
    row("proxied", proxied, QStringLiteral("supportsListing"), false);

    const QUrl unknown(QStringLiteral("vtunknown://host/file"));
    // An unknown protocol differs from one with all defaults in isSourceProtocol: false here, true
    // for vtminimal. Both answer true for supportsPermissions.
    allBooleans("unknown", unknown, {QStringLiteral("supportsPermissions")});
    row("unknown", unknown, QStringLiteral("inputType"), int(ZProtocolInfo::TypeNone));
    row("unknown", unknown, QStringLiteral("outputType"), int(ZProtocolInfo::TypeNone));
    row("unknown", unknown, QStringLiteral("listing"), QStringList());
    row("unknown", unknown, QStringLiteral("fileNameUsedForCopying"), int(ZProtocolInfo::SourceUrl));
    row("unknown", unknown, QStringLiteral("defaultMimetype"), QString());

    // An invalid URL of a known scheme counts as unknown.
    const QUrl invalid(QStringLiteral("vtfull://[::1/file"));
    // The case is only meaningful if the URL is invalid while its scheme still reads "vtfull".
    // Both are checked here, so that a change in URL parsing cannot silently turn these rows into
    // something else.
    QVERIFY(!invalid.isValid());
    QCOMPARE(invalid.scheme(), QStringLiteral("vtfull"));
    allBooleans("invalid", invalid, {QStringLiteral("supportsPermissions")});
    row("invalid", invalid, QStringLiteral("inputType"), int(ZProtocolInfo::TypeNone));
    row("invalid", invalid, QStringLiteral("listing"), QStringList());
    row("invalid", invalid, QStringLiteral("fileNameUsedForCopying"), int(ZProtocolInfo::SourceUrl));
    // A default-constructed URL has no scheme and gets the same answers as an unknown protocol.
    row("empty", QUrl(), QStringLiteral("supportsPermissions"), true);
    row("empty", QUrl(), QStringLiteral("isSourceProtocol"), false);
}

void tst_ZProtocolInfo::urlCapabilities()
{
    QFETCH(QUrl, url);
    QFETCH(QString, query);
    QFETCH(QVariant, expected);

    // Guards against a misspelt query and compares types before values, for the reasons given in
    // records().
    QVERIFY2(urlQueries().contains(query), qPrintable(query));
    const QVariant actual = urlQueries().value(query)(url);
    QCOMPARE(actual.userType(), expected.userType());
    QCOMPARE(actual, expected);
}

// Each competing source gives its protocol a different icon, so the icon tells which source won.
// The exec column is empty for protocols that come from files without an exec key.
void tst_ZProtocolInfo::precedence_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("exec");

    const QString fileA = pluginFile(QStringLiteral("one"), QStringLiteral("vtworkera"));
    QTest::newRow("plug-in over protocol file") << "vtdup" << "from-json" << fileA;
    QTest::newRow("first plug-in folder over second") << "vtshared" << "from-a" << fileA;
    // Having found the first folder must not end the search: a protocol that only the second one
    // describes is still found.
    QTest::newRow("second plug-in folder still read") << "vtonlyb" << "only-b" << pluginFile(QStringLiteral("two"), QStringLiteral("vtworkerb"));
    QTest::newRow("user data folder over system data folder") << "vtdatadirs" << "user-data" << QString();
    // The folder next to the program comes last, so it only supplies protocols that the data
    // folders lack.
    QTest::newRow("data folders over application folder") << "vtappdir" << "system-data" << QString();
    QTest::newRow("application folder") << "vtapponly" << "application" << QString();
    QTest::newRow("name up to the first dot") << "vtdotted" << "dotted" << QString();
}

void tst_ZProtocolInfo::precedence()
{
    QFETCH(QString, protocol);
    QFETCH(QString, icon);
    QFETCH(QString, exec);

    QCOMPARE(ZProtocolInfo::icon(protocol), icon);
    QCOMPARE(ZProtocolInfo::exec(protocol), exec);
}

void tst_ZProtocolInfo::protocols()
{
    const QStringList protocols = ZProtocolInfo::protocols();
    // Covers each kind of source: both plug-ins, the user data folder and the application folder.
    // The unreadable vtgarbage is listed as well.
    for (const char *known : {"vtfull", "vtminimal", "vtshared", "vtonlyb", "vtlegacy", "vtdotted", "vtgarbage", "vtapponly", "vtappdir"}) {
        QVERIFY2(protocols.contains(QLatin1String(known)), known);
    }
    for (const char *unknown : {"vtemptyobject", "vtnotobject", "vtcase", "vtdotted.old", "vtsubfolder", ""}) {
        QVERIFY2(!protocols.contains(QLatin1String(unknown)), unknown);
    }
    // Both plug-ins describe vtshared, yet it must be listed once.
    QCOMPARE(protocols.count(QStringLiteral("vtshared")), 1);

    const QList<ZProtocolInfoFactory::Record> records = ZProtocolInfoFactory::self()->allProtocols();
    // The names and the records are two views of the same cache, so they have to agree in number.
    QCOMPARE(records.size(), protocols.size());
    QSet<QString> names;
    for (const ZProtocolInfoFactory::Record &record : records) {
        names.insert(record->name);
    }
    QVERIFY(names.contains(QStringLiteral("vtfull")));
    // The record carries the name from the file's protocol key, even though the file is called
    // "vtnamediffers".
    QVERIFY(names.contains(QStringLiteral("othername")));
}

void tst_ZProtocolInfo::malformedExtraFieldsWarnOncePerRead()
{
    // Declared outside the block because the collector and its list are gone when the checks run.
    // By then the normal message handler is back in place.
    QStringList warnings;
    {
        WarningCollector collector;
        QVERIFY(rereadSources());
        warnings = collector.warnings();
    }
    // One warning for the whole read. A source read twice, or any other warning from the core
    // library, would raise the number.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(QLatin1String("Malformed JSON protocol file for protocol: \"vtextrabad\"")), qPrintable(warnings.first()));
    QVERIFY(warnings.first().endsWith(QLatin1String("number of the ExtraNames fields should match the number of ExtraTypes fields")));
    // The protocol file with the same mismatch pairs what it can, silently.
    QCOMPARE(ZProtocolInfo::extraFields(QUrl(QStringLiteral("vtlegacy:/"))).size(), 2);
}

void tst_ZProtocolInfo::translatedExtraNames()
{
    // Changed before the re-read, so that the records are built under the German locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(rereadSources());
    const QStringList german = describeExtraFields(ZProtocolInfo::extraFields(QUrl(QStringLiteral("vtfull:/"))));
    // Goes back to the C locale and reads again before comparing, so that a failed comparison does
    // not leave German names in the cache for later tests.
    QLocale::setDefault(QLocale::c());
    QVERIFY(rereadSources());
    QCOMPARE(german, QStringList({extraField("Besitzer", QVariant::String), extraField("Bewertung", QVariant::Int)}));
    QCOMPARE(describeExtraFields(ZProtocolInfo::extraFields(QUrl(QStringLiteral("vtfull:/")))),
             QStringList({extraField("Owner", QVariant::String), extraField("Rating", QVariant::Int)}));
}

void tst_ZProtocolInfo::previewSettingsOverrideDeclaration()
{
    // Settings in this group, keyed by protocol name, are meant to override what the protocol
    // declares. The three entries cover a default of false turned on, a true turned off, and a
    // protocol that has no record at all.
    ZConfigGroup group(ZSharedConfig::openConfig(), QStringLiteral("PreviewSettings"));
    group.writeEntry("vtminimal", true, ZConfigBase::WriteConfigFlags());
    group.writeEntry("vtclasscaps", false, ZConfigBase::WriteConfigFlags());
    group.writeEntry("vtunknown", true, ZConfigBase::WriteConfigFlags());
    // The answers are stored and the entries deleted before anything is checked, because a failing
    // check returns at once and would leave the settings behind for other tests.
    const bool minimal = ZProtocolInfo::showFilePreview(QStringLiteral("vtminimal"));
    const bool local = ZProtocolInfo::showFilePreview(QStringLiteral("vtclasscaps"));
    const bool unknown = ZProtocolInfo::showFilePreview(QStringLiteral("vtunknown"));
    group.deleteEntry("vtminimal", ZConfigBase::WriteConfigFlags());
    group.deleteEntry("vtclasscaps", ZConfigBase::WriteConfigFlags());
    group.deleteEntry("vtunknown", ZConfigBase::WriteConfigFlags());

    QVERIFY(minimal);
    QVERIFY(!local);
    QVERIFY(unknown);
    // With the entries gone the declared values return, without any re-read of the sources.
    QVERIFY(!ZProtocolInfo::showFilePreview(QStringLiteral("vtminimal")));
    QVERIFY(ZProtocolInfo::showFilePreview(QStringLiteral("vtclasscaps")));
}

void tst_ZProtocolInfo::missReadsAllSourcesAgain()
{
    QTemporaryDir installRoot;
    QVERIFY(installRoot.isValid());
    // An empty folder stands in for "two", so vtonlyb is unknown to begin with.
    QCoreApplication::setLibraryPaths({pluginFolder(QStringLiteral("one")), installRoot.path()});
    QVERIFY(rereadSources());
    QVERIFY(!ZProtocolInfo::isKnownProtocol(QStringLiteral("vtonlyb")));

    // Installed while the process runs: the next miss finds both.
    QVERIFY(QDir().mkpath(installRoot.path() + QLatin1String("/brix5/vesk")));
    const QString installed = installRoot.path() + QLatin1String("/brix5/vesk/vtworkerb.so");
    QVERIFY(QFile::copy(pluginFile(QStringLiteral("two"), QStringLiteral("vtworkerb")), installed));
    // A second kind of source appears at the same time, to show that one miss picks up new files
    // as well as new plug-ins.
    writeProtocolFile(userDataFolder(), QStringLiteral("vtlate.protocol"), "[Protocol]\nprotocol=vtlate\nIcon=late\n");

    // The cache does not hold vtonlyb yet, so this lookup misses and triggers the reading. The two
    // queries after it can then be answered from the new cache.
    const bool pluginFound = ZProtocolInfo::isKnownProtocol(QStringLiteral("vtonlyb"));
    const QString pluginExec = ZProtocolInfo::exec(QStringLiteral("vtonlyb"));
    const QString lateIcon = ZProtocolInfo::icon(QStringLiteral("vtlate"));

    // Files, library paths and cache are put back before the checks, since a failing check would
    // skip whatever follows it.
    QFile::remove(userDataFolder() + QLatin1String("/vtlate.protocol"));
    useDefaultPluginFolders();
    QVERIFY(rereadSources());

    QVERIFY(pluginFound);
    QCOMPARE(pluginExec, installed);
    QCOMPARE(lateIcon, QStringLiteral("late"));
    // The re-read also forgets: once its file is removed, the protocol is gone.
    QVERIFY(!ZProtocolInfo::isKnownProtocol(QStringLiteral("vtlate")));
}

void tst_ZProtocolInfo::lookupReadsUpToItsPlugin()
{
    QTemporaryDir secondRoot;
    // Works on a copy of the second plug-in, because the test deletes it and the built one is
    // needed by other tests.
    QVERIFY(secondRoot.isValid());
    QVERIFY(QDir().mkpath(secondRoot.path() + QLatin1String("/brix5/vesk")));
    const QString second = secondRoot.path() + QLatin1String("/brix5/vesk/vtworkerb.so");
    const QString secondSource = pluginFile(QStringLiteral("two"), QStringLiteral("vtworkerb"));
    QVERIFY(QFile::copy(secondSource, second));
    QCoreApplication::setLibraryPaths({pluginFolder(QStringLiteral("one")), secondRoot.path()});

    // A factory of its own, that has read nothing yet.
    ZProtocolInfoFactory factory;
    // Both protocols are described by the first plug-in, so neither lookup has a reason to go on
    // to the second.
    const ZProtocolInfoFactory::Record full = factory.findProtocol(QStringLiteral("vtfull"));
    const ZProtocolInfoFactory::Record shared = factory.findProtocol(QStringLiteral("vtshared"));
    // The second plug-in was never read: gone now, the rest of the reading
    // does without it.
    const bool removed = QFile::remove(second);
    // Listing all protocols needs the complete set, so the remaining sources are read now. With
    // the file removed, vtonlyb can only be in this list if the second plug-in had been read
    // earlier.
    const QStringList withoutSecond = factory.protocols();
    // A lookup that misses reads every source again.
    const bool restored = QFile::copy(secondSource, second);
    // The cache is complete but lacks vtonlyb, so the lookup starts over and finds the restored
    // file.
    const ZProtocolInfoFactory::Record onlyB = factory.findProtocol(QStringLiteral("vtonlyb"));
    const QStringList withSecond = factory.protocols();
    // Only the library paths need restoring: the lookups here filled the local factory and not the
    // shared one.
    useDefaultPluginFolders();

    QVERIFY(full);
    QCOMPARE(full->icon, QStringLiteral("vt-full"));
    QVERIFY(shared);
    // The second plug-in describes vtshared too, so the path shows which of them answered.
    QVERIFY2(shared->exec.endsWith(QLatin1String("/vtworkera.so")), qPrintable(shared->exec));
    QVERIFY(removed);
    QVERIFY(withoutSecond.contains(QStringLiteral("vtminimal")));
    // This one comes from a protocol file, which shows that the reading went on past the plug-ins
    // after the second one had vanished.
    QVERIFY(withoutSecond.contains(QStringLiteral("vtlegacy")));
    QVERIFY(!withoutSecond.contains(QStringLiteral("vtonlyb")));
    QVERIFY(restored);
    QVERIFY(onlyB);
    QCOMPARE(onlyB->exec, second);
    QVERIFY(withSecond.contains(QStringLiteral("vtonlyb")));
    // Reading again has to rebuild the whole cache and not just add the missing protocol.
    QVERIFY(withSecond.contains(QStringLiteral("vtlegacy")));
}

void tst_ZProtocolInfo::recordOutlivesRefill()
{
    ZProtocolInfoFactory *factory = ZProtocolInfoFactory::self();
    // Holding the record keeps the object alive after the cache has let go of it.
    const ZProtocolInfoFactory::Record before = factory->findProtocol(QStringLiteral("vtfull"));
    QVERIFY(before);
    QVERIFY(rereadSources());
    const ZProtocolInfoFactory::Record after = factory->findProtocol(QStringLiteral("vtfull"));
    QVERIFY(after);
    // Compares the pointers, not the contents. As the old record is still held, its address cannot
    // be reused, so a difference proves that a new record was made.
    QVERIFY(after != before);
    // The reader's copy survives the refill that replaced it.
    QCOMPARE(before->icon, QStringLiteral("vt-full"));
    // Seven is the number vtfull declares; a default record would say 1.
    QCOMPARE(before->maxWorkers, 7);
}

void tst_ZProtocolInfo::concurrentQueries()
{
    // Eight threads of 60 rounds each query the shared cache while some of them keep forcing it to
    // be refilled.
    const int threadCount = 8;
    const int rounds = 60;
    // The threads only count failed rounds, and the total is compared after they have finished, so
    // the check itself stays in the test's own thread.
    QAtomicInt failures;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The counter
        // is captured by reference, which is why it is declared before the threads and has to
        // outlive them.
        threads.emplace_back(QThread::create([t, &failures] {
            for (int i = 0; i < rounds; ++i) {
                bool ok = ZProtocolInfo::icon(QStringLiteral("vtfull")) == QLatin1String("vt-full")
                    && ZProtocolInfo::maxWorkers(QStringLiteral("vtlegacy")) == 4
                    && ZProtocolInfo::exec(QStringLiteral("vtshared")).endsWith(QLatin1String("vtworkera.so"))
                    && ZProtocolManager::supportsReading(QUrl(QStringLiteral("vtlegacy://host/file")))
                    && ZProtocolInfo::protocols().contains(QStringLiteral("vtapponly"));
                // Every few rounds a miss throws the cache away under the others' feet.
                if ((i + t) % 5 == 0) {
                    // Thread 0 misses in rounds 0, 5, 10 and so on, thread 1 in rounds 4, 9, 14,
                    // so the refills are spread out. That makes 12 misses per thread and 96 in
                    // all. True is the right answer here, as an unknown protocol supports
                    // permissions by default.
                    ok = ok && ZProtocolManager::supportsPermissions(QUrl(QStringLiteral("vtmissing%1://host/file").arg(t)));
                }
                if (!ok) {
                    failures.fetchAndAddRelaxed(1);
                }
            }
        }));
    }
    // Started in a loop of their own, after all have been created, so that their running times
    // overlap as much as possible.
    for (auto &thread : threads) {
        thread->start();
    }
    for (auto &thread : threads) {
        // Waits up to two minutes for each thread, so that a deadlock ends in a failed check
        // instead of a test that never returns.
        QVERIFY(thread->wait(120000));
    }
    QCOMPARE(failures.loadRelaxed(), 0);
}

VESK_TEST_MAIN(tst_ZProtocolInfo)

#include "tst_zprotocolinfo.moc"
