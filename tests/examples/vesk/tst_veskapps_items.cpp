// "vesk apps FILE...": the applications that open all the files, ranked as
// the "Open With" entries rank them, beside "vesk apps --type MIMETYPE".

#include "programrun.h"
#include "vesktest.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// initTestCase() sets up three applications and three files once for the whole suite, while init()
// rewrites the user's associations before every row. Each test then runs "apps" in m_files with
// environment(), so only these applications and associations decide the output.
class tst_VeskAppsItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void ranking_data();
    void ranking();
    void refusedOpenWithListsNothing();
    void badArguments_data();
    void badArguments();

private:
    // The tests write mimeapps.list and brixglobals here, and the program finds them because
    // environment() passes the same variable on.
    QString configHome() const
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME");
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only this suite's applications (with the system's MIME database).
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_data.path());
        return env;
    }

    QTemporaryDir m_data;
    QTemporaryDir m_files;
};

void tst_VeskAppsItems::initTestCase()
{
    // environment() replaces the system's data folders with m_data alone, so the MIME database has
    // to be reachable from there.
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), m_data.filePath(QStringLiteral("mime"))));
    const QString apps = m_data.path() + QLatin1String("/applications/");
    // The id names the desktop file and so becomes the first column of the output, as in
    // "alpha.desktop"; the name becomes the second.
    auto application = [&apps](const char *id, const QByteArray &name, const QByteArray &types) {
        return VeskTest::writeFile(apps + QLatin1String(id) + QLatin1String(".desktop"),
                                   "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=vt_" + id + " %f\nMimeType=" + types + "\n");
    };
    QVERIFY(application("alpha", "Alpha", "text/plain;image/png;"));
    QVERIFY(application("beta", "Beta", "text/plain;"));
    QVERIFY(application("gamma", "Gamma", "text/plain;image/png;"));
    QVERIFY(VeskTest::writeFile(m_files.filePath(QStringLiteral("notes.txt")), "notes\n"));
    QVERIFY(VeskTest::writeFile(m_files.filePath(QStringLiteral("picture.png")), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(24, '\0')));
    // None of the three applications lists a PDF type, which makes this the file that empties the
    // result in ranking().
    QVERIFY(VeskTest::writeFile(m_files.filePath(QStringLiteral("paper.pdf")), "%PDF-1.4\n%%EOF\n"));
}

void tst_VeskAppsItems::init()
{
    // The image/png order puts Gamma before Alpha, the reverse of the text/plain order, so a
    // result shows which list it was ranked by.
    QVERIFY(VeskTest::writeFile(configHome() + QLatin1String("/mimeapps.list"),
                                "[Added Associations]\n"
                                "text/plain=alpha.desktop;beta.desktop;gamma.desktop;\n"
                                "image/png=gamma.desktop;alpha.desktop;\n"));
    // refusedOpenWithListsNothing() leaves this file behind, and its restriction would empty the
    // lists of the rows that follow.
    QFile::remove(configHome() + QLatin1String("/brixglobals"));
}

void tst_VeskAppsItems::ranking_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("one file") << QStringList{"notes.txt"} << QByteArray("alpha.desktop\tAlpha\nbeta.desktop\tBeta\ngamma.desktop\tGamma\n");
    // [Alpha, Beta, Gamma] and [Gamma, Alpha]: Beta opens only one of them.
    QTest::newRow("two types") << QStringList{"notes.txt", "picture.png"} << QByteArray("alpha.desktop\tAlpha\ngamma.desktop\tGamma\n");
    // The same file under two spellings: the second one must neither repeat the applications nor
    // change their order.
    QTest::newRow("same type twice") << QStringList{"notes.txt", "./notes.txt"}
                                     << QByteArray("alpha.desktop\tAlpha\nbeta.desktop\tBeta\ngamma.desktop\tGamma\n");
    // Having no common application is not an error: the output is empty and the exit code is still
    // 0.
    QTest::newRow("a file no application opens") << QStringList{"notes.txt", "paper.pdf"} << QByteArray();
    QTest::newRow("a MIME type, in the user's order") << QStringList{"--type", "image/png"} << QByteArray("gamma.desktop\tGamma\nalpha.desktop\tAlpha\n");
}

void tst_VeskAppsItems::ranking()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);

    const VeskTest::ProgramRun run = VeskTest::runClient(QStringList{"apps"} + arguments, m_files.path(), QByteArray(), environment());
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.output, expected);
}

void tst_VeskAppsItems::refusedOpenWithListsNothing()
{
    // ranking() gets Alpha and Gamma for the same two files, so the empty output here comes from
    // the restriction alone.
    QVERIFY(VeskTest::writeFile(configHome() + QLatin1String("/brixglobals"), "[Brix Action Restrictions]\naction/openwith=false\n"));
    const VeskTest::ProgramRun run = VeskTest::runClient({"apps", "notes.txt", "picture.png"}, m_files.path(), QByteArray(), environment());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.output, QByteArray());
}

void tst_VeskAppsItems::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("nothing") << QStringList() << QByteArray("apps needs --type MIMETYPE, or files");
    QTest::newRow("type without a value") << QStringList{"--type"} << QByteArray("apps needs --type MIMETYPE, or files");
    // The first file exists and has applications, yet nothing may be printed for it once another
    // one is missing.
    QTest::newRow("missing file") << QStringList{"notes.txt", "gone.txt"} << QByteArray("no such file: gone.txt");
}

void tst_VeskAppsItems::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    const VeskTest::ProgramRun run = VeskTest::runClient(QStringList{"apps"} + arguments, m_files.path(), QByteArray(), environment());
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.errors.contains(message), run.errors.constData());
    QCOMPARE(run.output, QByteArray());
}

VESK_TEST_MAIN(tst_VeskAppsItems)

#include "tst_veskapps_items.moc"
