// "vesk launch": applications started from the command line, which run on
// after vesk has ended.

#include "programrun.h"
#include "vesktest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{
// A program that waits for the file "go" beside it, then writes its pid
// and arguments to "run-<pid>".
QString writeWaitingRecorder(const QString &folder)
{
    const QString path = folder + QLatin1String("/recorder");
    const QByteArray dir = QFile::encodeName(folder);
    // The record is written under a ".tmp" name and then renamed within the folder, so once
    // "run-<pid>" exists it is complete. Without the rename the test could read a half-written
    // file. The quotes keep a folder name with spaces in one piece.
    VeskTest::writeFile(path,
                        "#!/bin/sh\n"
                        "while [ ! -e '" + dir + "/go' ]; do sleep 0.05; done\n"
                        "{ echo \"$$\"; for a in \"$@\"; do echo \"$a\"; done; } > '" + dir + "'/run-$$.tmp\n"
                        "mv '" + dir + "'/run-$$.tmp '" + dir + "'/run-$$\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Returns the exit code and hands the two streams out through pointers. output must not be null;
// errors may be, for callers that do not look at it.
int runVesk(const QStringList &arguments, QByteArray *output, QByteArray *errors = nullptr)
{
    const VeskTest::ProgramRun run = VeskTest::runClient(arguments);
    *output = run.output;
    if (errors) {
        *errors = run.errors;
    }
    return run.exitCode;
}
}

class tst_VeskLaunch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programsOutliveTheClient()
    {
        QTemporaryDir folder;
        const QString recorder = writeWaitingRecorder(folder.path());
        const QString desktop = folder.filePath(QStringLiteral("org.example.Waiter.desktop"));
        // Trusted: it is executable and the user may run desktop files.
        VeskTest::writeFile(desktop, "[Desktop Entry]\nType=Application\nName=Waiter\nExec=" + QFile::encodeName(recorder) + " %f\n");
        QFile::setPermissions(desktop, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString first = folder.filePath(QStringLiteral("one.txt"));
        const QString second = folder.filePath(QStringLiteral("two.txt"));
        VeskTest::writeFile(first, "1");
        VeskTest::writeFile(second, "2");

        QByteArray output;
        // Both recorders block until "go" exists, so this call can return only if vesk does not
        // wait for the programs it starts.
        QCOMPARE(runVesk({QStringLiteral("launch"), desktop, first, second}, &output), 0);
        const QList<QByteArray> lines = output.trimmed().split('\n');
        // The output has one pid a line. "%f" takes a single file, so two files mean two
        // processes.
        QCOMPARE(lines.size(), 2);

        // vesk has ended; the programs are still waiting, then run.
        QVERIFY(VeskTest::writeFile(folder.filePath(QStringLiteral("go")), ""));
        // The script names its record after its own "$$", so finding a file for each printed pid
        // shows that vesk reported the pids of the programs themselves. The wait allows for the
        // script's polling and a slow machine.
        for (const QByteArray &pid : lines) {
            const QString record = folder.filePath(QStringLiteral("run-") + QString::fromLatin1(pid));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
        }
        QStringList seen;
        for (const QByteArray &pid : lines) {
            QFile record(folder.filePath(QStringLiteral("run-") + QString::fromLatin1(pid)));
            QVERIFY(record.open(QIODevice::ReadOnly));
            const QList<QByteArray> recorded = record.readAll().trimmed().split('\n');
            // One line for the pid and one for the argument: a program that got both files would
            // have written three.
            QCOMPARE(recorded.size(), 2);
            QCOMPARE(recorded.first(), pid);
            seen.append(QFile::decodeName(recorded.at(1)));
        }
        // Which pid got which file is left open, so the arguments are sorted before they are
        // compared. "one.txt" sorts before "two.txt", as in the expected list.
        seen.sort();
        QCOMPARE(seen, (QStringList{first, second}));
    }

    void unknownApplication()
    {
        QByteArray output;
        QByteArray errors;
        // An unknown name counts as a wrong command line and gives 2. In failureIsReported() the
        // desktop file is found but its program is not, which gives 1.
        QCOMPARE(runVesk({QStringLiteral("launch"), QStringLiteral("org.example.NotInstalled.desktop")}, &output, &errors), 2);
        QVERIFY(output.isEmpty());
        QVERIFY2(errors.contains("unknown application 'org.example.NotInstalled.desktop'"), errors.constData());
    }

    void failureIsReported()
    {
        QTemporaryDir folder;
        const QString desktop = folder.filePath(QStringLiteral("missing.desktop"));
        VeskTest::writeFile(desktop, "[Desktop Entry]\nType=Application\nName=Missing\nExec=vesk-no-such-program %f\n");
        // Made executable as in the first test, so that the missing program is what the launch
        // fails on.
        QFile::setPermissions(desktop, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QByteArray output;
        QByteArray errors;
        QCOMPARE(runVesk({QStringLiteral("launch"), desktop}, &output, &errors), 1);
        QVERIFY2(errors.contains("Could not find the program 'vesk-no-such-program'"), errors.constData());
    }
};

VESK_TEST_MAIN(tst_VeskLaunch)

#include "tst_vesklaunch.moc"
