// "vesk open": URLs opened from the command line in the applications the
// user chose, with the open job's default options.

#include "programrun.h"
#include "vesktest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{
// The client runs outside the test mode of QStandardPaths: it reads the
// folders the environment names.
QString dataHome()
{
    return qEnvironmentVariable("XDG_DATA_HOME");
}

QString configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

// Returns the exit code and hands the streams out through pointers. output must point to an array,
// while errors may be null.
int runVesk(const QStringList &arguments, QByteArray *output, QByteArray *errors)
{
    const VeskTest::ProgramRun run = VeskTest::runClient(arguments);
    *output = run.output;
    if (errors) {
        *errors = run.errors;
    }
    return run.exitCode;
}
}

class tst_VeskOpen : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests: it holds the recorder script, the records of its runs and the files to
    // open. init() clears just the records.
    QTemporaryDir m_folder;

    // Arguments of each run of the recorder, one file a run.
    QStringList runs() const
    {
        QStringList result;
        const QStringList names = QDir(m_folder.path()).entryList({QStringLiteral("run-*")}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            // A record still under its temporary name may be incomplete. It is passed over here
            // and counted by a later call, once the script has renamed it.
            if (name.endsWith(QLatin1String(".tmp"))) {
                continue;
            }
            QFile file(m_folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                result.append(QString::fromUtf8(file.readAll()).trimmed());
            }
        }
        // The file names carry pids, which say nothing about the order of the URLs. Sorting by
        // contents lets callers compare with a sorted list.
        result.sort();
        return result;
    }

private Q_SLOTS:
    // Sets up two applications that share one recorder and makes them the defaults. This has to
    // happen before the first client run, which finds them through the environment's data and
    // config folders.
    void initTestCase()
    {
        const QString recorder = m_folder.filePath(QStringLiteral("recorder"));
        const QByteArray dir = QFile::encodeName(m_folder.path());
        VeskTest::writeFile(recorder,
                            "#!/bin/sh\n"
                            "echo \"$@\" > '" + dir + "'/run-$$.tmp\n"
                            "mv '" + dir + "'/run-$$.tmp '" + dir + "'/run-$$\n");
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        VeskTest::writeFile(dataHome() + QLatin1String("/applications/viewer.desktop"),
                            "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + QFile::encodeName(recorder) + " %f\n");
        // "%u" passes a URL on as it is, which a mailto address needs since it has no local path.
        // The viewer takes "%f", so its records hold plain paths.
        VeskTest::writeFile(dataHome() + QLatin1String("/applications/mailer.desktop"),
                            "[Desktop Entry]\nType=Application\nName=Mailer\nExec=" + QFile::encodeName(recorder) + " %u\n");
        VeskTest::writeFile(configHome() + QLatin1String("/mimeapps.list"),
                            "[Default Applications]\ntext/plain=viewer.desktop\nx-scheme-handler/mailto=mailer.desktop\n");
    }

    // Runs before each test function and each data row. The pattern also matches leftover ".tmp"
    // files, so runs() starts from an empty list.
    void init()
    {
        const QStringList names = QDir(m_folder.path()).entryList({QStringLiteral("run-*")}, QDir::Files);
        for (const QString &name : names) {
            QFile::remove(m_folder.filePath(name));
        }
    }

    void opensEachUrl()
    {
        const QString a = m_folder.filePath(QStringLiteral("a.txt"));
        const QString b = m_folder.filePath(QStringLiteral("b.txt"));
        VeskTest::writeFile(a, "a");
        VeskTest::writeFile(b, "b");
        QByteArray output;
        QByteArray errors;
        QCOMPARE(runVesk({QStringLiteral("open"), a, b, QStringLiteral("mailto:someone@example.org")}, &output, &errors), 0);
        QCOMPARE(output, QByteArray());
        // The client does not wait for the applications, so their records may appear after it has
        // ended. The contents are compared once three have arrived.
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 3, 20000);
        QStringList expected{a, b, QStringLiteral("mailto:someone@example.org")};
        expected.sort();
        QCOMPARE(runs(), expected);
    }

    // "tool" becomes a real executable in failures(), while "missing.txt" is not created at all.
    // The two rows fail for different reasons but share exit code 1.
    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("executable") << "tool" << "For security reasons, launching executables is not allowed in this context.";
        QTest::newRow("missing file") << "missing.txt" << "does not exist";
    }

    void failures()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        const QString path = m_folder.filePath(name);
        if (name == QLatin1String("tool")) {
            // QFile::copy() does not overwrite, so a file left at this path would make the copy
            // fail.
            QFile::remove(path);
            QVERIFY(QFile::copy(QStringLiteral("/bin/true"), path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QByteArray output;
        QByteArray errors;
        QCOMPARE(runVesk({QStringLiteral("open"), path}, &output, &errors), 1);
        QVERIFY2(errors.contains(error.toUtf8()), errors.constData());
        // A refused URL must not reach an application either, so no record may exist.
        QCOMPARE(runs(), QStringList());
    }
};

VESK_TEST_MAIN(tst_VeskOpen)

#include "tst_veskopen.moc"
