/*
 * Drives URL completion from typed text to the list of matches: splitting the text into folder and
 * name, expanding home and variables, and listing local folders, programs on PATH and a remote
 * folder played by a scripted worker. Listings run in the background, so most slots call
 * makeCompletion(), wait until isRunning() is false, let queued signals in and then read
 * allMatches(); completeFully() bundles these steps. The listing threads are also run on their
 * own, to check what they report, how they stop and how a stuck one is given up.
 */
#include "scriptedworker.h"
#include "vesktest.h"

#include <completionthread_p.h>
#include <zurlcompletion.h>
#include <zurlcompletion_p.h>

#include <QApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// A thread that blocks until released: a folder on a hung mount.
class HangingThread : public CompletionThread
{
public:
    HangingThread()
        : CompletionThread(QString(), false)
    {
    }
    // Starts with nothing to acquire, so run() blocks until the test releases it once.
    QSemaphore release;

protected:
    // After the release it goes through the normal ending with a match in hand, so a thread that
    // had not been disowned would have something to report.
    void run() override
    {
        release.acquire();
        appendMatch(QStringLiteral("late"));
        finishRun();
    }
};

// A folder is listed in no fixed order, so results are sorted before they are compared; the list
// comes by value and the caller's stays as it is.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}
}

class tst_ZUrlCompletion : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The matches of @p text once every listing has ended.
    static QStringList completeFully(ZUrlCompletion &completion, const QString &text)
    {
        completion.makeCompletion(text);
        // The wait runs the event loop and gives up after a few seconds. The check macros cannot
        // be used here because they return without a value, so a timeout is handed back as a
        // marker text that no expected list contains.
        if (!QTest::qWaitFor([&] {
                return !completion.isRunning();
            })) {
            return {QStringLiteral("<still running>")};
        }
        // Let the thread's queued signal arrive.
        QCoreApplication::processEvents();
        return sorted(completion.allMatches(text));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Two files begin with "al", as does the folder made below, so one prefix finds both
        // kinds; ".hidden" must stay out unless it is asked for.
        for (const char *name : {"alpha", "alpine", "beta", ".hidden"}) {
            QVERIFY(VeskTest::writeFile(m_dir.filePath(QLatin1String(name)), "x"));
        }
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("albums")));
    }

    // Each row gives the typed text and a base folder, then the URL made from them, whether the
    // text named a scheme itself, and the folder and name parts it splits into.
    void typedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("hasScheme");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("info page") << "##foo" << "" << "info:foo" << true << "" << "foo";
        QTest::newRow("manual page") << "#ls" << "" << "man:ls" << true << "" << "ls";
        QTest::newRow("lone hash") << "#" << "" << "man:" << true << "" << "";
        // A single letter before the colon counts as part of a file name, so the text is joined to
        // the base. The base is taken as a folder even without a closing slash: "/b" and "C:foo"
        // give "/b/C:foo".
        QTest::newRow("drive letter is no scheme") << "C:foo" << "file:///b" << "file:///b/C:foo" << false << "/b/" << "C:foo";
        QTest::newRow("scheme") << "foo:bar" << "file:///b" << "foo:bar" << true << "" << "bar";
        // A scheme cannot contain a blank, so this too is a relative name.
        QTest::newRow("blank before colon") << "foo bar:x" << "file:///b/" << "file:///b/foo bar:x" << false << "/b/" << "foo bar:x";
        QTest::newRow("absolute path") << "/tmp/ab" << "file:///b" << "file:///tmp/ab" << false << "/tmp/" << "ab";
        // Text that starts with a tilde or a dollar sign is neither joined to the base nor
        // expanded at this stage; expansion is the business of replacedPath().
        QTest::newRow("home") << "~/x" << "file:///b" << "file:~/x" << false << "~/" << "x";
        QTest::newRow("variable") << "$HOME/x" << "file:///b" << "file:$HOME/x" << false << "$HOME/" << "x";
        // With no base to join to, the text stays a relative URL without any scheme.
        QTest::newRow("relative, empty base") << "some/where" << "" << "some/where" << false << "some/" << "where";
        QTest::newRow("remote folder") << "vesktest://host/dir/fi" << "" << "vesktest://host/dir/fi" << true << "/dir/" << "fi";
    }
    void typedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, base);
        QFETCH(QString, url);
        QFETCH(bool, hasScheme);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const ZUrlCompletionTypedUrl parsed(typed, QUrl(base));
        QCOMPARE(parsed.hasScheme, hasScheme);
        // Fully decoded, so that the blank in "foo bar:x" compares as typed and not as %20.
        QCOMPARE(parsed.url.toString(QUrl::FullyDecoded), url);
        QCOMPARE(parsed.folderPart(), folder);
        QCOMPARE(parsed.namePart(), name);
    }

    // The home and env columns switch the two kinds of expansion separately, and text that cannot
    // be expanded has to come back exactly as it was typed.
    void replacedPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("home");
        QTest::addColumn<bool>("env");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        QTest::newRow("lone tilde") << "~" << true << true << home;
        QTest::newRow("tilde folder") << "~/x" << true << true << home + "/x";
        QTest::newRow("tilde off") << "~/x" << false << true << "~/x";
        QTest::newRow("no such user") << "~nosuchuser4711/x" << true << true << "~nosuchuser4711/x";
        QTest::newRow("variable") << "$COMPLETION_TEST_VAR/y" << true << true << "/var/ct/y";
        QTest::newRow("variable off") << "$COMPLETION_TEST_VAR/y" << true << false << "$COMPLETION_TEST_VAR/y";
        // The C++ literal holds a single backslash. It keeps the variable from being expanded and
        // stays in the result.
        QTest::newRow("escaped variable") << "/a/\\$COMPLETION_TEST_VAR" << true << true << "/a/\\$COMPLETION_TEST_VAR";
        QTest::newRow("unset variable") << "/a/$COMPLETION_UNSET_VAR/b" << true << true << "/a/$COMPLETION_UNSET_VAR/b";
        // Values are put in as they are, without merging slashes: "/" + "/var/ct" + "/" +
        // "/var/ct" gives "//var/ct//var/ct".
        QTest::newRow("two variables") << "/$COMPLETION_TEST_VAR/$COMPLETION_TEST_VAR" << true << true << "//var/ct//var/ct";
        QTest::newRow("remote URL unchanged") << "vesktest://h/$COMPLETION_TEST_VAR" << true << true << "vesktest://h/$COMPLETION_TEST_VAR";
        QTest::newRow("empty") << "" << true << true << "";
    }
    void replacedPath()
    {
        QFETCH(QString, text);
        QFETCH(bool, home);
        QFETCH(bool, env);
        QFETCH(QString, expected);
        // Has to be set before the call below; the expected texts in the rows contain this value.
        qputenv("COMPLETION_TEST_VAR", "/var/ct");
        QCOMPARE(ZUrlCompletion::replacedPath(text, home, env), expected);
    }

    void completesLocalFolder()
    {
        ZUrlCompletion completion;
        completion.setCompletionMode(ZCompletion::CompletionPopup);
        const QString dir = m_dir.path() + QLatin1Char('/');
        // The folder comes back with a closing slash, which tells it from the files and lets the
        // user type on inside it.
        QCOMPARE(completeFully(completion, dir + "al"), (QStringList{dir + "albums/", dir + "alpha", dir + "alpine"}));
        // Hidden names only when the typed name starts with a dot.
        QCOMPARE(completeFully(completion, dir + ".h"), QStringList{dir + ".hidden"});
        // Relative text against the base folder; ".." is itself.
        completion.setDir(QUrl::fromLocalFile(m_dir.path()));
        // Text typed relative to the base folder gives matches that are relative too, without the
        // folder in front.
        QCOMPARE(completeFully(completion, QStringLiteral("be")), QStringList{"beta"});
        QCOMPARE(completion.makeCompletion(QStringLiteral("..")), QStringLiteral(".."));
        completion.setMode(ZUrlCompletion::DirectoryCompletion);
        // The same folder was listed with its files before; after the change of mode "alpha" and
        // "alpine" must no longer be offered.
        QCOMPARE(completeFully(completion, dir + "a"), QStringList{dir + "albums/"});
    }

    // Typing on in one folder works on what was listed; a change of the
    // hidden-names flag lists again.
    void listingIsCached()
    {
        QTemporaryDir dir;
        QVERIFY(VeskTest::writeFile(dir.filePath("ab1"), "x"));
        ZUrlCompletion completion;
        completion.setCompletionMode(ZCompletion::CompletionPopup);
        const QString folder = dir.path() + QLatin1Char('/');
        QCOMPARE(completeFully(completion, folder + "a"), QStringList{folder + "ab1"});
        // Both files appear on disk after the first listing, so the next results show whether the
        // folder was read again.
        QVERIFY(VeskTest::writeFile(dir.filePath("ab2"), "x"));
        QVERIFY(VeskTest::writeFile(dir.filePath(".ab3"), "x"));
        // "ab2" exists by now but is not offered, since the same folder with the same flag is
        // answered from the first listing.
        QCOMPARE(completeFully(completion, folder + "ab"), QStringList{folder + "ab1"});
        // The leading dot turns hidden names on, which forces a new listing.
        QCOMPARE(completeFully(completion, folder + ".a"), QStringList{folder + ".ab3"});
        // Hidden names are off again, so the folder is read a third time; now "ab2" shows up, and
        // ".ab3" does not.
        QCOMPARE(completeFully(completion, folder + "a"), (QStringList{folder + "ab1", folder + "ab2"}));
    }

    void completesEnvironment()
    {
        qputenv("COMPLETION_TEST_VAR", "/var/ct");
        ZUrlCompletion completion;
        completion.setCompletionMode(ZCompletion::CompletionPopup);
        // Nothing has been completed yet, so there is nothing to return.
        QCOMPARE(completion.allMatches(QStringLiteral("$COMPLETION_T")), QStringList());
        completion.makeCompletion(QStringLiteral("$COMPLETION_T"));
        // Read without any wait: the names of variables must be there as soon as makeCompletion()
        // returns.
        QCOMPARE(completion.allMatches(), QStringList{"$COMPLETION_TEST_VAR"});
        completion.setReplaceEnv(false);
        QVERIFY(completion.makeCompletion(QStringLiteral("$COMPLETION_T")).isEmpty());
    }

    void completesExecutablesOnPath()
    {
        QTemporaryDir bin1;
        QTemporaryDir bin2;
        // A failed check inside the lambda leaves the lambda only; the failure is recorded, but
        // the slot runs on.
        const auto makeProgram = [](const QString &path, bool executable) {
            QVERIFY(VeskTest::writeFile(path, "#!/bin/sh\n"));
            QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner);
        };
        makeProgram(bin1.filePath("foorun"), true);
        makeProgram(bin1.filePath("foodata"), false);
        makeProgram(bin2.filePath("foobar"), true);
        makeProgram(bin2.filePath("other"), true);
        const QByteArray oldPath = qgetenv("PATH");
        // The doubled colon leaves an empty element in the middle of PATH; the search has to get
        // past it to reach the second folder.
        qputenv("PATH", (bin1.path() + "::" + bin2.path()).toLocal8Bit());

        ZUrlCompletion completion(ZUrlCompletion::ExecutableCompletion);
        completion.setCompletionMode(ZCompletion::CompletionPopup);
        // One match comes from each folder. "foodata" has the prefix but may not be executed, and
        // "other" lacks the prefix.
        QCOMPARE(completeFully(completion, QStringLiteral("foo")), (QStringList{"foobar", "foorun"}));
        // A folder part with a name searches PATH all the same, the typed
        // folder staying in front.
        QCOMPARE(completeFully(completion, QStringLiteral("/usr/bin/foo")), (QStringList{"/usr/bin/foobar", "/usr/bin/foorun"}));
        // A folder alone lists that folder's programs.
        const QString folder = bin2.path() + QLatin1Char('/');
        // With a closing slash there is no name to look for, so this folder is listed itself and
        // the first one on PATH adds nothing.
        QCOMPARE(completeFully(completion, folder), (QStringList{folder + "foobar", folder + "other"}));
        qputenv("PATH", oldPath);
    }

    // An old listing's late result must never replace a newer one's, even
    // when the new thread object sits where the old one was.
    void lateResultOfOldListingIsIgnored()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(VeskTest::writeFile(first.filePath("old1"), "x"));
        QVERIFY(VeskTest::writeFile(second.filePath("new1"), "x"));
        ZUrlCompletion completion;
        completion.setCompletionMode(ZCompletion::CompletionPopup);
        // No event loop runs in between: the first thread's signal is still
        // queued when the second listing starts.
        completion.makeCompletion(first.path() + QStringLiteral("/"));
        completion.makeCompletion(second.path() + QStringLiteral("/"));
        QTRY_VERIFY(!completion.isRunning());
        // What gets posted during the first round may only be delivered in the second, so a late
        // result has two chances to do harm before the lists are read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(completion.allMatches(second.path() + QStringLiteral("/")), QStringList{second.path() + "/new1"});
        // items() is the whole stored list, not filtered by any text, so "old1" would be seen here
        // even where allMatches() hides it.
        QCOMPARE(completion.items(), QStringList{second.path() + "/new1"});
    }

    // stop() must not wait for a thread stuck in a hung folder: it gives
    // the thread up, and the thread goes away by itself, sending nothing.
    void stuckThreadIsDisowned()
    {
        // Made with new because a disowned thread deletes itself; an object on the stack would be
        // destroyed a second time at the end of the slot.
        auto *thread = new HangingThread;
        QSignalSpy done(thread, &CompletionThread::completionThreadDone);
        QSignalSpy destroyed(thread, &QObject::destroyed);
        thread->start();
        QElapsedTimer timer;
        timer.start();
        thread->disown(20);
        QVERIFY(timer.elapsed() < 5000);
        // run() is still blocked at this point, and a QThread must not be destroyed while it runs.
        QVERIFY(destroyed.isEmpty());
        // After this the thread may be gone at any moment, so the pointer must not be used again;
        // only the two spies are read.
        thread->release.release();
        QTRY_COMPARE(destroyed.count(), 1);
        QCOMPARE(done.count(), 0);
    }

    void threadsReportWhatTheyFound()
    {
        QTemporaryDir dir;
        QVERIFY(VeskTest::writeFile(dir.filePath("file"), "x"));
        QVERIFY(VeskTest::writeFile(dir.filePath(".dot"), "x"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // Without the execute bit a folder can be seen but not entered, which is what tells
        // "locked" from "sub" in the executables run below.
        QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner);

        // Runs one listing of the folder with the given flags. The second argument of the signal
        // carries the matches; if there was not exactly one signal, a marker text comes back and
        // the comparison fails.
        const auto run = [&](bool onlyExecutables, bool onlyFolders, bool skipHidden) {
            DirectoryListThread thread(QStringLiteral("p/"), false, {dir.path()}, QString(), QStringList(), onlyExecutables, onlyFolders, skipHidden, true);
            QSignalSpy done(&thread, &CompletionThread::completionThreadDone);
            thread.start();
            // A signal spy is connected directly, so a signal sent from the thread is already
            // recorded when the wait ends, without an event loop.
            thread.waitForEnd();
            return done.count() == 1 ? sorted(done.first().at(1).toStringList()) : QStringList{"<no signal>"};
        };
        QCOMPARE(run(false, false, true), (QStringList{"p/file", "p/locked/", "p/sub/"}));
        QCOMPARE(run(false, false, false), (QStringList{"p/.dot", "p/file", "p/locked/", "p/sub/"}));
        QCOMPARE(run(false, true, true), (QStringList{"p/locked/", "p/sub/"}));
        // Root may enter any folder whatever its mode says, so "locked" would be listed as well.
        // For other users only "sub" passes, as "file" has no execute bit.
        if (::geteuid() != 0) {
            QCOMPARE(run(true, false, true), QStringList{"p/sub/"});
        }
        QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Built as URLs after a URL prefix.
        DirectoryListThread urls(QStringLiteral("file://") + dir.path() + "/", true, {dir.path()}, QStringLiteral("fi"), QStringList(), false, false, true, false);
        QSignalSpy urlDone(&urls, &CompletionThread::completionThreadDone);
        urls.start();
        urls.waitForEnd();
        // With the URL flag set, the match must read like the display form of the file's URL; "fi"
        // leaves "file" as the only name that fits.
        QCOMPARE(urlDone.first().at(1).toStringList(), QStringList{QUrl::fromLocalFile(dir.filePath("file")).toDisplayString()});

        // Stopped before its first folder: nothing found, nothing sent.
        DirectoryListThread stopped(QString(), false, {dir.path()}, QString(), QStringList(), false, false, true, false);
        QSignalSpy stoppedDone(&stopped, &CompletionThread::completionThreadDone);
        // The request is made before start() and has to outlast it, so that the run finds it
        // before it reads a folder. No run is under way yet, so there is nothing to wait for and
        // the call reports success.
        QVERIFY(stopped.requestStop(0));
        stopped.start();
        stopped.waitForEnd();
        QCoreApplication::processEvents();
        QCOMPARE(stoppedDone.count(), 0);
        QVERIFY(stopped.currentMatches().isEmpty());

        UserListThread users(nullptr);
        QSignalSpy usersDone(&users, &CompletionThread::completionThreadDone);
        users.start();
        users.waitForEnd();
        // Unlike a stopped thread, one that ends with nothing found still sends its signal, with
        // an empty list.
        QCOMPARE(usersDone.count(), 1);
        QVERIFY(usersDone.first().at(1).toStringList().isEmpty());
    }

    void unreadableAndOddFoldersGiveNothing()
    {
        ZUrlCompletion completion;
        completion.setCompletionMode(ZCompletion::CompletionPopup);
        QCOMPARE(completeFully(completion, QStringLiteral("/no/such/folder/x")), QStringList());
        // Names that are not valid UTF-8.
        QTemporaryDir dir;
        // These two bytes never occur in UTF-8. The file is created with open() because such a
        // name might not survive the way through a QString.
        const QByteArray odd = QFile::encodeName(dir.path()) + "/bad\xff\xfe";
        ::close(::open(odd.constData(), O_CREAT | O_WRONLY, 0600));
        // Such a name may be unreachable through its decoded form; it must
        // only not break the listing of the others.
        QVERIFY(VeskTest::writeFile(dir.filePath("both"), "x"));
        // "/b" fits the odd name as well, and whether that one is listed is left open, so only the
        // presence of "both" is checked.
        const QStringList matches = completeFully(completion, dir.path() + QStringLiteral("/b"));
        QVERIFY(matches.contains(dir.path() + QStringLiteral("/both")));
        // A character beyond ASCII before the colon makes no scheme; the text has to pass through
        // the parser without harm and give nothing.
        QVERIFY(completion.makeCompletion(QString::fromUtf8("\xf0\x9f\x98\x80:/\\x")).isEmpty());
    }

    void remoteFolderIsListedOnce()
    {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("script.json"));
        const QString log = dir.filePath(QStringLiteral("log.jsonl"));
        using namespace VeskTest::ScriptedWorker;
        QJsonArray entries;
        for (const char *name : {"report.txt", "readme", "src"}) {
            // "src" is the only folder among the entries, and its match must therefore end in a
            // slash further down.
            QJsonObject entry{{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("type"), QLatin1String(name) == QLatin1String("src") ? "dir" : "file"}};
            entries.append(entry);
        }
        QVERIFY(writeScript(script, {rule(QStringLiteral("listDir"), {step(QStringLiteral("listEntries"), {{QStringLiteral("entries"), entries}})})}, QStringLiteral("pass")));
        // The worker finds its script and its log through these variables, so they have to be set
        // before the first remote folder is asked for.
        qputenv(ScriptVariable, script.toLocal8Bit());
        qputenv(LogVariable, log.toLocal8Bit());

        ZUrlCompletion completion;
        completion.setCompletionMode(ZCompletion::CompletionPopup);
        QSignalSpy matches(&completion, &ZCompletion::matches);
        // A remote listing has only been started when the call returns, so the answer is still
        // empty; the matches arrive later through the signal.
        QVERIFY(completion.makeCompletion(QStringLiteral("vesktest://host/dir/re")).isEmpty());
        QTRY_VERIFY(!completion.isRunning());
        QTRY_VERIFY(!matches.isEmpty());
        QCOMPARE(sorted(matches.last().at(0).toStringList()), (QStringList{"vesktest://host/dir/readme", "vesktest://host/dir/report.txt"}));
        completion.makeCompletion(QStringLiteral("vesktest://host/dir/s"));
        // Read at once, without a wait: the folder is the one just listed, and the new name is
        // only looked up in the stored entries.
        QCOMPARE(completion.allMatches(), QStringList{"vesktest://host/dir/src/"});

        // Picks the listDir commands out of the log, leaving aside whatever else the worker was
        // sent.
        const QList<QJsonObject> lists = [&] {
            QList<QJsonObject> found;
            for (const QJsonObject &line : commands(readLog(log))) {
                if (line.value(QStringLiteral("command")).toString() == QLatin1String("listDir")) {
                    found.append(line);
                }
            }
            return found;
        }();
        // Two completions in the same folder have cost one listing.
        QCOMPARE(lists.size(), 1);
        // The listing is marked so that completing while somebody types does not bring up a login
        // prompt.
        QCOMPARE(lists.first().value(QStringLiteral("metaData")).toObject().value(QStringLiteral("no-auth-prompt")).toString(), QStringLiteral("true"));

        // A host without a path is not listed; with the root folder it is.
        QVERIFY(completion.makeCompletion(QStringLiteral("vesktest://host")).isEmpty());
        // Checked without waiting: for a bare host no listing may even have been started.
        QVERIFY(!completion.isRunning());
        completion.makeCompletion(QStringLiteral("vesktest://host/"));
        QTRY_VERIFY(!completion.isRunning());
        // The log is polled because it may be written later than the listing ends. The macro tests
        // for equality, hence the comparison with true.
        QTRY_COMPARE(commands(readLog(log)).size() >= 2, true);
        qunsetenv(ScriptVariable);
        qunsetenv(LogVariable);
    }
};

VESK_TEST_MAIN_IMPL(tst_ZUrlCompletion, QApplication)

#include "tst_zurlcompletion.moc"
