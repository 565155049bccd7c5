/*
 * Checks how ZAuthorized answers permission questions from configuration: named restrictions, URL
 * rules and pairs allowed at run time. A test writes a complete settings file through configure(),
 * which makes the shared configuration and the URL rules load again, and then puts its questions.
 * The file, the shared configuration and the loaded rules outlive a single test, so a test has to
 * call configure() before it asks anything. The rows of urlRules_data() depend on the eight rules
 * that urlRules() writes; change them together.
 */
#include "vesktest.h"

#include <zauthorized.h>
#include <zsharedconfig.h>

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace
{
// Joins the user's configuration folder and the application's main configuration name, which is
// the file that ZSharedConfig::openConfig() without arguments reads.
QString applicationConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + ZConfig::mainConfigName();
}

// Replaces the application's configuration and makes every reader see it.
void configure(const QByteArray &contents)
{
    QVERIFY(VeskTest::writeFile(applicationConfigPath(), contents));
    // The new contents have to be on disk before either reload, or the readers would pick up the
    // previous ones.
    ZSharedConfig::openConfig()->reparseConfiguration();
    // This also drops pairs added with allowUrlActionInternal(), as allowedPairs() checks, so an
    // allowance does not leak into the next test.
    ZAuthorized::reloadUrlActionRules();
}
}

class tst_ZAuthorized : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void actions();
    void urlRules_data();
    void urlRules();
    void allowedPairs();
    void malformedRulesIgnored();
};

void tst_ZAuthorized::actions()
{
    configure(QByteArray());
    QVERIFY(ZAuthorized::authorize(QStringLiteral("shell_access")));
    QVERIFY(ZAuthorized::authorize(ZAuthorized::SHELL_ACCESS));
    QVERIFY(ZAuthorized::authorizeAction(ZAuthorized::OPEN_WITH));
    QVERIFY(ZAuthorized::authorizeAction(QStringLiteral("anything")));

    // authorizeAction() is answered by keys with the action/ prefix, so action/openwith=false has
    // to refuse both the OPEN_WITH constant and the string openwith. The word no refuses like
    // false does.
    configure("[Brix Action Restrictions]\n"
              "shell_access=false\n"
              "action/openwith=false\n"
              "run_desktop_files=no\n"
              "editable=true\n"
              "garbled=perhaps\n");
    QVERIFY(!ZAuthorized::authorize(ZAuthorized::SHELL_ACCESS));
    QVERIFY(!ZAuthorized::authorizeAction(ZAuthorized::OPEN_WITH));
    QVERIFY(!ZAuthorized::authorizeAction(QStringLiteral("openwith")));
    QVERIFY(!ZAuthorized::authorize(QStringLiteral("run_desktop_files")));
    QVERIFY(ZAuthorized::authorize(QStringLiteral("editable")));
    // Not a boolean: the default stands.
    QVERIFY(ZAuthorized::authorize(QStringLiteral("garbled")));
    QVERIFY(ZAuthorized::authorizeAction(ZAuthorized::EDITFILETYPE));
    // The action namespace is separate from plain restrictions.
    QVERIFY(ZAuthorized::authorize(QStringLiteral("openwith")));

    // Global settings count too, beneath the application's own.
    const QString globals = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/brixglobals");
    // The two files disagree on shell_access: true here and false in the application's file must
    // give false. logout is set here alone and must still refuse.
    QVERIFY(VeskTest::writeFile(globals, "[Brix Action Restrictions]\nlogout=false\nshell_access=true\n"));
    configure("[Brix Action Restrictions]\nshell_access=false\n");
    QVERIFY(!ZAuthorized::authorize(QStringLiteral("logout")));
    QVERIFY(!ZAuthorized::authorize(ZAuthorized::SHELL_ACCESS));
    // configure() does not touch this file, so it is removed by hand, and before the call, so that
    // the reload no longer finds logout=false.
    QFile::remove(globals);
    configure(QByteArray());
}

// A row asks whether an action may lead from the base URL to the destination, with the protocol
// classes passed as text. The configured rules are in force for the built-in rows too, but match
// none of them.
void tst_ZAuthorized::urlRules_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QUrl>("baseUrl");
    QTest::addColumn<QString>("baseClass");
    QTest::addColumn<QUrl>("destUrl");
    QTest::addColumn<QString>("destClass");
    QTest::addColumn<bool>("allowed");

    const QUrl web(QStringLiteral("http://www.example.org/page"));
    const QUrl secure(QStringLiteral("https://www.example.org/"));
    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/etc/passwd"));
    const QUrl trash(QStringLiteral("trash:/item"));
    const QString internet = QStringLiteral(":internet");
    const QString localClass = QStringLiteral(":local");

    // Built in.
    QTest::newRow("remote redirect to a local file refused") << "redirect" << web << internet << local << localClass << false;
    QTest::newRow("remote redirect to remote") << "redirect" << web << internet << secure << internet << true;
    QTest::newRow("local redirect to local") << "redirect" << trash << localClass << local << localClass << true;
    QTest::newRow("local redirect to remote") << "redirect" << local << localClass << web << internet << true;
    QTest::newRow("open without base") << "open" << QUrl() << QString() << local << localClass << true;
    QTest::newRow("list without rules") << "list" << QUrl() << QString() << local << localClass << true;
    // An action that no rule names is allowed, even between the two URLs for which redirect is
    // refused.
    QTest::newRow("unknown action") << "frobnicate" << web << internet << local << localClass << true;

    // Configured (see urlRules()).
    const QUrl secret = QUrl::fromLocalFile(QStringLiteral("/srv/secret"));
    QTest::newRow("path rule covers the folder") << "list" << QUrl() << QString() << secret << localClass << false;
    QTest::newRow("path rule covers below it") << "list" << QUrl() << QString() << QUrl::fromLocalFile(QStringLiteral("/srv/secret/a/b")) << localClass << false;
    // /srv/secretary starts with the characters of /srv/secret but is its sibling, so a plain
    // startsWith() would refuse it.
    QTest::newRow("path rule is not a text prefix") << "list" << QUrl() << QString() << QUrl::fromLocalFile(QStringLiteral("/srv/secretary")) << localClass << true;
    // /srv/x/../secret/y resolves to /srv/secret/y; comparing the raw path would miss rule_1.
    QTest::newRow("path rule with dot segments") << "list" << QUrl() << QString() << QUrl::fromLocalFile(QStringLiteral("/srv/x/../secret/y")) << localClass << false;
    QTest::newRow("later rule re-allows below") << "list" << QUrl() << QString() << QUrl::fromLocalFile(QStringLiteral("/srv/secret/public/f")) << localClass << true;
    QTest::newRow("path rule other action") << "open" << QUrl() << QString() << secret << localClass << true;
    QTest::newRow("domain rule, host in it") << "open" << QUrl() << QString() << QUrl(QStringLiteral("http://www.blocked.org/")) << internet << false;
    // The pattern *.blocked.org has to cover the bare domain as well, and upper case must make no
    // difference.
    QTest::newRow("domain rule, domain itself") << "open" << QUrl() << QString() << QUrl(QStringLiteral("HTTP://BLOCKED.org")) << internet << false;
    QTest::newRow("domain rule, host with a trailing dot") << "open" << QUrl() << QString() << QUrl(QStringLiteral("http://www.blocked.org./")) << internet << false;
    QTest::newRow("domain rule, domain with a trailing dot") << "open" << QUrl() << QString() << QUrl(QStringLiteral("http://blocked.org.")) << internet << false;
    QTest::newRow("host rule, host with a trailing dot") << "open" << QUrl() << QString() << QUrl(QStringLiteral("https://exact.example./x")) << internet << false;
    QTest::newRow("host rule, other host") << "open" << QUrl() << QString() << QUrl(QStringLiteral("https://inexact.example/x")) << internet << true;
    QTest::newRow("domain rule, other domain") << "open" << QUrl() << QString() << QUrl(QStringLiteral("http://notblocked.org/")) << internet << true;
    QTest::newRow("domain rule, other protocol") << "open" << QUrl() << QString() << QUrl(QStringLiteral("ftp://www.blocked.org/")) << internet << true;
    // rule_4 has $HOME in its path, so the destination is built from the real home folder. In the
    // next row, /Documents lies outside the rule and the built-in refusal applies again.
    QTest::newRow("home rule overrides the built-in")
        << "redirect" << web << internet << QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Downloads/f")) << localClass << true;
    QTest::newRow("home rule only for its folder")
        << "redirect" << web << internet << QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Documents/f")) << localClass << false;
    // A lone = in rule_5 stands for the base URL's own protocol: ftp to ftp matches and is
    // refused, ftp to sftp does not match and stays allowed.
    QTest::newRow("same protocol refused") << "copy" << QUrl(QStringLiteral("ftp://a/x")) << internet << QUrl(QStringLiteral("ftp://b/y")) << internet << false;
    QTest::newRow("other protocol allowed") << "copy" << QUrl(QStringLiteral("ftp://a/x")) << internet << QUrl(QStringLiteral("sftp://b/y")) << internet << true;
    QTest::newRow("same host refused") << "link" << QUrl(QStringLiteral("http://a/x")) << internet << QUrl(QStringLiteral("https://A/y")) << internet << false;
    QTest::newRow("same host with a trailing dot refused") << "link" << QUrl(QStringLiteral("http://a.b/x")) << internet << QUrl(QStringLiteral("https://a.b./y")) << internet << false;
    QTest::newRow("other host allowed") << "link" << QUrl(QStringLiteral("http://a/x")) << internet << QUrl(QStringLiteral("http://b/y")) << internet << true;
    // rule_7 leaves the destination open, so the base class decides: :internet is refused, while
    // the empty base of the next row has no class to match.
    QTest::newRow("class rule needs the class") << "open" << web << internet << local << localClass << false;
    QTest::newRow("class rule, empty base has none") << "open" << QUrl() << QString() << local << localClass << true;
}

void tst_ZAuthorized::urlRules()
{
    QFETCH(QString, action);
    QFETCH(QUrl, baseUrl);
    QFETCH(QString, baseClass);
    QFETCH(QUrl, destUrl);
    QFETCH(QString, destClass);
    QFETCH(bool, allowed);

    // A rule has eight comma-separated fields. The first is the action, the second the base's
    // protocol or class, the fifth to seventh the destination's protocol or class, host and path,
    // and the last the answer. An empty field matches anything. Where several rules match, the
    // last one decides: /srv/secret/public/f matches rule_1 and rule_2 and is allowed.
    configure("[Brix URL Restrictions]\n"
              "rule_count=8\n"
              "rule_1=list,,,,file,,/srv/secret,false\n"
              "rule_2=list,,,,file,,/srv/secret/public/,true\n"
              "rule_3=open,,,,http,*.blocked.org,,false\n"
              "rule_4=redirect,:internet,,,:local,,$HOME/Downloads,true\n"
              "rule_5=copy,,,,=,,,false\n"
              "rule_6=link,,,,,=,,false\n"
              "rule_7=open,:internet,,,,,,false\n"
              "rule_8=open,,,,https,exact.example,,false\n");
    // The argument order differs from the columns: both URLs come first, then both classes.
    QCOMPARE(ZAuthorized::authorizeUrlActionInternal(action, baseUrl, destUrl, baseClass, destClass), allowed);
}

void tst_ZAuthorized::allowedPairs()
{
    configure("[Brix URL Restrictions]\nrule_count=1\nrule_1=list,,,,file,,/srv,false\n");
    const QUrl one = QUrl::fromLocalFile(QStringLiteral("/srv/one"));
    const QUrl two = QUrl::fromLocalFile(QStringLiteral("/srv/two"));
    QVERIFY(!ZAuthorized::authorizeUrlActionInternal(QStringLiteral("list"), QUrl(), one, QString(), QStringLiteral(":local")));

    ZAuthorized::allowUrlActionInternal(QStringLiteral("list"), QUrl(), one);
    QVERIFY(ZAuthorized::authorizeUrlActionInternal(QStringLiteral("list"), QUrl(), one, QString(), QStringLiteral(":local")));
    QVERIFY(ZAuthorized::authorizeUrlActionInternal(QStringLiteral("list"), QUrl(), QUrl::fromLocalFile(QStringLiteral("/srv/one/sub")), QString(), QStringLiteral(":local")));
    // The allowance is for that pair, not for the rule it overrides.
    QVERIFY(!ZAuthorized::authorizeUrlActionInternal(QStringLiteral("list"), QUrl(), two, QString(), QStringLiteral(":local")));
    QVERIFY(!ZAuthorized::authorizeUrlActionInternal(QStringLiteral("list"), QUrl(QStringLiteral("file:///base")), one, QStringLiteral(":local"), QStringLiteral(":local")));

    // Reloading forgets it.
    ZAuthorized::reloadUrlActionRules();
    QVERIFY(!ZAuthorized::authorizeUrlActionInternal(QStringLiteral("list"), QUrl(), one, QString(), QStringLiteral(":local")));
}

void tst_ZAuthorized::malformedRulesIgnored()
{
    // The warnings have to be announced before the rules are loaded, and the test fails if one of
    // them does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("rule_1.*8 fields")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("rule_2.*boolean")));
    // rule_1 has three fields, rule_2 has eight but no boolean at its end, and rule_x has no
    // number. rule_3 is valid and must still apply after the bad ones. The count of two billion
    // must not cost a step for each number up to it.
    configure("[Brix URL Restrictions]\n"
              "rule_count=2000000000\n"
              "rule_1=list,too,few\n"
              "rule_2=list,,,,,,,sometimes\n"
              "rule_3=list,,,,,,,false\n"
              "rule_x=open,,,,,,,false\n");
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp"));
    QVERIFY(!ZAuthorized::authorizeUrlActionInternal(QStringLiteral("list"), QUrl(), url, QString(), QStringLiteral(":local")));
    QVERIFY(ZAuthorized::authorizeUrlActionInternal(QStringLiteral("open"), QUrl(), url, QString(), QStringLiteral(":local")));

    // Rules beyond the count are not rules.
    configure("[Brix URL Restrictions]\nrule_count=1\nrule_2=list,,,,,,,false\n");
    QVERIFY(ZAuthorized::authorizeUrlActionInternal(QStringLiteral("list"), QUrl(), url, QString(), QStringLiteral(":local")));
    configure(QByteArray());
}

VESK_TEST_MAIN(tst_ZAuthorized)

#include "tst_zauthorized.moc"
