/*
 * Drives the open-with dialog the way a user would, by typing, ticking boxes and clicking buttons,
 * and checks what it leaves behind. Before every test function and data row, init builds a new
 * fixture with a few applications and programs and clears the stored history and terminal setting.
 * The small helpers find the dialog's inner widgets, so the tests depend on its widget types and
 * label texts. Results are then read from the dialog's result, text and service, and also from the
 * desktop files, MIME lists and state config on disk. Tests that expect or rule out message boxes
 * create a MessageCatcher first, because it has to be in place when OK is clicked.
 */
#include "applicationfixture.h"
#include "dialogdriver.h"
#include "zapplicationview_p.h"
#include "zopenwithdialog.h"
#include "zurlrequester.h"

#include <zapplicationtrader.h>
#include <zcollapsiblegroupbox.h>
#include <zcombobox.h>
#include <zconfig.h>
#include <zconfiggroup.h>
#include <zdesktopfile.h>
#include <zlineedit.h>
#include <zsharedconfig.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <memory>

namespace
{
// The requester holds a combo box in the normal case, but only a plain line edit when shell access
// is restricted, as noShellAccess checks. Going through this helper lets both forms be tested
// alike.
ZLineEdit *lineEdit(ZOpenWithDialog &dialog)
{
    const ZUrlRequester *requester = dialog.findChild<ZUrlRequester *>();
    return requester->comboBox() ? requester->comboBox()->zLineEdit() : requester->lineEdit();
}

ZApplicationView *view(ZOpenWithDialog &dialog)
{
    return dialog.findChild<ZApplicationView *>();
}

// The start of the text has to include the ampersand of the keyboard shortcut, as in "&Remember".
// Null means no such box exists, which titlesAndLabels uses as a valid outcome; other callers use
// the result directly.
QCheckBox *checkBox(ZOpenWithDialog &dialog, const QString &startOfText)
{
    const auto boxes = dialog.findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes) {
        if (box->text().startsWith(startOfText)) {
            return box;
        }
    }
    return nullptr;
}

QPushButton *button(ZOpenWithDialog &dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.findChild<QDialogButtonBox *>()->button(which);
}

// Joins the text of every label below the dialog, one per line. Since titlesAndLabels compares the
// result exactly, a second label in the open-with dialog would add a line feed and fail that test,
// even if it were empty.
QString labelText(QDialog *dialog)
{
    QStringList texts;
    const auto labels = dialog->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        texts << label->text();
    }
    return texts.join(QLatin1Char('\n'));
}

ZConfigGroup historyGroup()
{
    ZSharedConfig::Ptr state = ZSharedConfig::openStateConfig();
    // The state config is a shared object, so it is read again here to see what a dialog has
    // stored instead of values loaded earlier.
    state->reparseConfiguration();
    return ZConfigGroup(state, QStringLiteral("Open-with settings"));
}

void setTerminalApplication(const QString &program)
{
    ZConfigGroup general(ZSharedConfig::openConfig(), QStringLiteral("General"));
    // An empty program removes the key rather than storing an empty value, which puts the dialog
    // back on its default terminal. The rows of storeChoice without a terminal program then expect
    // "tervo".
    if (program.isEmpty()) {
        general.deleteEntry("TerminalApplication");
    } else {
        general.writeEntry("TerminalApplication", program);
    }
    general.sync();
}

QStringList userDesktopFiles()
{
    // Sorted by name so that comparisons with a fixed list are stable. A folder that does not
    // exist gives an empty list, so "nothing written" needs no special case.
    return QDir(ApplicationFixture::userApplications()).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
}
}

// Answers the message boxes the open-with dialog shows, keeping their texts.
class MessageCatcher : public DialogDriver
{
public:
    // The action receives dialogs while the test is blocked inside a click on OK, since a modal
    // message box does not return until it is closed. Closing each box is what lets the test go
    // on.
    MessageCatcher()
    {
        setAction([this](QDialog *dialog) {
            // The dialog under test is a QDialog too and has to stay open. It is told apart by its
            // object name, which titlesAndLabels pins down.
            if (dialog->objectName() == QLatin1String("openwith")) {
                return;
            }
            texts << labelText(dialog);
            dialog->close();
        });
    }
    // One entry per message box, in the order they appeared. An empty list therefore proves that
    // no message was shown.
    QStringList texts;
};

// Qt Test calls a _data function before init, and calls init and cleanup around each row. Data
// rows can therefore not use the fixture, and one row does not see the files of another.
class tst_ZOpenWithDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The new fixture is constructed before reset would delete an old one. Because cleanup has
        // already emptied the pointer, two fixtures never exist at the same time.
        m_fixture.reset(new ApplicationFixture);
        ApplicationFixture &f = *m_fixture;
        // The names myprog and myprog-2 are both taken on purpose for the expected results: the
        // next desktop file written for a myprog command has to be myprog-3.desktop. Changing this
        // set changes the expected paths in many rows.
        f.addApplication("myprog", "myprog", "myprog %F", "Categories=Utility;\nMimeType=text/plain;\n");
        f.addApplication("myprog-2", "Myprog Two", "myprog --y %U", "Categories=Utility;\n");
        f.addApplication("editor", "Text Editor", "editor %f", "Categories=Utility;\nMimeType=text/plain;\n");
        f.addApplication("contool", "Console Tool", "contool", "Categories=System;\nTerminal=true\nTerminalOptions=--noclose\n");
        // These programs can be found when a command is checked. No application is added here for
        // browser and veyra-storvo, so a typed "browser" needs a new desktop file, and storeButton
        // can add the store's application itself.
        for (const char *program : {"myprog", "browser", "editor", "contool", "veyra-storvo"}) {
            f.addProgram(QString::fromLatin1(program));
        }
        // History and completion mode live in this group and would otherwise carry over to the
        // next function. The sync matters because historyGroup reads the config again.
        ZSharedConfig::Ptr state = ZSharedConfig::openStateConfig();
        ZConfigGroup(state, QStringLiteral("Open-with settings")).deleteGroup();
        state->sync();
        setTerminalApplication(QString());
    }
    void cleanup()
    {
        m_fixture.reset();
    }
    void cleanupTestCase()
    {
        QVERIFY(finishLineEditFades());
    }

    void titlesAndLabels_data()
    {
        // Picks the constructor call in the switch of titlesAndLabels. Each row number has to
        // match its case there; 6 falls to the default branch.
        QTest::addColumn<int>("constructor");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("remember");
        const QUrl odd = QUrl::fromLocalFile(QStringLiteral("/tmp/a<b>.txt"));
        // The file name contains markup characters. The label is rich text, so a<b>.txt has to
        // appear there as a&lt;b&gt;.txt, or the <b> would be taken as a tag.
        QTest::newRow("one url") << 0 << "Open With"
                                 << "<qt>Select the program that should be used to open <b>a&lt;b&gt;.txt</b>. If the program is not listed, enter the name or "
                                    "click the browse button.</qt>"
                                 << "&Remember application association for all files of type\n\"plain text document\" (text/plain)";
        // An empty last column means that the dialog has no "Remember" box at all, which holds for
        // several files and for no type.
        QTest::newRow("two urls") << 1 << "Open With" << "Choose the name of the program with which to open the selected files." << QString();
        QTest::newRow("one url, no text") << 2 << "Choose Application" << "<qt>Select the program you want to use to open the file<br/>a&lt;b&gt;.txt</qt>"
                                          << "&Remember application association for all files of type\n\"plain text document\" (text/plain)";
        QTest::newRow("three urls") << 3 << "Choose Application" << "<qt>Select the program you want to use to open the 3 files.</qt>" << QString();
        // A type without a known description is shown by its name alone, while text/plain gets its
        // description with the name in brackets.
        QTest::newRow("given text and type") << 4 << "Choose Application" << "Pick one" << "&Remember application association for all files of type\n\"x-vesk/none\"";
        // The same type is escaped in the rich text label but stays as x-<i>/y in the window title
        // and in the check box, which show plain text.
        QTest::newRow("type from a server") << 5 << "Choose Application for x-<i>/y"
                                            << "<qt>Select the program for the file type: <b>x-&lt;i&gt;/y</b>. If the program is not listed, enter the name "
                                               "or click the browse button.</qt>"
                                            << "&Remember application association for all files of type\n\"x-<i>/y\"";
        QTest::newRow("nothing") << 6 << "Choose Application"
                                 << "<qt>Select a program. If the program is not listed, enter the name or click the browse button.</qt>" << QString();
    }
    void titlesAndLabels()
    {
        QFETCH(int, constructor);
        QFETCH(QString, title);
        QFETCH(QString, label);
        QFETCH(QString, remember);
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a<b>.txt"));
        const QList<QUrl> two{url, QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt"))};
        std::unique_ptr<ZOpenWithDialog> dialog;
        switch (constructor) {
        case 0: dialog.reset(new ZOpenWithDialog({url})); break;
        case 1: dialog.reset(new ZOpenWithDialog(two)); break;
        case 2: dialog.reset(new ZOpenWithDialog({url}, QString(), QStringLiteral("myprog"))); break;
        // The list holds the first file twice: a<b>.txt, c.txt, a<b>.txt. The label still says 3
        // files, so duplicates are counted.
        case 3: dialog.reset(new ZOpenWithDialog(two + QList<QUrl>{url}, QString(), QString(), QString())); break;
        case 4: dialog.reset(new ZOpenWithDialog({url}, QStringLiteral("x-vesk/none"), QStringLiteral("Pick one"), QString())); break;
        case 5: dialog.reset(new ZOpenWithDialog(QStringLiteral("x-<i>/y"), QStringLiteral("myprog"))); break;
        default: dialog.reset(new ZOpenWithDialog()); break;
        }
        QCOMPARE(dialog->objectName(), QStringLiteral("openwith"));
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(labelText(dialog.get()), label);
        QCheckBox *box = checkBox(*dialog, QStringLiteral("&Remember"));
        // A box that was not found is turned into an empty string, so one comparison covers both
        // the right text and the absence of the box.
        QCOMPARE(box ? box->text() : QString(), remember);
        QVERIFY(!box || !box->isChecked());
        // Only constructor calls 2 and 5 pass a command, and it has to show up in the line edit
        // unchanged.
        QCOMPARE(lineEdit(*dialog)->text(), (constructor == 2 || constructor == 5) ? QStringLiteral("myprog") : QString());
        QVERIFY(!dialog->service());
    }

    void storeChoice_data()
    {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("terminalProgram");
        QTest::addColumn<QStringList>("checks"); // "save", "remember", "terminal", "noclose"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("entryPath"); // of service(): "system/<file>" or "user/<file>"
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("terminalOptions"); // "-" for no terminal
        QTest::addColumn<QString>("writtenExec"); // Exec of the one new desktop file, empty when none

        // The typed %f differs from the installed "myprog %F" only in its place holder. That
        // counts as the same command, so the installed application is returned and nothing is
        // written even with saving on.
        QTest::newRow("same command as installed") << "text/plain" << "myprog %f" << QString() << QStringList{"save"} << "myprog %f"
                                                   << "system/myprog.desktop" << "myprog %F" << "-" << QString();
        // No installed application runs "myprog --x", so a new file is written. The names myprog
        // and myprog-2 are in use, which leads to myprog-3.desktop, and its Exec is the typed
        // command without an added place holder.
        QTest::newRow("new command, stored") << "text/plain" << "myprog --x" << QString() << QStringList{"save"} << "myprog --x"
                                             << "user/myprog-3.desktop" << "myprog --x" << "-" << "myprog --x";
        // Without saving, the service still points to myprog-2.desktop, whose own Exec is "myprog
        // --y %U", but carries the typed command with %U. The change exists only in the returned
        // service; no file is written.
        QTest::newRow("new command, not stored") << "text/plain" << "myprog --x" << QString() << QStringList() << "myprog --x"
                                                 << "system/myprog-2.desktop" << "myprog --x %U" << "-" << QString();
        // Remembering needs a desktop file to refer to, so one is written although saving is off.
        // The typed command has no place holder and gets %u here.
        QTest::newRow("scheme handler") << "x-scheme-handler/vesktest" << "browser" << QString() << QStringList{"remember"} << "browser"
                                        << "user/browser.desktop" << "browser %u" << "-" << "browser %u";
        // text() returns the command wrapped in the terminal call, while the service keeps the
        // bare command and holds the terminal as a flag with options.
        QTest::newRow("tervo, no close") << "text/plain" << "myprog --x" << QString() << QStringList{"terminal", "noclose"}
                                         << "tervo --noclose -e myprog --x" << "system/myprog-2.desktop" << "myprog --x %U" << "--noclose" << QString();
        QTest::newRow("tervo, stored") << "text/plain" << "myprog --x" << QString() << QStringList{"save", "terminal", "noclose"}
                                       << "tervo --noclose -e myprog --x" << "user/myprog-3.desktop" << "myprog --x" << "--noclose" << "myprog --x";
        // The empty options column means a terminal without options, unlike "-", which means no
        // terminal. With another terminal program the no-close box is not offered, so there is
        // nothing to add.
        QTest::newRow("other terminal") << "text/plain" << "myprog --x" << "otherterm" << QStringList{"terminal"} << "otherterm -e myprog --x"
                                        << "system/myprog-2.desktop" << "myprog --x %U" << "" << QString();
        // Three typed characters are enough to highlight myprog in the view. On OK the highlighted
        // application wins over the text, so "myp" is not looked up as a program.
        QTest::newRow("highlighted") << "text/plain" << "myp" << QString() << QStringList{"save"} << "myp" << "system/myprog.desktop" << "myprog %F" << "-"
                                     << QString();
        // The highlighted application does not run in a terminal, but the user ticked that box.
        // The choice cannot be stored in the installed entry, so a copy named myprog-3.desktop is
        // written with the same Exec and the terminal flag set.
        QTest::newRow("highlighted, other terminal flag") << "text/plain" << "myp" << QString() << QStringList{"remember", "terminal"}
                                                          << "tervo -e myp" << "user/myprog-3.desktop" << "myprog %F" << "" << "myprog %F";
    }
    void storeChoice()
    {
        QFETCH(QString, mimeType);
        QFETCH(QString, typed);
        QFETCH(QString, terminalProgram);
        QFETCH(QStringList, checks);
        QFETCH(QString, text);
        QFETCH(QString, entryPath);
        QFETCH(QString, exec);
        QFETCH(QString, terminalOptions);
        QFETCH(QString, writtenExec);
        // Set before the dialog is created, as both the visible boxes and the terminal prefix in
        // text() are expected to follow it.
        setTerminalApplication(terminalProgram);
        MessageCatcher messages;

        ZOpenWithDialog dialog(mimeType, QString());
        dialog.setSaveNewApplications(checks.contains(QLatin1String("save")));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(lineEdit(dialog), typed);
        // Both boxes sit in a group that starts collapsed. The lookup still works because it goes
        // through the object tree and not through what is visible.
        QCheckBox *terminal = checkBox(dialog, QStringLiteral("Run in &terminal"));
        QCheckBox *noClose = checkBox(dialog, QStringLiteral("&Do not close"));
        auto *group = dialog.findChild<ZCollapsibleGroupBox *>();
        QVERIFY(!terminal->isVisible());
        // A point close to the top left corner hits the header of the group rather than its
        // content, which opens it.
        QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(group->isExpanded());
        QVERIFY(terminal->isVisible());
        QCOMPARE(noClose->isVisible(), terminalProgram.isEmpty());
        QVERIFY(!noClose->isEnabled());
        // The terminal box has to be clicked first. The no-close box is disabled until then, and a
        // click on a disabled button has no effect.
        if (checks.contains(QLatin1String("terminal"))) {
            terminal->click();
            QVERIFY(noClose->isEnabled());
        }
        if (checks.contains(QLatin1String("noclose"))) {
            noClose->click();
        }
        if (checks.contains(QLatin1String("remember"))) {
            checkBox(dialog, QStringLiteral("&Remember"))->click();
        }
        QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);

        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.text(), text);
        const ZService::Ptr service = dialog.service();
        QVERIFY(service);
        // The cut keeps the slash: "user/myprog-3.desktop" without its first 4 characters is
        // "/myprog-3.desktop", and "system/myprog.desktop" without its first 6 is
        // "/myprog.desktop".
        const QString expectedPath = entryPath.startsWith(QLatin1String("user/"))
            ? ApplicationFixture::userApplications() + entryPath.mid(4)
            : m_fixture->systemApplications() + entryPath.mid(6);
        QCOMPARE(service->entryPath(), expectedPath);
        QCOMPARE(service->exec(), exec);
        QCOMPARE(service->terminal(), terminalOptions != QLatin1String("-"));
        if (service->terminal()) {
            QCOMPARE(service->terminalOptions(), terminalOptions);
        }

        const QStringList written = userDesktopFiles();
        if (writtenExec.isEmpty()) {
            QCOMPARE(written, QStringList());
        } else {
            // Exactly one file also shows that saving and remembering do not each write their own.
            QCOMPARE(written.count(), 1);
            ZDesktopFile file(ApplicationFixture::userApplications() + QLatin1Char('/') + written.first());
            const ZConfigGroup cg = file.desktopGroup();
            QCOMPARE(cg.readEntry("Type"), QStringLiteral("Application"));
            QCOMPARE(cg.readEntry("Exec"), writtenExec);
            // The default is false, so a file without the key fails here. The written application
            // has to be hidden from menus.
            QCOMPARE(cg.readEntry("NoDisplay", false), true);
            QCOMPARE(cg.readXdgListEntry("MimeType"), QStringList{mimeType});
            QCOMPARE(cg.readEntry("Terminal", false), checks.contains(QLatin1String("terminal")));
            QCOMPARE(cg.readEntry("TerminalOptions"), checks.contains(QLatin1String("noclose")) ? QStringLiteral("--noclose") : QString());
        }
        // A failed check returns before this point. The next init clears the setting as well, so
        // later functions are not affected.
        setTerminalApplication(QString());
    }

    void desktopFileName()
    {
        // The name of a written application says what it runs, without the
        // place holders.
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        dialog.setSaveNewApplications(true);
        // Leading and double blanks disappear from the name, and "-caption" goes together with the
        // %c it introduces. What remains is "myprog --x", while the file is still named after the
        // program alone.
        lineEdit(dialog)->setText(QStringLiteral("  myprog  --x %f -caption %c"));
        button(dialog, QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(userDesktopFiles(), QStringList{QStringLiteral("myprog-3.desktop")});
        ZDesktopFile file(ApplicationFixture::userApplications() + QStringLiteral("/myprog-3.desktop"));
        QCOMPARE(file.desktopGroup().readEntry("Name"), QStringLiteral("myprog --x"));
    }

    void rememberAssociation()
    {
        VeskTest::writeFile(ApplicationFixture::userConfig() + QStringLiteral("/mimeapps.list"),
                            "[Default Applications]\ntext/plain=editor.desktop;\n[Added Associations]\ntext/plain=editor.desktop;myprog.desktop;\n");
        // Makes sure the other application is preferred at first. Otherwise the last check on the
        // preferred service could pass without the dialog doing anything.
        QCOMPARE(ZApplicationTrader::preferredService(QStringLiteral("text/plain"))->storageId(), QStringLiteral("editor.desktop"));

        ZOpenWithDialog dialog({QUrl::fromLocalFile(m_fixture->root() + QStringLiteral("/notes.txt"))});
        dialog.show();
        QTest::keyClicks(lineEdit(dialog), QStringLiteral("myp"));
        checkBox(dialog, QStringLiteral("&Remember"))->click();
        QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.service()->storageId(), QStringLiteral("myprog.desktop"));

        const ZConfig mimeApps(ApplicationFixture::userConfig() + QStringLiteral("/mimeapps.list"), ZConfig::SimpleConfig);
        // The default is replaced: editor.desktop is gone from this list. In the added
        // associations the chosen application moves to the front instead, so "editor;myprog"
        // becomes "myprog;editor" without a duplicate.
        QCOMPARE(ZConfigGroup(&mimeApps, QStringLiteral("Default Applications")).readXdgListEntry("text/plain"), QStringList{"myprog.desktop"});
        QCOMPARE(ZConfigGroup(&mimeApps, QStringLiteral("Added Associations")).readXdgListEntry("text/plain"),
                 (QStringList{"myprog.desktop", "editor.desktop"}));
        const ZConfig fileTypes(ApplicationFixture::userConfig() + QStringLiteral("/filetypesrc"), ZConfig::SimpleConfig);
        // The default is true, so the check passes only if the dialog really wrote false for this
        // type.
        QCOMPARE(ZConfigGroup(&fileTypes, QStringLiteral("EmbedSettings")).readEntry("embed-text/plain", true), false);
        QCOMPARE(ZApplicationTrader::preferredService(QStringLiteral("text/plain"))->storageId(), QStringLiteral("myprog.desktop"));
        // An installed application was chosen with its own settings, so remembering it needs no
        // new desktop file.
        QCOMPARE(userDesktopFiles(), QStringList());
    }

    void garbageMimeApps()
    {
        // What another program left there: no group header, broken lines,
        // empty items, binary bytes. The choice still goes in front.
        VeskTest::writeFile(ApplicationFixture::userConfig() + QStringLiteral("/mimeapps.list"),
                            QByteArray("text/plain=stray\n[Added Associations\n=\x01\xff\n[Added Associations]\ntext/plain=;;editor.desktop;;myprog.desktop\\\n"
                                       "[Default Applications]\ntext/plain\n"));
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        QTest::keyClicks(lineEdit(dialog), QStringLiteral("myp"));
        checkBox(dialog, QStringLiteral("&Remember"))->click();
        button(dialog, QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const ZConfig mimeApps(ApplicationFixture::userConfig() + QStringLiteral("/mimeapps.list"), ZConfig::SimpleConfig);
        QCOMPARE(ZConfigGroup(&mimeApps, QStringLiteral("Default Applications")).readXdgListEntry("text/plain"), QStringList{"myprog.desktop"});
        // Only the first item is compared, which leaves open how the damaged rest of the list is
        // kept. On an empty list value(0) gives an empty string, so the test fails instead of
        // crashing.
        QCOMPARE(ZConfigGroup(&mimeApps, QStringLiteral("Added Associations")).readXdgListEntry("text/plain").value(0), QStringLiteral("myprog.desktop"));
        QCOMPARE(ZApplicationTrader::preferredService(QStringLiteral("text/plain"))->storageId(), QStringLiteral("myprog.desktop"));
    }

    void typedCommandBecomesPreferred()
    {
        ZOpenWithDialog dialog(QStringLiteral("x-scheme-handler/vesktest"), QString());
        QTest::keyClicks(lineEdit(dialog), QStringLiteral("browser"));
        checkBox(dialog, QStringLiteral("&Remember"))->click();
        button(dialog, QDialogButtonBox::Ok)->click();
        // Asks the trader directly after the click, so the desktop file just written has to be
        // known to the lookup by the time OK has been handled.
        const ZService::Ptr preferred = ZApplicationTrader::preferredService(QStringLiteral("x-scheme-handler/vesktest"));
        QVERIFY(preferred);
        QCOMPARE(preferred->entryPath(), ApplicationFixture::userApplications() + QStringLiteral("/browser.desktop"));
        QCOMPARE(preferred->exec(), QStringLiteral("browser %u"));
        QCOMPARE(dialog.service()->entryPath(), preferred->entryPath());
    }

    void unusableCommand_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("not installed") << "nosuchprog --a" << "nosuchprog was not found; please enter a valid path to an executable program.";
        // The message puts the whole typed text in quotes, so text that begins with a quote shows
        // two of them at the start.
        QTest::newRow("broken quoting") << "'myprog" << "Could not extract executable name from ''myprog', please type a valid program name.";
        QTest::newRow("only blanks") << "   " << "Could not extract executable name from '   ', please type a valid program name.";
        QTest::newRow("shell syntax") << "myprog | rm" << "Could not extract executable name from 'myprog | rm', please type a valid program name.";
        // The fixture does not exist yet while rows are built, so "@" marks where unusableCommand
        // puts the real path, in the typed text and in the message alike.
        QTest::newRow("not executable") << "@/notes.txt %f" << "@/notes.txt does not appear to be an executable program.";
    }
    void unusableCommand()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const QString notes = m_fixture->root() + QStringLiteral("/notes.txt");
        VeskTest::writeFile(notes, "text\n");
        typed.replace(QLatin1String("@/notes.txt"), notes);
        message.replace(QLatin1String("@/notes.txt"), notes);
        MessageCatcher messages;

        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        dialog.setSaveNewApplications(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(lineEdit(dialog), typed);
        QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);

        QCOMPARE(messages.texts.count(), 1);
        // The caught text joins all labels of the message box, so the expected sentence is
        // searched for and not compared as a whole.
        QVERIFY2(messages.texts.first().contains(message), qPrintable(messages.texts.first()));
        QVERIFY(dialog.isVisible());
        // Rejected is also the result of a dialog that has not finished yet. It is the visibility
        // check before it that shows the dialog stayed open for another try.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(lineEdit(dialog)->text(), typed);
        QVERIFY(!dialog.service());
        QCOMPARE(userDesktopFiles(), QStringList());
        // A command that could not be used must not be offered again, so it does not reach the
        // history.
        QVERIFY(!historyGroup().hasKey("History"));
    }

    void history()
    {
        {
            ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
            QTest::keyClicks(lineEdit(dialog), QStringLiteral("myprog --x"));
            // Cancel must not store the typed command, although the program exists and the command
            // would have been accepted.
            button(dialog, QDialogButtonBox::Cancel)->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(!historyGroup().hasKey("History"));
        }
        {
            ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
            // Changed away from the stored state so that the saved mode can be recognised both in
            // the config and in the next dialog.
            dialog.findChild<ZComboBox *>()->setCompletionMode(ZCompletion::CompletionShell);
            QTest::keyClicks(lineEdit(dialog), QStringLiteral("myprog --x"));
            button(dialog, QDialogButtonBox::Ok)->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        const ZConfigGroup cg = historyGroup();
        QCOMPARE(cg.readEntry("History", QStringList()), QStringList{"myprog --x"});
        QCOMPARE(cg.readEntry("CompletionMode", 0), int(ZCompletion::CompletionShell));
        // The dialog only stores what it sets itself; a limit for the history is read but not
        // written.
        QVERIFY(!cg.hasKey("Maximum history"));

        // The next dialog offers it and keeps the mode.
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        auto *combo = dialog.findChild<ZComboBox *>();
        QCOMPARE(combo->itemText(0), QStringLiteral("myprog --x"));
        QCOMPARE(combo->completionMode(), ZCompletion::CompletionShell);
    }

    void twoAndThreeCharacters()
    {
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZApplicationView *tree = view(dialog);
        QSignalSpy highlighted(tree, &ZApplicationView::highlighted);
        // Looks at the top level rows only. These are the groups, and an expanded group is the
        // sign that the view reacted to the typed text.
        const auto anyExpanded = [tree] {
            for (int row = 0; row < tree->model()->rowCount(); ++row) {
                if (tree->isExpanded(tree->model()->index(row, 0))) {
                    return true;
                }
            }
            return false;
        };

        // Two characters are below the limit: nothing is highlighted, no group opens and no signal
        // is sent. The third one, giving "edi", finds "Text Editor".
        QTest::keyClicks(lineEdit(dialog), QStringLiteral("ed"));
        QVERIFY(!tree->currentIndex().isValid());
        QVERIFY(!anyExpanded());
        QCOMPARE(highlighted.count(), 0);

        QTest::keyClicks(lineEdit(dialog), QStringLiteral("i"));
        QVERIFY(anyExpanded());
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Text Editor"));
        QCOMPARE(highlighted.count(), 1);
        // The signal carries the full path of the desktop file, not the visible name.
        QCOMPARE(highlighted.first().at(0).toString(), m_fixture->systemApplications() + QStringLiteral("/editor.desktop"));

        // Back to two: nothing is highlighted any more, so the typed text counts.
        QTest::keyClick(lineEdit(dialog), Qt::Key_Backspace);
        QVERIFY(!tree->currentIndex().isValid());
        QVERIFY(!anyExpanded());
        // Had the highlight on the editor survived, OK would have returned editor.desktop. Getting
        // myprog.desktop proves that the text decided.
        lineEdit(dialog)->setText(QStringLiteral("myprog %u"));
        button(dialog, QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.service()->entryPath(), m_fixture->systemApplications() + QStringLiteral("/myprog.desktop"));
    }

    void doubleClick()
    {
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZApplicationView *tree = view(dialog);
        QTest::keyClicks(lineEdit(dialog), QStringLiteral("edi"));
        // Typing is used to reach the item without knowing its row. Its parent is then the group
        // that gets the first double click.
        const QModelIndex editor = tree->currentIndex();
        const QModelIndex utilities = editor.parent();
        QVERIFY(utilities.isValid());

        // A group only opens or closes.
        QTest::mouseDClick(dialog.windowHandle(), Qt::LeftButton, {}, tree->viewport()->mapTo(&dialog, tree->visualRect(utilities).center()));
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.service());

        // The double click may have closed the group. An item in a closed group has no valid
        // rectangle, so the group is opened and the test waits until the item has a place to
        // click.
        tree->expand(utilities);
        QTRY_VERIFY(tree->visualRect(editor).isValid());
        // Through the window, as a real double click comes: press, release,
        // press, double click, release.
        QTest::mouseDClick(dialog.windowHandle(), Qt::LeftButton, {}, tree->viewport()->mapTo(&dialog, tree->visualRect(editor).center()));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.service()->entryPath(), m_fixture->systemApplications() + QStringLiteral("/editor.desktop"));
    }

    void pickedFileIsQuoted()
    {
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        auto *requester = dialog.findChild<ZUrlRequester *>();
        // Emits the requester's signal directly, so no file dialog has to be opened to act out the
        // picking of a file.
        Q_EMIT requester->urlSelected(QUrl::fromLocalFile(QStringLiteral("/opt/my tools/it's")));
        // The path is quoted for the shell because it holds a blank. A single quote cannot stand
        // inside single quotes, so it's becomes it'\''s: close, escaped quote, open again.
        QCOMPARE(lineEdit(dialog)->text(), QStringLiteral("'/opt/my tools/it'\\''s'"));
    }

    void noShellAccess()
    {
        ZConfigGroup restrictions(ZSharedConfig::openConfig(), QStringLiteral("Brix Action Restrictions"));
        restrictions.writeEntry("shell_access", false);
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QStringLiteral("myprog --x"));
        // The restriction is only needed while the dialog is constructed. Removing it before the
        // first check keeps a failing test from leaving it behind.
        restrictions.deleteEntry("shell_access");

        auto *requester = dialog.findChild<ZUrlRequester *>();
        QVERIFY(!requester->comboBox());
        QVERIFY(requester->lineEdit()->isReadOnly());
        // The dialog is never shown here, so isVisible would be false for every widget. isHidden
        // is true only for widgets that were hidden explicitly.
        QVERIFY(requester->button()->isHidden());
        QVERIFY(checkBox(dialog, QStringLiteral("Run in &terminal"))->isHidden());
        QVERIFY(checkBox(dialog, QStringLiteral("&Do not close"))->isHidden());
        button(dialog, QDialogButtonBox::Ok)->click();
        // The command given by the caller still works although the user cannot edit it, and it is
        // not added to the history.
        QCOMPARE(dialog.service()->exec(), QStringLiteral("myprog --x %U"));
        QVERIFY(!historyGroup().hasKey("History"));
    }

    void highlightSetsTerminal()
    {
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        QCheckBox *terminal = checkBox(dialog, QStringLiteral("Run in &terminal"));
        QCheckBox *noClose = checkBox(dialog, QStringLiteral("&Do not close"));
        QTest::keyClicks(lineEdit(dialog), QStringLiteral("console"));
        // "Console Tool" has Terminal=true and the --noclose option in its desktop entry, and
        // highlighting it copies both into the boxes.
        QVERIFY(terminal->isChecked());
        QVERIFY(noClose->isChecked());
        QVERIFY(noClose->isEnabled());
        button(dialog, QDialogButtonBox::Ok)->click();
        // text() is built from the typed text and the boxes, so it says "console", while the
        // service is the highlighted application.
        QCOMPARE(dialog.text(), QStringLiteral("tervo --noclose -e console"));
        QCOMPARE(dialog.service()->entryPath(), m_fixture->systemApplications() + QStringLiteral("/contool.desktop"));

        // Once the user chose, a highlight leaves the boxes alone.
        ZOpenWithDialog other(QStringLiteral("text/plain"), QString());
        QCheckBox *otherTerminal = checkBox(other, QStringLiteral("Run in &terminal"));
        // Two clicks leave the box unticked as before, but they count as a choice by the user. The
        // highlight of the console tool must then not tick it.
        otherTerminal->click();
        otherTerminal->click();
        QTest::keyClicks(lineEdit(other), QStringLiteral("console"));
        QVERIFY(!otherTerminal->isChecked());
    }

    void downKey_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("toView");
        // Without a completion popup the Down key moves from the line edit to the application
        // view. In the popup modes the key belongs to the completion, so the focus stays.
        QTest::newRow("none") << int(ZCompletion::CompletionNone) << true;
        QTest::newRow("auto") << int(ZCompletion::CompletionAuto) << true;
        QTest::newRow("popup") << int(ZCompletion::CompletionPopup) << false;
        QTest::newRow("popup auto") << int(ZCompletion::CompletionPopupAuto) << false;
    }
    void downKey()
    {
        QFETCH(int, mode);
        QFETCH(bool, toView);
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        dialog.findChild<ZComboBox *>()->setCompletionMode(ZCompletion::CompletionMode(mode));
        dialog.show();
        dialog.activateWindow();
        // A widget has focus only in the active window, so being exposed is not enough for this
        // test.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTRY_VERIFY(lineEdit(dialog)->hasFocus());
        // Sent to the window and not to the line edit, so that the key takes the normal way
        // through the widget that has the focus.
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Down);
        QCOMPARE(view(dialog)->hasFocus(), toView);
        QCOMPARE(lineEdit(dialog)->hasFocus(), !toView);
    }

    void noTerminalBoxes()
    {
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        dialog.hideNoCloseOnExit();
        QVERIFY(checkBox(dialog, QStringLiteral("&Do not close"))->isHidden());
        dialog.hideRunInTerminal();
        QVERIFY(checkBox(dialog, QStringLiteral("Run in &terminal"))->isHidden());
        dialog.show();
        // Checked after show, when isVisible says something. With both boxes hidden, the group
        // around them must not appear as an empty frame.
        QVERIFY(!dialog.findChild<ZCollapsibleGroupBox *>()->isVisible());
    }

    void storeButton()
    {
        {
            ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
            // The button depends on two things: the store's application has to be installed, and
            // the dialog needs a MIME type to search for. The three parts check neither
            // application, no type, and both.
            QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("storeButton")));
        }
        // NoDisplay hides the entry from menus, but it must still be found as the store. Its name,
        // Storvo, appears in the button text.
        m_fixture->addApplication("org.brix.veyrastorvo", "Storvo", "veyra-storvo %U", "NoDisplay=true\n");
        {
            ZOpenWithDialog dialog;
            QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("storeButton")));
        }
        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        QPushButton *store = dialog.findChild<QPushButton *>(QStringLiteral("storeButton"));
        QVERIFY(store);
        QCOMPARE(store->text(), QStringLiteral("Get more Apps from Storvo"));
        store->click();
        // The store runs as a separate process, so its arguments are recorded some time after the
        // click and have to be waited for.
        QTRY_COMPARE(m_fixture->recordedArguments(QStringLiteral("veyra-storvo")), (QStringList{"--mime", "text/plain"}));
    }

    void unwritableFiles_data()
    {
        QTest::addColumn<QString>("blocked"); // made a folder, or a file in place of a folder
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("entryPath");
        QTest::addColumn<QString>("exec");
        QTest::newRow("mimeapps.list") << "mimeapps.list" << "myp" << "myprog.desktop" << "myprog %F";
        QTest::newRow("filetypesrc") << "filetypesrc" << "myp" << "myprog.desktop" << "myprog %F";
        // The new desktop file that remembering needs cannot be written. The dialog falls back to
        // the same result as without saving: myprog-2.desktop with the typed command and %U.
        QTest::newRow("desktop file") << "applications" << "myprog --x" << "myprog-2.desktop" << "myprog --x %U";
    }
    void unwritableFiles()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, typed);
        QFETCH(QString, entryPath);
        QFETCH(QString, exec);
        // A folder where a file goes and a file where a folder goes stop
        // writing for root too.
        QString blockedPath;
        // Here the folder is replaced by a file, while the two config files are each replaced by a
        // folder of the same name.
        if (blocked == QLatin1String("applications")) {
            blockedPath = ApplicationFixture::userApplications();
            QDir(blockedPath).removeRecursively();
            VeskTest::writeFile(blockedPath, "not a folder\n");
        } else {
            blockedPath = ApplicationFixture::userConfig() + QLatin1Char('/') + blocked;
            QVERIFY(QDir().mkpath(blockedPath));
        }
        MessageCatcher messages;

        ZOpenWithDialog dialog(QStringLiteral("text/plain"), QString());
        dialog.show();
        QTest::keyClicks(lineEdit(dialog), typed);
        checkBox(dialog, QStringLiteral("&Remember"))->click();
        QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);

        // A single message that names the blocked path is expected. The failure concerns only the
        // storing, so the dialog is still accepted and returns a usable service.
        QCOMPARE(messages.texts.count(), 1);
        QVERIFY2(messages.texts.first().contains(blockedPath), qPrintable(messages.texts.first()));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.service());
        QCOMPARE(dialog.service()->entryPath(), m_fixture->systemApplications() + QLatin1Char('/') + entryPath);
        QCOMPARE(dialog.service()->exec(), exec);
        // The command itself was fine, so it goes into the history even though the association
        // could not be stored.
        QCOMPARE(historyGroup().readEntry("History", QStringList()), QStringList{typed});
        // The first call removes the file and the second the folder. Whichever does not fit the
        // row has nothing to remove.
        QFile::remove(blockedPath);
        QDir(blockedPath).removeRecursively();
    }

private:
    // Set from init to cleanup only. It is null while _data functions run, so rows must not read
    // paths from it.
    std::unique_ptr<ApplicationFixture> m_fixture;
};

VESK_TEST_MAIN_IMPL(tst_ZOpenWithDialog, QApplication)

#include "tst_zopenwithdialog.moc"
