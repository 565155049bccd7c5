/*
 * Checks how the settings for a worker are merged from files and run-time values. The files give
 * global keys, keys for a protocol, and groups for local hosts, domains and single hosts; values
 * stored at run time sit at the global, protocol or host level among them. The tests read the
 * result through WorkerConfig, which exists once per thread, and through SlaveConfig, a front
 * shared by the threads. Since init() rewrites the files and resets the settings, a test may
 * change both freely.
 */
#include "vesktest.h"

#include "slaveconfig.h"
#include "workerconfig.h"
#include "zprotocolmanager.h"

#include <zconfig.h>

#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

using Vesk::MetaData;
using Vesk::SlaveConfig;
using Vesk::WorkerConfig;

namespace
{
QString configPath(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name;
}

// Each group names itself in Layer, so the value read back tells which group won. The keys ending
// in Only occur in a single group and show whether that group took part at all, even where a more
// specific one overrides its Layer.
const QByteArray s_ftpFile = "[<default>]\nLayer=protocol\nProtocolOnly=p\n"
                             "[<local>]\nLayer=local\nLocalOnly=l\n"
                             "[com]\nLayer=com\n"
                             "[example.com]\nLayer=example.com\nDomainOnly=d\n"
                             "[www.example.com]\nLayer=host\n"
                             "[localhost]\nLayer=localhost\n";

// Runs @p function on a thread of its own and waits for it.
template<typename Function>
bool runOnOtherThread(Function function)
{
    // Waiting here lets callers pass lambdas that write to their local variables by reference and
    // read those variables afterwards. The result is false if the function has not ended within 30
    // seconds.
    QThread *thread = QThread::create(function);
    thread->start();
    const bool finished = thread->wait(30000);
    delete thread;
    return finished;
}
}

class tst_WorkerConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void layers_data();
    void layers();
    void runTimeValues_data();
    void runTimeValues();
    void configNeeded();
    void receiverMayStoreValues();
    void reset();
    void reloadKeepsRunTimeValues();
    void filesReadOnce();
    void perThread();
    void slaveConfigFront();
};

// These two files stay the same for the whole run. The exec name vesk_ftp goes with the file
// vesk_ftprc that init() writes, and the Socks group lies in the application's main configuration,
// not in veskslaverc.
void tst_WorkerConfig::initTestCase()
{
    const QString protocolFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/zservices5/ftp.protocol");
    QVERIFY(VeskTest::writeFile(protocolFile, "[Protocol]\nprotocol=ftp\nexec=vesk_ftp\ninput=none\noutput=filesystem\nClass=:internet\n"));
    QVERIFY(VeskTest::writeFile(configPath(ZConfig::mainConfigName()), "[Socks]\nLayer=socks\nSocksOnly=s\n"));
}

// Qt Test calls this before every test function and before every data row. The files must be in
// place before the reparse, because settings already read are not read again by themselves.
void tst_WorkerConfig::init()
{
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("veskslaverc")), "Layer=global\nGlobalOnly=g\n[Proxy Settings]\nNotWorkerSetting=x\n"));
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("vesk_ftprc")), s_ftpFile));
    // Also resets this thread's worker settings.
    ZProtocolManager::reparseConfiguration();
}

void tst_WorkerConfig::layers_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("protocol, no host") << "ftp" << QString() << "Layer" << "protocol";
    QTest::newRow("host group wins") << "ftp" << "www.example.com" << "Layer" << "host";
    QTest::newRow("host in capitals") << "ftp" << "WWW.Example.COM" << "Layer" << "host";
    // There is no [mail.example.com] group, so the closest parent decides: [example.com] is more
    // specific than [com].
    QTest::newRow("domain group") << "ftp" << "mail.example.com" << "Layer" << "example.com";
    QTest::newRow("domain key under host") << "ftp" << "www.example.com" << "DomainOnly" << "d";
    QTest::newRow("top-level domain") << "ftp" << "other.com" << "Layer" << "com";
    QTest::newRow("no group") << "ftp" << "other.org" << "Layer" << "protocol";
    // Three groups apply here, from weak to strong: <default> gives protocol, <local> gives local
    // and [localhost] gives localhost. The last one wins.
    QTest::newRow("dotless host, own group after local") << "ftp" << "localhost" << "Layer" << "localhost";
    QTest::newRow("dotless host, local group") << "ftp" << "localhost" << "LocalOnly" << "l";
    QTest::newRow("dotless host without group") << "ftp" << "intranet" << "Layer" << "local";
    // The <local> group is for host names without a dot, so its key must not appear for other.org.
    QTest::newRow("dotted host skips local") << "ftp" << "other.org" << "LocalOnly" << "";
    QTest::newRow("global key") << "ftp" << "www.example.com" << "GlobalOnly" << "g";
    QTest::newRow("application socks key") << "ftp" << "www.example.com" << "SocksOnly" << "s";
    QTest::newRow("no other group of veskslaverc") << "ftp" << "www.example.com" << "NotWorkerSetting" << "";
    // No protocol file exists for vtnone, so the groups of vesk_ftprc play no part, not even the
    // one for this very host. The ungrouped Layer of veskslaverc is what remains.
    QTest::newRow("unknown protocol") << "vtnone" << "www.example.com" << "Layer" << "global";
    QTest::newRow("unknown protocol, protocol key") << "vtnone" << "www.example.com" << "ProtocolOnly" << "";
    QTest::newRow("missing key") << "ftp" << "www.example.com" << "Nothing" << "";
}

void tst_WorkerConfig::layers()
{
    QFETCH(QString, protocol);
    QFETCH(QString, host);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    WorkerConfig *config = WorkerConfig::self();
    QCOMPARE(config->configData(protocol, host, key), expected);
    // The lookup of one key and the merged map must agree. A key missing from the map yields an
    // empty string here, which is also what the rows for absent keys expect.
    QCOMPARE(config->configData(protocol, host).value(key), expected);
}

void tst_WorkerConfig::runTimeValues_data()
{
    QTest::addColumn<QString>("setProtocol");
    QTest::addColumn<QString>("setHost");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");

    // Where the value is stored decides which file layers still override it.
    QTest::newRow("global, under a protocol layer") << "" << "" << "ftp" << "other.org" << "protocol";
    // Without a protocol file nothing lies above the global level, and there the stored value
    // replaces the Layer=global of veskslaverc.
    QTest::newRow("global, unknown protocol") << "" << "" << "vtnone" << "host.example.com" << "stored";
    // A value stored for the protocol beats <default> but not a group for the host, so Layer=host
    // still wins. In the next row other.org has no group, and the stored value comes out.
    QTest::newRow("protocol, under a host layer") << "ftp" << "" << "ftp" << "www.example.com" << "host";
    QTest::newRow("protocol, host without group") << "ftp" << "" << "ftp" << "other.org" << "stored";
    QTest::newRow("protocol, no host") << "ftp" << "" << "ftp" << "" << "stored";
    QTest::newRow("host, over its group") << "ftp" << "www.example.com" << "ftp" << "www.example.com" << "stored";
    // A value stored for one host must not reach its siblings: mail.example.com still gets its
    // Layer from the [example.com] group.
    QTest::newRow("host, other host") << "ftp" << "www.example.com" << "ftp" << "mail.example.com" << "example.com";
    QTest::newRow("host, not the protocol") << "ftp" << "www.example.com" << "ftp" << "" << "protocol";
    QTest::newRow("unknown protocol, host") << "vtnone" << "h" << "vtnone" << "h" << "stored";
}

void tst_WorkerConfig::runTimeValues()
{
    QFETCH(QString, setProtocol);
    QFETCH(QString, setHost);
    QFETCH(QString, protocol);
    QFETCH(QString, host);

    WorkerConfig *config = WorkerConfig::self();
    config->setConfigData(setProtocol, setHost, QStringLiteral("Layer"), QStringLiteral("stored"));
    // QTEST compares with the "expected" column of the current row, which is why that column is
    // not fetched above.
    QTEST(config->configData(protocol, host, QStringLiteral("Layer")), "expected");

    // The map form merges: other keys of the layer stay.
    config->setConfigData(setProtocol, setHost, MetaData{{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("2")}});
    // The second map has only B. After it A must still be 1 from the first call, while B goes from
    // 2 to 3.
    config->setConfigData(setProtocol, setHost, MetaData{{QStringLiteral("B"), QStringLiteral("3")}});
    const MetaData merged = config->configData(setProtocol, setHost);
    QCOMPARE(merged.value(QStringLiteral("A")), QStringLiteral("1"));
    QCOMPARE(merged.value(QStringLiteral("B")), QStringLiteral("3"));
}

// The signal asks for settings the first time a protocol and host pair is read. Reading without a
// host does not raise it, and neither does reading the same pair again, whether as a map or by
// key.
void tst_WorkerConfig::configNeeded()
{
    WorkerConfig *config = WorkerConfig::self();
    QSignalSpy spy(config, &WorkerConfig::configNeeded);

    config->configData(QStringLiteral("ftp"), QString());
    QCOMPARE(spy.count(), 0);

    config->configData(QStringLiteral("ftp"), QStringLiteral("a.example.com"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QVariantList{QStringLiteral("ftp"), QStringLiteral("a.example.com")}));
    config->configData(QStringLiteral("ftp"), QStringLiteral("a.example.com"), QStringLiteral("Layer"));
    QCOMPARE(spy.count(), 1);

    // Storing for a new host reads its groups without asking for more.
    config->setConfigData(QStringLiteral("ftp"), QStringLiteral("b.example.com"), QStringLiteral("Stored"), QStringLiteral("yes"));
    // The record for b.example.com was created by the store above, so this first read does not
    // count as new. Its Layer must still come from [example.com], which shows that the store also
    // loaded the file groups.
    QCOMPARE(config->configData(QStringLiteral("ftp"), QStringLiteral("b.example.com"), QStringLiteral("Layer")), QStringLiteral("example.com"));
    QCOMPARE(spy.count(), 1);

    // The same host under another protocol is a pair of its own and is asked for again.
    config->configData(QStringLiteral("vtnone"), QStringLiteral("a.example.com"));
    QCOMPARE(spy.count(), 2);
}

// Receivers run inside configData(), before it has its result, and may change the settings it is
// reading. The first receiver stores a value that the same call must return; the second removes
// everything.
void tst_WorkerConfig::receiverMayStoreValues()
{
    WorkerConfig *config = WorkerConfig::self();
    QMetaObject::Connection connection = connect(config, &WorkerConfig::configNeeded, this, [config](const QString &protocol, const QString &host) {
        config->setConfigData(protocol, host, QStringLiteral("Asked"), host);
    });
    QCOMPARE(config->configData(QStringLiteral("ftp"), QStringLiteral("c.example.com"), QStringLiteral("Asked")), QStringLiteral("c.example.com"));
    // The first receiver has to go before the second part, or it would store values for
    // d.example.com as well.
    disconnect(connection);

    // Everything goes, the record being read included.
    connection = connect(config, &WorkerConfig::configNeeded, this, [config] {
        config->reset();
    });
    // d.example.com would normally get Layer=example.com. The reset during the read drops the
    // host's record, so the call falls back to the protocol level and returns protocol.
    const MetaData data = config->configData(QStringLiteral("ftp"), QStringLiteral("d.example.com"));
    disconnect(connection);
    QCOMPARE(data.value(QStringLiteral("Layer")), QStringLiteral("protocol"));
}

void tst_WorkerConfig::reset()
{
    WorkerConfig *config = WorkerConfig::self();
    // One value goes to each level, global, protocol and host, so that a level the reset forgot
    // would show up in the merged map below.
    config->setConfigData(QString(), QString(), QStringLiteral("Global"), QStringLiteral("1"));
    config->setConfigData(QStringLiteral("ftp"), QString(), QStringLiteral("Protocol"), QStringLiteral("1"));
    config->setConfigData(QStringLiteral("ftp"), QStringLiteral("www.example.com"), QStringLiteral("Host"), QStringLiteral("1"));

    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("vesk_ftprc")), "[www.example.com]\nLayer=changed\n"));
    config->reset();

    // The spy is set up after the reset, so its single signal shows that the host counts as new
    // again. The changed Layer shows that the file was read afresh too.
    QSignalSpy spy(config, &WorkerConfig::configNeeded);
    const MetaData data = config->configData(QStringLiteral("ftp"), QStringLiteral("www.example.com"));
    QCOMPARE(spy.count(), 1);
    QVERIFY(!data.contains(QStringLiteral("Global")));
    QVERIFY(!data.contains(QStringLiteral("Protocol")));
    QVERIFY(!data.contains(QStringLiteral("Host")));
    QCOMPARE(data.value(QStringLiteral("Layer")), QStringLiteral("changed"));
    QCOMPARE(data.value(QStringLiteral("GlobalOnly")), QStringLiteral("g"));
}

// Unlike reset(), reload() drops only what came from files. The new file competes with the stored
// values on purpose: <default> sets Protocol=file, yet the 2 stored for the protocol must win, for
// both hosts read below.
void tst_WorkerConfig::reloadKeepsRunTimeValues()
{
    WorkerConfig *config = WorkerConfig::self();
    config->setConfigData(QString(), QString(), QStringLiteral("Global"), QStringLiteral("1"));
    config->setConfigData(QStringLiteral("ftp"), QString(), QStringLiteral("Protocol"), QStringLiteral("2"));
    config->setConfigData(QStringLiteral("ftp"), QStringLiteral("www.example.com"), QStringLiteral("Layer"), QStringLiteral("stored"));

    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("vesk_ftprc")), "[<default>]\nProtocol=file\n[mail.example.com]\nLayer=changed\n"));
    config->reload();

    const MetaData host = config->configData(QStringLiteral("ftp"), QStringLiteral("www.example.com"));
    QCOMPARE(host.value(QStringLiteral("Global")), QStringLiteral("1"));
    QCOMPARE(host.value(QStringLiteral("Protocol")), QStringLiteral("2"));
    QCOMPARE(host.value(QStringLiteral("Layer")), QStringLiteral("stored"));
    QCOMPARE(config->configData(QStringLiteral("ftp"), QStringLiteral("mail.example.com"), QStringLiteral("Layer")), QStringLiteral("changed"));
    QCOMPARE(config->configData(QStringLiteral("ftp"), QStringLiteral("mail.example.com"), QStringLiteral("Protocol")), QStringLiteral("2"));
}

void tst_WorkerConfig::filesReadOnce()
{
    WorkerConfig *config = WorkerConfig::self();
    QCOMPARE(config->configData(QStringLiteral("ftp"), QStringLiteral("www.example.com"), QStringLiteral("Layer")), QStringLiteral("host"));
    // The new contents have no [example.com] group. When mail.example.com is asked for below and
    // still gives example.com, the value can only come from the first reading of the file.
    QVERIFY(VeskTest::writeFile(configPath(QStringLiteral("vesk_ftprc")), "[www.example.com]\nLayer=changed\n"));
    QCOMPARE(config->configData(QStringLiteral("ftp"), QStringLiteral("www.example.com"), QStringLiteral("Layer")), QStringLiteral("host"));
    // A host asked for later comes from the file as it was first read.
    QCOMPARE(config->configData(QStringLiteral("ftp"), QStringLiteral("mail.example.com"), QStringLiteral("Layer")), QStringLiteral("example.com"));
}

void tst_WorkerConfig::perThread()
{
    WorkerConfig *mine = WorkerConfig::self();
    QCOMPARE(WorkerConfig::self(), mine);
    mine->setConfigData(QStringLiteral("ftp"), QStringLiteral("www.example.com"), QStringLiteral("Thread"), QStringLiteral("main"));

    // Results are carried out of the thread in these variables and compared after it has ended, so
    // that the checks run in the test function itself.
    WorkerConfig *theirs = nullptr;
    QString seenThere;
    QString layerThere;
    QVERIFY(runOnOtherThread([&] {
        theirs = WorkerConfig::self();
        seenThere = theirs->configData(QStringLiteral("ftp"), QStringLiteral("www.example.com"), QStringLiteral("Thread"));
        layerThere = theirs->configData(QStringLiteral("ftp"), QStringLiteral("www.example.com"), QStringLiteral("Layer"));
        theirs->setConfigData(QStringLiteral("ftp"), QStringLiteral("www.example.com"), QStringLiteral("Thread"), QStringLiteral("other"));
    }));
    // Only the address is compared. The other thread has ended by now, so nothing here may reach
    // through this pointer.
    QVERIFY(theirs != mine);
    QCOMPARE(seenThere, QString());
    QCOMPARE(layerThere, QStringLiteral("host"));
    // The other thread stored "other" under the same protocol, host and key. Finding "main" here
    // shows that the two sets of settings do not mix.
    QCOMPARE(mine->configData(QStringLiteral("ftp"), QStringLiteral("www.example.com"), QStringLiteral("Thread")), QStringLiteral("main"));
}

void tst_WorkerConfig::slaveConfigFront()
{
    SlaveConfig *front = SlaveConfig::self();
    QVERIFY(front);
    SlaveConfig *fromOtherThread = nullptr;
    // Starting from a non-empty text makes the last comparison meaningful: it passes only if the
    // thread really replaced the value with an empty one.
    QString seenThere = QStringLiteral("unset");
    QVERIFY(runOnOtherThread([&] {
        fromOtherThread = SlaveConfig::self();
        seenThere = SlaveConfig::self()->configData(QStringLiteral("ftp"), QStringLiteral("h.example.com"), QStringLiteral("Front"));
    }));
    QCOMPARE(fromOtherThread, front);

    QSignalSpy frontSpy(front, &SlaveConfig::configNeeded);
    QSignalSpy workerSpy(WorkerConfig::self(), &WorkerConfig::configNeeded);
    front->setConfigData(QStringLiteral("ftp"), QStringLiteral("h.example.com"), QStringLiteral("Front"), QStringLiteral("1"));
    front->setConfigData(QStringLiteral("ftp"), QString(), MetaData{{QStringLiteral("FrontMap"), QStringLiteral("2")}});
    // Values written through the front must turn up in the calling thread's WorkerConfig, and the
    // next line reads the map value back through the front.
    QCOMPARE(WorkerConfig::self()->configData(QStringLiteral("ftp"), QStringLiteral("h.example.com"), QStringLiteral("Front")), QStringLiteral("1"));
    QCOMPARE(front->configData(QStringLiteral("ftp"), QStringLiteral("h.example.com")).value(QStringLiteral("FrontMap")), QStringLiteral("2"));
    QCOMPARE(front->configData(QStringLiteral("ftp"), QStringLiteral("new.example.com"), QStringLiteral("Layer")), QStringLiteral("example.com"));
    // new.example.com raised the one signal, since h.example.com already had a record from the
    // store above. It comes from the thread's WorkerConfig; the front's own signal stays silent.
    QCOMPARE(workerSpy.count(), 1);
    QCOMPARE(frontSpy.count(), 0);

    front->reset();
    QCOMPARE(WorkerConfig::self()->configData(QStringLiteral("ftp"), QStringLiteral("h.example.com"), QStringLiteral("Front")), QString());
    QCOMPARE(seenThere, QString());
}

VESK_TEST_MAIN(tst_WorkerConfig)

#include "tst_workerconfig.moc"
