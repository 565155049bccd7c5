// The client loads the gui and widgets libraries only for the commands that
// use them: those live in a module beside it. A file command never loads
// them; the command list still names every command in its usual order; a
// missing or broken module fails such a command with its reason.

#include "programrun.h"
#include "vesktest.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace
{
// The environment of the suite with QT_PLUGIN_PATH set to @p pluginPath.
QProcessEnvironment withPluginPath(const QString &pluginPath)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), pluginPath);
    return environment;
}

// The names of the commands the usage lists, in its order.
QStringList listedCommands(const QByteArray &usage)
{
    QStringList names;
    static const QRegularExpression line(QStringLiteral("^  (\\S+) "), QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(usage));
    while (it.hasNext()) {
        names.append(it.next().captured(1));
    }
    return names;
}
}

class tst_VeskModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fileCommandsLoadNoGuiLibrary_data();
    void fileCommandsLoadNoGuiLibrary();
    void usageListsEveryCommandInOrder();
    void missingModule_data();
    void missingModule();
    void brokenModuleOnThePluginPathIsPassedOver();

private:
    // A copy of the client away from the build tree, which finds the
    // module only through QT_PLUGIN_PATH; the workers stay reachable.
    QString m_lonelyClient;
    QString m_workersOnly;
    QTemporaryDir m_dir;
};

void tst_VeskModule::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_lonelyClient = m_dir.filePath(QStringLiteral("bin/vesk"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
    QVERIFY(QFile::copy(VeskTest::binDir() + QStringLiteral("/vesk"), m_lonelyClient));
    m_workersOnly = m_dir.filePath(QStringLiteral("plugins"));
    QVERIFY(QDir().mkpath(m_workersOnly + QStringLiteral("/brix5")));
    QVERIFY(QFile::link(VeskTest::pluginDir() + QStringLiteral("/brix5/vesk"), m_workersOnly + QStringLiteral("/brix5/vesk")));
    QVERIFY(VeskTest::writeFile(m_dir.filePath(QStringLiteral("file.txt")), "x"));
}

void tst_VeskModule::fileCommandsLoadNoGuiLibrary_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    const QString file = m_dir.filePath(QStringLiteral("file.txt"));
    QTest::newRow("stat") << QStringList{QStringLiteral("stat"), file} << 0;
    QTest::newRow("ls") << QStringList{QStringLiteral("ls"), m_dir.path()} << 0;
    QTest::newRow("du") << QStringList{QStringLiteral("du"), file} << 0;
    QTest::newRow("wrong arguments") << QStringList{QStringLiteral("stat")} << 2;
}

void tst_VeskModule::fileCommandsLoadNoGuiLibrary()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    // The dynamic loader names every object it loads.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const VeskTest::ProgramRun run = VeskTest::runClient(arguments, QString(), QByteArray(), environment);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errors.contains("libVeskCore.so"), "the loader printed nothing to check");
    for (const char *library : {"libVeskGui.so", "libVeskWidgets.so", "libQt5Widgets.so", "libQt5Gui.so", "vesk_gui_commands.so"}) {
        QVERIFY2(!run.errors.contains(library), library);
    }
}

void tst_VeskModule::usageListsEveryCommandInOrder()
{
    const VeskTest::ProgramRun run = VeskTest::runClient({});
    QCOMPARE(run.exitCode, 2);
    // The built-in ones first, then the registered ones by their source
    // files, the module's among the client's own.
    const QStringList expected{
        QStringLiteral("mkdir"),        QStringLiteral("rm"),        QStringLiteral("rmdir"),     QStringLiteral("cp"),
        QStringLiteral("mv"),           QStringLiteral("trash"),     QStringLiteral("ln"),        QStringLiteral("stat"),
        QStringLiteral("ls"),           QStringLiteral("df"),        QStringLiteral("cat"),       QStringLiteral("put"),
        QStringLiteral("recent"),       QStringLiteral("apps"),      QStringLiteral("batch-rename"), QStringLiteral("complete"),
        QStringLiteral("favicon"),      QStringLiteral("launch"),    QStringLiteral("open"),      QStringLiteral("du"),
        QStringLiteral("thumbnail"),    QStringLiteral("chmod"),     QStringLiteral("chown"),     QStringLiteral("restore"),
        QStringLiteral("empty-trash"),
    };
    QCOMPARE(listedCommands(run.errors), expected);
    QVERIFY2(!run.errors.contains("gui libraries are missing"), run.errors.constData());
}

void tst_VeskModule::missingModule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("widget command") << QStringList{QStringLiteral("thumbnail"), QStringLiteral("file.txt")} << 1
                                    << QByteArray("vesk: unknown command 'thumbnail', or one that uses the gui libraries, whose module cannot be loaded: none of ");
    QTest::newRow("plain command of the module") << QStringList{QStringLiteral("apps"), QStringLiteral("--type"), QStringLiteral("text/plain")} << 1
                                                  << QByteArray("vesk: unknown command 'apps', or one that uses the gui libraries");
    QTest::newRow("usage") << QStringList{} << 2 << QByteArray("vesk: the commands that use the gui libraries are missing: none of ");
}

void tst_VeskModule::missingModule()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);

    const VeskTest::ProgramRun run = VeskTest::runProgram(m_lonelyClient, arguments, m_dir.path(), QByteArray(), withPluginPath(m_workersOnly));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errors.contains(message), run.errors.constData());
    QVERIFY2(run.output.isEmpty(), run.output.constData());

    // The file commands do not need it.
    const VeskTest::ProgramRun stat = VeskTest::runProgram(m_lonelyClient, {QStringLiteral("stat"), QStringLiteral("file.txt")}, m_dir.path(),
                                                           QByteArray(), withPluginPath(m_workersOnly));
    QCOMPARE(stat.exitCode, 0);
    QVERIFY2(stat.output.contains("name: file.txt\n"), stat.output.constData());
}

void tst_VeskModule::brokenModuleOnThePluginPathIsPassedOver()
{
    // No library at all where the module is looked for first.
    QTemporaryDir broken;
    QVERIFY(broken.isValid());
    const QString fake = broken.filePath(QStringLiteral("vesk/vesk_gui_commands.so"));
    QVERIFY(VeskTest::writeFile(fake, "not a library"));
    const QString pluginPath = broken.path() + QLatin1Char(':') + VeskTest::pluginDir();

    // The client of the build tree goes on to the module built beside it.
    const QStringList complete{QStringLiteral("complete"), m_dir.filePath(QStringLiteral("fil"))};
    const VeskTest::ProgramRun run = VeskTest::runClient(complete, QString(), QByteArray(), withPluginPath(pluginPath));
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.output, m_dir.filePath(QStringLiteral("file.txt")).toUtf8() + '\n');

    // The lonely one has nothing else and says why.
    const VeskTest::ProgramRun lonely = VeskTest::runProgram(m_lonelyClient, complete, QString(), QByteArray(), withPluginPath(broken.path() + QLatin1Char(':') + m_workersOnly));
    QCOMPARE(lonely.exitCode, 1);
    QVERIFY2(lonely.errors.contains(fake.toUtf8()), lonely.errors.constData());
    QVERIFY2(!lonely.errors.contains("none of"), lonely.errors.constData());
}

VESK_TEST_MAIN(tst_VeskModule)

#include "tst_veskmodule.moc"
