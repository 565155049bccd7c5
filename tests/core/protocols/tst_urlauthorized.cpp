/*
 * Asks ZUrlAuthorized whether one URL may act on another, first with nothing but the protocol
 * classes to decide, then with rules from the main configuration file and with a permission added
 * at run time. initTestCase() installs one protocol of class :internet and one of class :local,
 * and the other tests build their remote and local URLs from these two. The rules live outside the
 * test object, so each test calls configure() before it asks for a decision.
 */
#include "vesktest.h"

#include <zauthorized.h>
#include <zprotocolinfo.h>
#include <zsharedconfig.h>
#include <zurlauthorized.h>

#include <QStandardPaths>
#include <QUrl>

namespace
{
QString serviceFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5");
}

// Replaces the whole main configuration file, so an empty array removes the rules an earlier test
// wrote. The order matters: the shared config has to reread the file before the URL rules are
// rebuilt, or they would be rebuilt from the old contents.
void configure(const QByteArray &contents)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + ZConfig::mainConfigName();
    QVERIFY(VeskTest::writeFile(path, contents));
    ZSharedConfig::openConfig()->reparseConfiguration();
    ZAuthorized::reloadUrlActionRules();
}
}

class tst_UrlAuthorized : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void classesDecide_data();
    void classesDecide();
    void emptyUrlsHaveNoClass();
    void allowUrlAction();
};

void tst_UrlAuthorized::initTestCase()
{
    // Two protocols whose only purpose is their class.
    QVERIFY(VeskTest::writeFile(serviceFolder() + QStringLiteral("/vesktestweb.protocol"), "[Protocol]\nprotocol=vesktestweb\nClass=:internet\n"));
    QVERIFY(VeskTest::writeFile(serviceFolder() + QStringLiteral("/vesktestdisk.protocol"), "[Protocol]\nprotocol=vesktestdisk\nClass=:local\n"));
    QCOMPARE(ZProtocolInfo::protocolClass(QStringLiteral("vesktestweb")), QStringLiteral(":internet"));
    QCOMPARE(ZProtocolInfo::protocolClass(QStringLiteral("vesktestdisk")), QStringLiteral(":local"));
}

void tst_UrlAuthorized::classesDecide_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QUrl>("baseUrl");
    QTest::addColumn<QUrl>("destUrl");
    QTest::addColumn<bool>("allowed");

    const QUrl web(QStringLiteral("vesktestweb://server/page"));
    const QUrl disk(QStringLiteral("vesktestdisk:///home/file"));
    QTest::newRow("remote to local redirect") << "redirect" << web << disk << false;
    QTest::newRow("local to remote redirect") << "redirect" << disk << web << true;
    QTest::newRow("remote to remote redirect") << "redirect" << web << QUrl(QStringLiteral("vesktestweb://other/")) << true;
    // The destination is the same as in the refused first row. Only the base differs: it has no
    // protocol file and so does not count as :internet.
    QTest::newRow("unknown protocol has no class") << "redirect" << QUrl(QStringLiteral("vesktestnone://x/")) << disk << true;
    QTest::newRow("open from nowhere") << "open" << QUrl() << disk << true;
    QTest::newRow("list own folder") << "list" << disk << disk << true;
}

void tst_UrlAuthorized::classesDecide()
{
    QFETCH(QString, action);
    QFETCH(QUrl, baseUrl);
    QFETCH(QUrl, destUrl);
    QFETCH(bool, allowed);

    configure(QByteArray());
    QCOMPARE(ZUrlAuthorized::authorizeUrlAction(action, baseUrl, destUrl), allowed);
}

void tst_UrlAuthorized::emptyUrlsHaveNoClass()
{
    // Rules on classes must not catch a side that has no URL at all.
    configure("[Brix URL Restrictions]\nrule_count=2\n"
              "rule_1=open,:local,,,,,,false\n"
              "rule_2=open,,,,:local,,,false\n");
    const QUrl disk(QStringLiteral("vesktestdisk:///f"));
    const QUrl web(QStringLiteral("vesktestweb://h/"));
    // In rule_1 :local stands in the second field, for the base URL; in rule_2 it stands in the
    // fifth, for the destination. So rule_2 refuses nowhere to disk and rule_1 refuses disk to
    // web, while the last two calls match neither rule and stay allowed.
    QVERIFY(!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("open"), QUrl(), disk));
    QVERIFY(!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("open"), disk, web));
    QVERIFY(ZUrlAuthorized::authorizeUrlAction(QStringLiteral("open"), QUrl(), web));
    QVERIFY(ZUrlAuthorized::authorizeUrlAction(QStringLiteral("open"), web, QUrl()));
    configure(QByteArray());
}

void tst_UrlAuthorized::allowUrlAction()
{
    configure(QByteArray());
    const QUrl web(QStringLiteral("vesktestweb://server/page"));
    const QUrl disk(QStringLiteral("vesktestdisk:///home/file"));
    QVERIFY(!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("redirect"), web, disk));
    // The added permission is narrow. The same base still may not reach /etc/other, and another
    // host may not reach /home/file.
    ZUrlAuthorized::allowUrlAction(QStringLiteral("redirect"), web, disk);
    QVERIFY(ZUrlAuthorized::authorizeUrlAction(QStringLiteral("redirect"), web, disk));
    QVERIFY(!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("redirect"), web, QUrl(QStringLiteral("vesktestdisk:///etc/other"))));
    QVERIFY(!ZUrlAuthorized::authorizeUrlAction(QStringLiteral("redirect"), QUrl(QStringLiteral("vesktestweb://evil/")), disk));

    configure(QByteArray());
}

VESK_TEST_MAIN(tst_UrlAuthorized)

#include "tst_urlauthorized.moc"
