// Desktop files run by their type, the services of device files and the
// user-defined actions of a desktop file, on real files of a temporary XDG
// set-up: fake programs on PATH record what they were started with, and
// every box is answered as a user would.

#include "applicationfixture.h"
#include "dialogdriver.h"
#include "zdesktopfileactions.h"

#include <zconfiggroup.h>
#include <zdesktopfile.h>
#include <zservice.h>
#include <zsharedconfig.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <memory>

// Starting a process takes long on a machine busy with other suites.
static constexpr int LaunchTimeout = 60000;

namespace
{
// Every box shown while it lives: the texts of its labels, as they show
// (plain or rich), then its OK (or the given button) pressed.
class MessageRecorder
{
public:
    // The handler captures this, so a recorder must stay where it was built for as long as the
    // driver can call back. Answering happens inside the handler, so a box run modally in the call
    // under test cannot hold the test up.
    explicit MessageRecorder(QDialogButtonBox::StandardButton answer = QDialogButtonBox::Ok)
        : m_driver([this, answer](QDialog *dialog) {
            const auto labels = dialog->findChildren<QLabel *>();
            for (QLabel *label : labels) {
                // Labels without text, such as those that only hold an icon, are skipped. Each
                // recorded label adds one entry to both lists, so the same index in m_texts and
                // m_plain means the same label.
                if (!label->text().isEmpty()) {
                    m_texts << label->text();
                    m_plain << (label->textFormat() == Qt::PlainText);
                }
            }
            QPushButton *button = DialogDriver::button(dialog, answer);
            // Only the default OK falls back to Close, for boxes that merely inform. A test that
            // asked for Cancel gets no substitute, as pressing another button there could accept
            // what it meant to decline.
            if (!button && answer == QDialogButtonBox::Ok) {
                button = DialogDriver::button(dialog, QDialogButtonBox::Close);
            }
            if (!button) {
                // Shows in the texts, and the box never blocks the suite.
                m_texts << QStringLiteral("<no button to press>");
                // Keeps m_plain as long as m_texts; without it, later indexes in showedPlain()
                // would point at the wrong label.
                m_plain << false;
                dialog->reject();
                return;
            }
            button->click();
        })
    {
    }
    // Counts dialogs, not labels: one box with three labels is still one here but adds three
    // entries to texts().
    int shown() const
    {
        return m_driver.shown();
    }
    // One flat list over all boxes in the order they showed, so last() is the last label of the
    // latest box.
    QStringList texts() const
    {
        return m_texts;
    }
    /** Whether @p text showed, as plain text. */
    bool showedPlain(const QString &text) const
    {
        // The first exact match decides, so a text shown twice is judged by its first box only. A
        // text that never showed gives -1, and the test of index keeps at() from being called with
        // it.
        const int index = m_texts.indexOf(text);
        return index >= 0 && m_plain.at(index);
    }

private:
    DialogDriver m_driver;
    QStringList m_texts;
    // False also for a label left to detect its format, even if its text holds no markup: only an
    // explicit Qt::PlainText counts.
    QList<bool> m_plain;
};

// Warnings of the widgets' category while it lives.
class WarningRecorder
{
public:
    // Set s_current before installing the handler, since a message may arrive as soon as it is
    // installed and handle() uses the pointer unchecked. Only one recorder may live at a time,
    // because a second would take over s_current and clear it on its end.
    WarningRecorder()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningRecorder::handle);
    }
    // The reverse order of the constructor: the old handler is back before the pointer that
    // handle() relies on is cleared.
    ~WarningRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList warnings;

private:
    // Static because Qt takes a plain function pointer; s_current leads back to the object.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Both type and category must match. A critical message of the same category, or a warning
        // of another one, is passed on and does not appear in warnings.
        if (type == QtWarningMsg && qstrcmp(context.category, "brix.vesk.widgets") == 0) {
            s_current->warnings << message;
            return;
        }
        // Handing the rest to the earlier handler keeps messages outside this category visible in
        // the test output.
        s_current->m_previous(type, context, message);
    }
    static WarningRecorder *s_current;
    QtMessageHandler m_previous = nullptr;
};
WarningRecorder *WarningRecorder::s_current = nullptr;

// Keeps the order of the actions, so comparing the result also checks that they follow the order
// of the Actions key.
QStringList names(const QList<ZServiceAction> &actions)
{
    QStringList result;
    for (const ZServiceAction &action : actions) {
        result << action.name();
    }
    return result;
}

// The four actions differ in their Exec code: %f and %F take local files, %u and %U take URLs, and
// the capital letters take several at once. The order in the Actions key matters to the tests, as
// executeService() picks manyUrls by its index 2.
const QByteArray s_actionsFile =
    "[Desktop Entry]\n"
    "Type=Service\n"
    "Name=Tools\n"
    "Actions=localOnly;oneUrl;manyUrls;manyFiles;\n"
    "\n"
    "[Desktop Action localOnly]\nName=Local only\nExec=actprog %f\n"
    "[Desktop Action oneUrl]\nName=One URL\nExec=actprog %u\n"
    "[Desktop Action manyUrls]\nName=Many URLs\nExec=actprog %U\n"
    "[Desktop Action manyFiles]\nName=Many files\nExec=actprog %F\n";
}

// All tests share one fixture and one folder of files, and the files stay from row to row under
// names that are often reused. A test therefore has to write what it reads. Only the traces of
// started programs and the launch setting are cleared in between.
class tst_ZDesktopFileActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before each row of a data-driven test, not just once for each function.
    void init();

    void runWithStartup_data();
    void runWithStartup();
    void linkToScript_data();
    void linkToScript();
    void userDefinedServices_data();
    void userDefinedServices();
    void actionMenuWarning_data();
    void actionMenuWarning();
    void deviceFile();
    void deviceFileWithoutDevice();
    void builtinServicesOfOtherFiles_data();
    void builtinServicesOfOtherFiles();
    void executeService_data();
    void executeService();

private:
    // Places the file in the shared temporary folder, outside the installed ones, so whether a
    // program's desktop file is trusted there depends on the executable flag. Callers use the
    // returned string as the file's path.
    QString writeFile(const QString &name, const QByteArray &contents, bool executable = false)
    {
        return writeOwnedFile(m_files.filePath(name), contents, executable);
    }
    // An empty list and m_notRun are different answers: the first means the program was started
    // without arguments, the second that it left no record.
    QStringList recorded(const QString &program) const
    {
        return m_fixture->recordedArguments(program);
    }

    // Held by pointer so that it is set up in initTestCase() and taken down in cleanupTestCase(),
    // not tied to the life of the test object.
    std::unique_ptr<ApplicationFixture> m_fixture;
    QTemporaryDir m_files;
    // Also the list that init() clears and that the checks for unwanted starts go through; a fake
    // program left out here would escape both.
    const QStringList m_programs{QStringLiteral("texteditor"), QStringLiteral("viewer"), QStringLiteral("fakeapp"), QStringLiteral("actprog")};
    const QStringList m_notRun{QStringLiteral("<not run>")};
};

void tst_ZDesktopFileActions::initTestCase()
{
    QVERIFY(m_files.isValid());
    m_fixture.reset(new ApplicationFixture);
    for (const QString &program : m_programs) {
        m_fixture->addProgram(program);
    }
    // Both programs can open text/plain, but only texteditor is given shell scripts. This leaves
    // viewer as the one that starts only when something names it expressly.
    m_fixture->addApplication(QStringLiteral("texteditor"), "Text Editor", "texteditor %f", "MimeType=text/plain;application/x-shellscript;\n");
    m_fixture->addApplication(QStringLiteral("viewer"), "Viewer", "viewer %f", "MimeType=text/plain;\n");
    // Makes texteditor the default for both types. Without it the choice between the two
    // text/plain programs would be open, and the rows that expect texteditor could not tell right
    // from wrong.
    VeskTest::writeFile(ApplicationFixture::userConfig() + QLatin1String("/mimeapps.list"),
                        "[Default Applications]\n"
                        "text/plain=texteditor.desktop;\n"
                        "application/x-shellscript=texteditor.desktop;\n");
}

void tst_ZDesktopFileActions::cleanupTestCase()
{
    m_fixture.reset();
}

// A record left by an earlier row would satisfy the polling checks of the next one at once, or
// make a program look started that was not.
void tst_ZDesktopFileActions::init()
{
    for (const QString &program : m_programs) {
        QFile::remove(m_fixture->binDir() + QLatin1Char('/') + program + QLatin1String(".args"));
    }
    // The marker that the script of linkToScript() writes when it runs.
    QFile::remove(m_files.filePath(QStringLiteral("ran")));
    ZConfigGroup executables = executableSettings();
    // linkToScript() may have stored "execute" or "open"; with the entry gone, its rows without a
    // setting get the question again. The sync writes the removal out.
    executables.deleteEntry("behaviourOnLaunch");
    executables.sync();
}

void tst_ZDesktopFileActions::runWithStartup_data()
{
    // In names, contents, messages and arguments "@PATH@" stands for the
    // desktop file's path, "@URL@" for its URL and "@TARGET@" for a text
    // file's path.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("local");
    // Of the desktop file: a program's desktop file outside the installed
    // folders is trusted only with it.
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    // The Exec line has no field codes, so a start of fakeapp is recorded with an empty argument
    // list.
    const QByteArray app = "[Desktop Entry]\nType=Application\nName=Fake\nExec=fakeapp\n";
    const QString noType = QStringLiteral("The desktop entry file @PATH@ has no Type=... entry.");

    // An empty file name makes the test keep its https URL; no file is written.
    QTest::newRow("remote") << QString() << QByteArray() << false << false << false << QString() << QString() << QStringList();
    // A file the caller says came from elsewhere is not run, even when it
    // lies on the disk.
    QTest::newRow("not local") << "app.desktop" << app << false << true << false << QString() << QString() << QStringList();
    // The contents would start fakeapp either as a shell script or as a desktop file. Only
    // texteditor receiving the path shows that a .directory file is opened as text, and here the
    // call answers true.
    QTest::newRow(".directory") << ".directory" << QByteArray("#!/bin/sh\nfakeapp\n[Desktop Entry]\nType=Application\nExec=fakeapp\n") << true << false << true
                                << QString() << "texteditor" << QStringList{QStringLiteral("@PATH@")};
    QTest::newRow("no Type") << "notype.desktop" << QByteArray("[Desktop Entry]\nName=Nothing\nExec=fakeapp\n") << true << false << false << noType << QString()
                             << QStringList();
    QTest::newRow("unknown type") << "odd.desktop" << QByteArray("[Desktop Entry]\nType=Gadget\nExec=fakeapp\n") << true << false << false
                                  << "The desktop entry of type\nGadget\nis unknown." << QString() << QStringList();
    // Type=Service alone does not make a file runnable. Compare the row "Service with Exec", where
    // the added Exec line is what gets it started.
    QTest::newRow("Service without Exec") << "service.desktop" << QByteArray("[Desktop Entry]\nType=Service\nName=S\n") << true << false << false
                                          << "The desktop entry of type\nService\nis unknown." << QString() << QStringList();
    // This message names the file by its URL, while those for a missing Type or Dev entry use the
    // path, hence the two placeholders.
    QTest::newRow("Link without URL") << "link.desktop" << QByteArray("[Desktop Entry]\nType=Link\nName=L\n") << true << false << false
                                      << "The desktop entry file\n@URL@\nis of type Link but has no URL=... entry." << QString() << QStringList();
    // The runner opens the target by itself; the call answers false.
    QTest::newRow("Link") << "link.desktop" << QByteArray("[Desktop Entry]\nType=Link\nName=L\nURL=@TARGET@\n") << true << false << false << QString()
                          << "texteditor" << QStringList{QStringLiteral("@TARGET@")};
    // texteditor is the default for text files, so viewer can only have come from the
    // X-Oprel-LastOpenedWith entry.
    QTest::newRow("Link, last opened with") << "link.desktop"
                                            << QByteArray("[Desktop Entry]\nType=Link\nName=L\nURL=@TARGET@\nX-Oprel-LastOpenedWith=viewer\n") << true
                                            << false << false << QString() << "viewer" << QStringList{QStringLiteral("@TARGET@")};
    QTest::newRow("Application") << "app.desktop" << app << true << true << true << QString() << "fakeapp" << QStringList();
    // The launcher's own check stays: declining its warning runs nothing.
    QTest::newRow("untrusted Application") << "app.desktop" << app << true << false << false << "This will start the program:" << QString() << QStringList();
    // The extra argument shows that the Exec line is passed on whole, not just its program name.
    QTest::newRow("Service with Exec") << "service.desktop" << QByteArray("[Desktop Entry]\nType=Service\nName=S\nExec=fakeapp --service\n") << true
                                       << true << true << QString() << "fakeapp" << QStringList{QStringLiteral("--service")};
    // Nothing can mount the device, so nothing opens, and nothing is said.
    QTest::newRow("device") << "disk.desktop" << QByteArray("[Desktop Entry]\nType=FSDevice\nDev=/dev/vesktest0\n") << true << false << false << QString()
                            << QString() << QStringList();
    QTest::newRow("device without Dev") << "disk.desktop" << QByteArray("[Desktop Entry]\nType=FSDevice\n") << true << false << false
                                        << "The desktop entry file\n@PATH@\nis of type FSDevice but has no Dev=... entry." << QString() << QStringList();

    // Bad files end in the no-Type message, whatever they hold.
    QTest::newRow("missing file") << "missing.desktop" << QByteArray() << true << false << false << noType << QString() << QStringList();
    QTest::newRow("folder") << "folder.desktop" << QByteArray() << true << false << false << noType << QString() << QStringList();
    // Unlike the missing file, this one is written, with no bytes in it: the test goes by the file
    // name, not by empty contents, when it decides what to create.
    QTest::newRow("empty file") << "empty.desktop" << QByteArray("") << true << false << false << noType << QString() << QStringList();
    // The literal is split after \x7f because E is a hex digit and would be read as part of the
    // escape. The explicit length carries the data past its zero bytes, where a plain C string
    // would end.
    QTest::newRow("binary") << "binary.desktop" << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0[Desktop\0Entry]\nType\0=Application\n\xff\xfe", 38) << true << false
                            << false << noType << QString() << QStringList();
    // Without the closing bracket the first line is no group header, so the Type entry below it
    // belongs to no [Desktop Entry] group and is not found.
    QTest::newRow("broken group") << "broken.desktop" << QByteArray("[Desktop Entry\nType=Application\nExec=fakeapp\n") << true << false << false << noType
                                  << QString() << QStringList();
    // A name holding markup shows as typed.
    QTest::newRow("markup in the name") << "<b>bold</b>.desktop" << QByteArray("[Desktop Entry]\nName=x\n") << true << false << false << noType << QString()
                                        << QStringList();
}

void tst_ZDesktopFileActions::runWithStartup()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(bool, local);
    QFETCH(bool, executable);
    QFETCH(bool, result);
    QFETCH(QString, message);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    // Written for every row, though only the Link rows point to it through @TARGET@.
    const QString target = writeFile(QStringLiteral("notes.txt"), "some notes\n");
    QUrl url(QStringLiteral("https://example.invalid/app.desktop"));
    QString path;
    if (!fileName.isEmpty()) {
        path = m_files.filePath(fileName);
        url = QUrl::fromLocalFile(path);
        if (fileName == QLatin1String("folder.desktop")) {
            QVERIFY(QDir().mkpath(path));
        } else if (fileName != QLatin1String("missing.desktop")) {
            // Only @TARGET@ is filled in here, in the file system's encoding as the file holds
            // bytes. @PATH@ and @URL@ appear just in expected values and go through expand().
            writeFile(fileName, QByteArray(contents).replace("@TARGET@", QFile::encodeName(target)), executable);
        }
    }
    // Captures path and url by reference, so it must be called after they have been set for the
    // row. Taking the text by value leaves the fetched column untouched.
    auto expand = [&](QString text) {
        return text.replace(QLatin1String("@PATH@"), path).replace(QLatin1String("@URL@"), url.toString()).replace(QLatin1String("@TARGET@"), target);
    };

    // A program not trusted is declined; every other box is acknowledged.
    const bool untrustedWarning = message == QLatin1String("This will start the program:");
    // Has to exist before the call, since a box may open and need its answer while
    // runWithStartup() is still running.
    MessageRecorder messages(untrustedWarning ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
    // Whether the file is local is told by the caller and is not derived from the URL: the row
    // "not local" passes a file URL with false, and nothing may run.
    QCOMPARE(ZDesktopFileActions::runWithStartup(url, local, QByteArray()), result);
    if (message.isEmpty()) {
        // Joining the texts makes a failure print what the unexpected boxes said, which a bare
        // count would not.
        QCOMPARE(messages.texts().join(QLatin1String(" | ")), QString());
    } else {
        QCOMPARE(messages.shown(), 1);
        // The launcher's warning is its own; the messages of desktop files
        // show as plain text.
        QVERIFY2(untrustedWarning ? messages.texts().contains(message) : messages.showedPlain(expand(message)),
                 qPrintable(messages.texts().join(QLatin1String(" | "))));
    }

    if (!program.isEmpty()) {
        QStringList expected;
        for (const QString &argument : qAsConst(arguments)) {
            expected << expand(argument);
        }
        // The started program writes its record in its own time, so it is polled for. With no
        // arguments expected, the empty list still differs from the "<not run>" answer, and the
        // check waits for a real start.
        QTRY_COMPARE_WITH_TIMEOUT(recorded(program), expected, LaunchTimeout);
    }
    // Whatever was not asked for did not run; all outcomes without a
    // program are reached before the call returns.
    for (const QString &other : m_programs) {
        // With an empty program name no entry is skipped, so all the fake programs must have
        // stayed unstarted.
        if (other != program) {
            QCOMPARE(recorded(other), m_notRun);
        }
    }
}

// An empty behaviour leaves the setting unwritten, so the user is asked. An empty button stands
// for a row in which no box may show.
void tst_ZDesktopFileActions::linkToScript_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected"); // "ran", "opened" or "nothing"

    QTest::newRow("ask, execute") << QString() << "&Execute"
                                  << "ran";
    QTest::newRow("ask, open") << QString() << "&Open"
                               << "opened";
    QTest::newRow("ask, cancel") << QString() << "Cancel"
                                 << "nothing";
    QTest::newRow("setting execute") << "execute" << QString() << "ran";
    QTest::newRow("setting open") << "open" << QString() << "opened";
}

void tst_ZDesktopFileActions::linkToScript()
{
    QFETCH(QString, behaviour);
    QFETCH(QString, button);
    QFETCH(QString, expected);

    // init() has just removed the entry, so a row without a behaviour needs nothing here. The sync
    // brings the value to disk before the link is run.
    if (!behaviour.isEmpty()) {
        ZConfigGroup group = executableSettings();
        group.writeEntry("behaviourOnLaunch", behaviour);
        group.sync();
    }
    const QString ran = m_files.filePath(QStringLiteral("ran"));
    // The script needs its execute bit for the choice between running and opening to arise. Its
    // only effect is the marker file, quoted in the shell line in case the path holds spaces.
    const QString script = writeFile(QStringLiteral("run.sh"), "#!/bin/sh\necho ran > '" + QFile::encodeName(ran) + "'\n", true);
    const QString link = writeFile(QStringLiteral("script.desktop"), "[Desktop Entry]\nType=Link\nName=Script\nURL=" + QFile::encodeName(script) + "\n");

    // Taken inside the dialog handler, at the moment before a button is pressed, so a script
    // started ahead of the answer is noticed even if the final state looks right.
    bool ranBeforeAnswer = false;
    // Turns null by itself when the dialog is deleted, which the cancel case uses to see that the
    // prompt is gone.
    QPointer<QDialog> prompt;
    DialogDriver driver([&](QDialog *dialog) {
        prompt = dialog;
        ranBeforeAnswer = QFile::exists(ran);
        // Cancel is found as a standard button, the others by their text, ampersand included.
        QPushButton *b = button == QLatin1String("Cancel") ? DialogDriver::button(dialog, QDialogButtonBox::Cancel) : DialogDriver::buttonWithText(dialog, button);
        // Returns from the handler only, not from the test, but a missing button still marks the
        // test as failed and is never clicked.
        QVERIFY2(b, qPrintable(button));
        b->click();
    });
    // False is the normal answer for a link, also when its target is then run or opened; the
    // outcome has to be read from the marker and the records.
    QVERIFY(!ZDesktopFileActions::run(QUrl::fromLocalFile(link), true));

    if (expected == QLatin1String("ran")) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ran), LaunchTimeout);
        QCOMPARE(recorded(QStringLiteral("texteditor")), m_notRun);
    } else if (expected == QLatin1String("opened")) {
        QTRY_COMPARE_WITH_TIMEOUT(recorded(QStringLiteral("texteditor")), QStringList{script}, LaunchTimeout);
        QVERIFY(!QFile::exists(ran));
    } else {
        // There is no trace to wait for when nothing happens. The prompt is therefore awaited
        // first, then its deletion, and then a second link is opened as a signal that the
        // cancelled one had its chance to act.
        QTRY_COMPARE(driver.shown(), 1);
        QTRY_VERIFY(!prompt);
        // A link opened after the cancelled one is done only after the
        // cancelled runner has ended.
        const QString notes = writeFile(QStringLiteral("notes.txt"), "notes\n");
        const QString textLink = writeFile(QStringLiteral("text.desktop"), "[Desktop Entry]\nType=Link\nName=Notes\nURL=" + QFile::encodeName(notes) + "\n");
        QVERIFY(!ZDesktopFileActions::run(QUrl::fromLocalFile(textLink), true));
        QTRY_COMPARE_WITH_TIMEOUT(recorded(QStringLiteral("texteditor")), QStringList{notes}, LaunchTimeout);
        QVERIFY(!QFile::exists(ran));
    }
    // The text link of the cancel case must add no box of its own, so the count stays at one there
    // too.
    QCOMPARE(driver.shown(), button.isEmpty() ? 0 : 1);
    QVERIFY(!ranBeforeAnswer);
}

void tst_ZDesktopFileActions::userDefinedServices_data()
{
    QTest::addColumn<bool>("localFiles");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("local") << true << QStringList{QStringLiteral("localOnly"), QStringLiteral("oneUrl"), QStringLiteral("manyUrls"), QStringLiteral("manyFiles")};
    // Only actions that take URLs themselves suit remote items.
    QTest::newRow("remote") << false << QStringList{QStringLiteral("oneUrl"), QStringLiteral("manyUrls")};
}

// The three overloads, by path, by open file and by service, have to agree on the same file.
void tst_ZDesktopFileActions::userDefinedServices()
{
    QFETCH(bool, localFiles);
    QFETCH(QStringList, expected);

    const QString path = writeFile(QStringLiteral("tools.desktop"), s_actionsFile);
    // Remote URLs are passed even with localFiles true, and the full list is still expected: the
    // flag decides, not the scheme of the URLs.
    const QList<QUrl> urls{QUrl(QStringLiteral("sftp://host/a.txt"))};

    const QList<ZServiceAction> byPath = ZDesktopFileActions::userDefinedServices(path, localFiles);
    QCOMPARE(names(byPath), expected);
    // The comparison above has already failed and returned if the list were empty, so first() is
    // valid here.
    QCOMPARE(byPath.first().text(), localFiles ? QStringLiteral("Local only") : QStringLiteral("One URL"));
    const ZDesktopFile file(path);
    // The path given names another file than the open one; getting the same names shows that the
    // actions are read from the open file.
    QCOMPARE(names(ZDesktopFileActions::userDefinedServices(QStringLiteral("/elsewhere.desktop"), file, localFiles, urls)), expected);
    const ZService service(path);
    QCOMPARE(names(ZDesktopFileActions::userDefinedServices(service, localFiles, urls)), expected);

    // No service, no actions.
    QVERIFY(ZDesktopFileActions::userDefinedServices(m_files.filePath(QStringLiteral("missing.desktop")), localFiles).isEmpty());
    // The zero byte at the start would make a plain C string empty, so the length is given.
    const QString binary = writeFile(QStringLiteral("binary.desktop"), QByteArray("\0\x01\xff[Desktop Entry]\0Actions=a\n", 26));
    QVERIFY(ZDesktopFileActions::userDefinedServices(binary, localFiles).isEmpty());
}

// A valid entry needs at least four parts. "a  b c" is cut into "a", "", "b" and "c", which makes
// four and gives no warning, although it holds three words.
void tst_ZDesktopFileActions::actionMenuWarning_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("warns");

    QTest::newRow("three words") << QByteArray("org.example.app /menu org.example.Menu") << true;
    QTest::newRow("one word") << QByteArray("app") << true;
    QTest::newRow("four words") << QByteArray("org.example.app /menu org.example.Menu actions") << false;
    QTest::newRow("five words") << QByteArray("a b c d e") << false;
    // Parts are cut at single spaces, empty ones kept.
    QTest::newRow("three words, two spaces") << QByteArray("a  b c") << false;
    // An empty value means the key is left out of the file altogether, not written without a
    // value.
    QTest::newRow("absent") << QByteArray() << false;
}

void tst_ZDesktopFileActions::actionMenuWarning()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, warns);

    QByteArray contents = s_actionsFile;
    if (!value.isEmpty()) {
        // "Name=Tools" followed by a line end occurs once, in the main group, so the entry lands
        // there and not in one of the action groups.
        contents.replace("Name=Tools\n", "Name=Tools\nX-Oprel-GetActionMenu=" + value + "\n");
    }
    const QString path = writeFile(QStringLiteral("menu.desktop"), contents);

    // Created just before the call, so that warnings from the set-up are not counted.
    WarningRecorder recorder;
    // A remote list cannot be asked for: every action is offered either way.
    QCOMPARE(ZDesktopFileActions::userDefinedServices(path, true).size(), 4);
    if (warns) {
        // Compares the whole list: the warning must come exactly once and name the file.
        QCOMPARE(recorder.warnings,
                 QStringList{QLatin1String("The desktop file \"") + path + QLatin1String("\" has an invalid X-Oprel-GetActionMenu entry. Syntax is: app object interface function")});
    } else {
        QCOMPARE(recorder.warnings, QStringList());
    }
}

void tst_ZDesktopFileActions::deviceFile()
{
    const QByteArray contents = "[Desktop Entry]\nType=FSDevice\nName=Disk\nDev=/dev/vesktest0\nMountPoint=/mnt/vesktest\n";
    const QString path = writeFile(QStringLiteral("disk.desktop"), contents);
    const QUrl url = QUrl::fromLocalFile(path);
    // Taken before the first call, to show at the end that the desktop file was not rewritten.
    const QDateTime modified = QFileInfo(path).lastModified();

    MessageRecorder messages;
    // The device is not mounted, so the list holds the mount action alone and no unmount.
    const QList<ZServiceAction> builtin = ZDesktopFileActions::builtinServices(url);
    QCOMPARE(builtin.size(), 1);
    const ZServiceAction mount = builtin.first();
    QCOMPARE(mount.name(), QStringLiteral("mount"));
    QCOMPARE(mount.text(), QStringLiteral("Mount"));
    // The number in data() marks which built-in action this is. It is compared as a literal as
    // well as through the enum, so a changed value fails here even if both sides of the library
    // agree.
    QCOMPARE(mount.data().toInt(), 0x0E1B05B0);
    QCOMPARE(int(ZDesktopFileActions::MountServiceTag), 0x0E1B05B0);
    QCOMPARE(int(ZDesktopFileActions::UnmountServiceTag), 0x0E1B05B1);
    // A built-in action has no command line and no service behind it, so executeService() cannot
    // treat it like an action read from a file.
    QVERIFY(mount.icon().isEmpty());
    QVERIFY(mount.exec().isEmpty());
    QVERIFY(!mount.noDisplay());
    QVERIFY(!mount.service());

    QVERIFY(!ZDesktopFileActions::run(url, true));
    ZDesktopFileActions::executeService({url}, mount);
    // builtinServices() does not offer unmount for a device that is not mounted, so the action is
    // built by hand and gets its tag through setData().
    ZServiceAction unmount(QStringLiteral("unmount"), QStringLiteral("Unmount"), QString(), QString());
    unmount.setData(int(ZDesktopFileActions::UnmountServiceTag));
    ZDesktopFileActions::executeService({url}, unmount);
    // Without a URL the built-in services have nothing to look at.
    ZDesktopFileActions::executeService({}, mount);
    ZDesktopFileActions::executeService({}, unmount);
    // Lets anything queued by the calls above happen before the absence of boxes is checked.
    QCoreApplication::processEvents();

    // Nothing mounted, said, started or written.
    QCOMPARE(messages.shown(), 0);
    QCOMPARE(ZDesktopFileActions::builtinServices(url).size(), 1);
    QCOMPARE(ZDesktopFileActions::builtinServices(url).first().name(), QStringLiteral("mount"));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), contents);
    // Equal contents alone would not reveal a file written back with the same bytes; the time
    // would.
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    for (const QString &program : m_programs) {
        QCOMPARE(recorded(program), m_notRun);
    }
}

void tst_ZDesktopFileActions::deviceFileWithoutDevice()
{
    // The slash in the closing tag is a path separator, so this is a file "i>.desktop" in a folder
    // "<i>disk<". The markup still appears whole in the path that the message shows.
    const QString path = writeFile(QStringLiteral("<i>disk</i>.desktop"), "[Desktop Entry]\nType=FSDevice\nName=Disk\n");
    const QUrl url = QUrl::fromLocalFile(path);
    const QString message = QStringLiteral("The desktop entry file\n%1\nis of type FSDevice but has no Dev=... entry.").arg(path);

    MessageRecorder messages;
    // Asking for the services is enough to bring up the message, and the list comes back empty.
    QVERIFY(ZDesktopFileActions::builtinServices(url).isEmpty());
    QCOMPARE(messages.shown(), 1);
    QVERIFY(messages.showedPlain(message));

    // No mount action is offered for such a file, so one is made by hand to reach the same check
    // through executeService().
    ZServiceAction mount(QStringLiteral("mount"), QStringLiteral("Mount"), QString(), QString());
    mount.setData(int(ZDesktopFileActions::MountServiceTag));
    ZDesktopFileActions::executeService({url}, mount);
    QCOMPARE(messages.shown(), 2);
    // showedPlain() would find the text of the first box again, so the latest text is compared
    // directly.
    QCOMPARE(messages.texts().last(), message);
}

void tst_ZDesktopFileActions::builtinServicesOfOtherFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents");

    QTest::newRow("remote") << QString() << QByteArray();
    QTest::newRow("application") << "app.desktop" << QByteArray("[Desktop Entry]\nType=Application\nExec=fakeapp\n");
    QTest::newRow("link") << "link.desktop" << QByteArray("[Desktop Entry]\nType=Link\nURL=/tmp\n");
    QTest::newRow("no Type") << "notype.desktop" << QByteArray("[Desktop Entry]\nDev=/dev/vesktest0\n");
    // Relies on no test ever writing a file of this name into the shared folder.
    QTest::newRow("missing") << "missing.desktop" << QByteArray();
    QTest::newRow("binary") << "binary.desktop" << QByteArray("\0\0\xff\xfe[Desktop Entry]\nType=FSDevice\0\n", 34);
}

void tst_ZDesktopFileActions::builtinServicesOfOtherFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);

    QUrl url(QStringLiteral("sftp://host/disk.desktop"));
    if (!fileName.isEmpty()) {
        url = QUrl::fromLocalFile(m_files.filePath(fileName));
        // Files with empty contents are not created, which is what makes the "missing" row miss
        // its file.
        if (!contents.isEmpty()) {
            writeFile(fileName, contents);
        }
    }
    MessageRecorder messages;
    // Files of other types and unreadable ones give an empty list silently; the box about a
    // missing Dev entry is for FSDevice files only.
    QVERIFY(ZDesktopFileActions::builtinServices(url).isEmpty());
    QCOMPARE(messages.shown(), 0);
}

void tst_ZDesktopFileActions::executeService_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("fromOpenFile");

    QTest::newRow("installed file") << true << false;
    QTest::newRow("installed file, already open") << true << true;
    QTest::newRow("untrusted file") << false << false;
    // A service made from an open file still knows where the file lies,
    // so the launcher's check sees it.
    QTest::newRow("untrusted file, already open") << false << true;
}

void tst_ZDesktopFileActions::executeService()
{
    QFETCH(bool, trusted);
    QFETCH(bool, fromOpenFile);

    // Installed service menus are trusted; a file of the user's without
    // its execute bit is not.
    const QString folder = trusted ? m_fixture->root() + QLatin1String("/data/vesk5/servicemenus") : m_files.filePath(QStringLiteral("menus"));
    const QString path = folder + QLatin1String("/tools.desktop");
    QVERIFY(VeskTest::writeFile(path, s_actionsFile));
    // Clears the execute bit in both folders, so the folder is the only difference between the
    // trusted and the untrusted rows.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The space in the name shows that a file reaches the program as one argument and is not
    // split.
    const QString first = writeFile(QStringLiteral("a b.txt"), "a\n");
    const QString second = writeFile(QStringLiteral("c.txt"), "c\n");
    const QList<QUrl> urls{QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)};

    QList<ZServiceAction> actions;
    // Declared outside the branch so that the open file is still there when the action is
    // executed.
    std::unique_ptr<ZDesktopFile> file;
    if (fromOpenFile) {
        file.reset(new ZDesktopFile(path));
        // The empty path leaves the open file as the only source from which the location can be
        // known.
        actions = ZDesktopFileActions::userDefinedServices(QString(), *file, true, urls);
    } else {
        actions = ZDesktopFileActions::userDefinedServices(path, true);
    }
    // value() gives a default action if the list is too short, so this fails cleanly and returns
    // before at(2) below is reached.
    QCOMPARE(names(actions).value(2), QStringLiteral("manyUrls"));

    MessageRecorder messages;
    ZDesktopFileActions::executeService(urls, actions.at(2));
    if (trusted) {
        // Both files go to a single start of the program, and although the action uses %U, local
        // files arrive as plain paths.
        QTRY_COMPARE_WITH_TIMEOUT(recorded(QStringLiteral("actprog")), (QStringList{first, second}), LaunchTimeout);
        QCOMPARE(messages.shown(), 0);
    } else {
        // The refusal may come after executeService() has returned, so the text is polled for.
        // Only then does the check that actprog did not run mean anything.
        QTRY_VERIFY2_WITH_TIMEOUT(messages.texts().contains(QStringLiteral("You are not authorized to execute this file.")), qPrintable(messages.texts().join(QLatin1String(" | "))), LaunchTimeout);
        QCOMPARE(messages.shown(), 1);
        QCOMPARE(recorded(QStringLiteral("actprog")), m_notRun);
    }
}

// A full QApplication is named because the tests show and press widgets.
VESK_TEST_MAIN_IMPL(tst_ZDesktopFileActions, QApplication)
#include "tst_zdesktopfileactions.moc"
