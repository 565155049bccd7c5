// The rename dialog on real temporary files: the quick content comparison,
// the buttons and answers of every option mix, the names it hands back and
// its pictures.

#include "dialogdriver.h"
#include "renamedialog.h"
#include "renamedialog_p.h"
#include "vesk_global.h"
#include "vesktest.h"
#include "zsqueezedtextlabel.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <sys/stat.h>

using namespace Vesk;

namespace
{
// Repeatable bytes that do not line up with power-of-two blocks: i / 251 adds one more every 251
// bytes. Byte 0 is 0, while byte 4096 is (28672 + 16) & 0xff = 16, so two blocks read from
// different offsets do not look alike by accident. A shorter pattern is a prefix of a longer one.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

// Returns an empty string when the dialog has no comparison label, which then fails against any
// expected text instead of crashing.
QString comparisonOf(QDialog *dialog)
{
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("comparison"));
    return label ? label->text() : QString();
}

// Fixed moments, so which one is older never depends on the clock or on file times.
const QDateTime older = QDateTime::fromSecsSinceEpoch(1500000000);
const QDateTime newer = QDateTime::fromSecsSinceEpoch(1600000000);
}

// All tests share one temporary folder that is not emptied between them or between data rows.
// Names meant to be missing, such as "gone.txt" and the folders "nowhere" and "x", must therefore
// not be created by a new test. Most tests drive a dialog without exec(), finding its widgets by
// type, object name or button text, so renaming one of those breaks them.
class tst_RenameDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void comparison_data();
    void comparison();
    void noComparison_data();
    void noComparison();
    void fifoIsNotOpened();
    void options_data();
    void options();
    void applyAllUnderEveryOptionMix_data();
    void applyAllUnderEveryOptionMix();
    void overwriteOlderFiles();
    void names();
    void dotNamesKeepRenameDisabled_data();
    void dotNamesKeepRenameDisabled();
    void messageWithoutOverwrite_data();
    void messageWithoutOverwrite();
    void sizesAndDates();
    void pictures();
    void previewsFromRealPngs();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void tst_RenameDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Removes what an earlier row left at the path, then writes. A failure is only a warning and the
// path is returned anyway, so the caller's own checks are what fails.
QString tst_RenameDialog::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    if (!VeskTest::writeFile(path, bytes)) {
        qWarning() << "cannot write" << path;
    }
    return path;
}

// Covers both sides of the limit between full and sampled comparison. Up to 12288 bytes, which is
// 3 * 4096, a match is certain and reported as identical. One byte more and a match only "seems"
// so.
void tst_RenameDialog::comparison_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("destSize");
    QTest::addColumn<int>("differAt"); // -1: same contents
    QTest::addColumn<QString>("expected");

    const QString same = QStringLiteral("The files are identical.");
    const QString seem = QStringLiteral("The files seem identical.");
    const QString different = QStringLiteral("The files are different.");
    QTest::newRow("empty") << 0 << 0 << -1 << same;
    QTest::newRow("10 bytes") << 10 << 10 << -1 << same;
    QTest::newRow("10 bytes, one differs") << 10 << 10 << 9 << different;
    QTest::newRow("12288 equal") << 12288 << 12288 << -1 << same;
    // Byte 5000 lies in the second of three 4096-byte blocks (4096 to 8191), so at this size the
    // middle must be read as well as both ends.
    QTest::newRow("12288, differs at 5000 (middle block)") << 12288 << 12288 << 5000 << different;
    QTest::newRow("12289 equal") << 12289 << 12289 << -1 << seem;
    // The same offset as above, but in a file over the limit: the difference falls between the
    // samples and goes unnoticed. This is the accepted price of the quick check, and the reason
    // for the word "seem".
    QTest::newRow("20000, differs at 5000 (not sampled)") << 20000 << 20000 << 5000 << seem;
    // This row and the next two pin what the samples must contain in a file of 20000 bytes: the
    // first byte, byte 9000 near the middle and the very last byte.
    QTest::newRow("20000, differs at 0") << 20000 << 20000 << 0 << different;
    QTest::newRow("20000, differs in the middle") << 20000 << 20000 << 9000 << different;
    QTest::newRow("20000, differs at the last byte") << 20000 << 20000 << 19999 << different;
    // The first 100 bytes agree, as one pattern is a prefix of the other, so only the length can
    // tell the files apart.
    QTest::newRow("sizes differ") << 100 << 101 << -1 << different;
}

void tst_RenameDialog::comparison()
{
    QFETCH(int, size);
    QFETCH(int, destSize);
    QFETCH(int, differAt);
    QFETCH(QString, expected);

    const QByteArray source = pattern(size);
    QByteArray dest = pattern(destSize);
    if (differAt >= 0) {
        // XOR with a nonzero value changes the byte whatever it was, so exactly one byte differs.
        dest[differAt] = char(dest.at(differAt) ^ 0x55);
    }
    const QString src = write(QStringLiteral("src.bin"), source);
    const QString dst = write(QStringLiteral("dest.bin"), dest);
    RenameDialog dialog(nullptr, QStringLiteral("Conflict"), QUrl::fromLocalFile(src), QUrl::fromLocalFile(dst), RenameDialog_OfferOverwrite,
                        Vesk::filesize_t(size), Vesk::filesize_t(destSize));
    // The label is read without showing the dialog, so the comparison has to be finished when the
    // constructor returns.
    QCOMPARE(comparisonOf(&dialog), expected);
    // The help label belongs to the uncertain result alone; for a definite answer it must not even
    // exist.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("comparisonHelp")) != nullptr, expected == QLatin1String("The files seem identical."));
    if (auto *help = dialog.findChild<QLabel *>(QStringLiteral("comparisonHelp"))) {
        QCOMPARE(help->cursor().shape(), Qt::WhatsThisCursor);
        QVERIFY(help->toolTip().startsWith(QStringLiteral("The files are likely to be identical")));
    }
    // Asks the comparison function directly with the same files, so that a wrong label can be told
    // from a wrong result.
    QCOMPARE(RenameDialogCompare::compareFiles(src, dst), expected == QLatin1String("The files are identical.") ? RenameDialogCompare::Identical
                 : expected == QLatin1String("The files seem identical.")                                 ? RenameDialogCompare::SeemIdentical
                                                                                                          : RenameDialogCompare::Different);
}

// Each row has one reason of its own to leave the comparison out. The URLs are only built here;
// noComparison() writes the two files.
void tst_RenameDialog::noComparison_data()
{
    QTest::addColumn<QUrl>("src");
    QTest::addColumn<QUrl>("dest");
    QTest::addColumn<int>("options");
    const QUrl local = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("a.txt")));
    const QUrl other = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("b.txt")));
    QTest::newRow("remote source") << QUrl(QStringLiteral("sftp://host/a.txt")) << other << int(RenameDialog_OfferOverwrite);
    QTest::newRow("remote destination") << local << QUrl(QStringLiteral("sftp://host/a.txt")) << int(RenameDialog_OfferOverwrite);
    QTest::newRow("folder conflict") << local << other << int(RenameDialog_OfferOverwrite | RenameDialog_FolderConflict);
    QTest::newRow("no content compare") << local << other << int(RenameDialog_OfferOverwrite | RenameDialog_NoContentCompare);
    QTest::newRow("missing destination") << local << QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.txt"))) << int(RenameDialog_OfferOverwrite);
    // Both folders exist and are local, so being present is not enough: the contents of folders
    // are not compared.
    QTest::newRow("folders") << QUrl::fromLocalFile(m_dir.path()) << QUrl::fromLocalFile(QDir::tempPath()) << int(RenameDialog_OfferOverwrite);
}

void tst_RenameDialog::noComparison()
{
    QFETCH(QUrl, src);
    QFETCH(QUrl, dest);
    QFETCH(int, options);
    // Both files hold the same four bytes and the dialog is told 4 and 4. Neither size nor content
    // can explain a missing label, which leaves the URLs and options of the row.
    write(QStringLiteral("a.txt"), "same");
    write(QStringLiteral("b.txt"), "same");
    RenameDialog dialog(nullptr, QString(), src, dest, RenameDialog_Options(options), 4, 4);
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("comparison")));
    // The rest of the comparison view is there all the same.
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("srcPreview")));
}

void tst_RenameDialog::fifoIsNotOpened()
{
    // Opening a FIFO for reading waits for a writer: the dialog must not.
    const QString fifo = m_dir.filePath(QStringLiteral("pipe"));
    const QString fifo2 = m_dir.filePath(QStringLiteral("pipe2"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QVERIFY(::mkfifo(QFile::encodeName(fifo2).constData(), 0600) == 0);
    // Equal sizes of 0 are passed, so a difference in size cannot be what keeps the dialog from
    // opening the pipes.
    RenameDialog dialog(nullptr, QString(), QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(fifo2), RenameDialog_OfferOverwrite, 0, 0);
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("comparison")));
    // Even asked directly, the comparison refuses without blocking.
    QCOMPARE(RenameDialogCompare::compareFiles(fifo, fifo2), RenameDialogCompare::Different);
    // An empty file against a pipe: here the first path is fine and the second must be caught
    // before it is opened.
    const QString file = write(QStringLiteral("regular"), QByteArray());
    QCOMPARE(RenameDialogCompare::compareFiles(file, fifo), RenameDialogCompare::Different);
}

// Each row gives the options, the buttons they must produce, one button to press and the answer
// code expected from it. Where a Rename or Continue button exists it has to be first in the list,
// because options() takes the first entry for its check of the disabled state.
void tst_RenameDialog::options_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("buttons"); // present push and tool buttons but Cancel, by text
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("codeWithApplyAll"); // -1: no Apply to All

    // Short names keep the table readable. A row has an Apply to All code only if it includes M,
    // since the check box appears only for several items.
    const int O = RenameDialog_OfferOverwrite;
    const int M = RenameDialog_MultipleItems;
    const int S = RenameDialog_OfferSkip;
    const int R = RenameDialog_OfferResume;
    const int N = RenameDialog_NoRename;
    const int F = RenameDialog_FolderConflict;
    const int I = RenameDialog_OverwriteItself;

    QTest::newRow("none, cancel") << 0 << QStringList{"&Rename", "Suggest New &Name"} << "&Cancel" << 0 << -1;
    QTest::newRow("overwrite") << O << QStringList{"&Rename", "Suggest New &Name", "&Overwrite"} << "&Overwrite" << 4 << -1;
    QTest::newRow("overwrite, several") << (O | M) << QStringList{"&Rename", "Suggest New &Name", "&Overwrite"} << "&Overwrite" << 4 << 5;
    // Skipping makes sense only if there is more to do, so OfferSkip without MultipleItems adds no
    // button.
    QTest::newRow("skip alone has no button") << S << QStringList{"&Rename", "Suggest New &Name"} << "&Cancel" << 0 << -1;
    QTest::newRow("skip, several") << (S | M) << QStringList{"&Rename", "Suggest New &Name", "&Skip"} << "&Skip" << 2 << 3;
    QTest::newRow("resume") << R << QStringList{"&Rename", "Suggest New &Name", "&Resume"} << "&Resume" << 6 << -1;
    QTest::newRow("resume, several") << (R | M) << QStringList{"&Rename", "Suggest New &Name", "&Resume"} << "&Resume" << 6 << 7;
    QTest::newRow("no rename") << (O | N) << QStringList{"&Overwrite"} << "&Overwrite" << 4 << -1;
    QTest::newRow("no rename, several") << (N | M | S) << QStringList{"&Skip"} << "&Skip" << 2 << 3;
    // For a folder conflict the Overwrite button reads "Write Into" but gives the same codes, 4
    // and 5.
    QTest::newRow("folder conflict") << (O | M | F | S) << QStringList{"&Rename", "Suggest New &Name", "&Skip", "&Write Into"} << "&Write Into" << 4 << 5;
    // With OverwriteItself the rename button is labelled "Continue".
    QTest::newRow("itself") << I << QStringList{"C&ontinue", "Suggest New &Name"} << "&Cancel" << 0 << -1;
    QTest::newRow("everything") << (O | M | S | R) << QStringList{"&Rename", "Suggest New &Name", "&Skip", "&Overwrite", "&Resume"} << "&Resume" << 6 << 7;
}

// Runs each row once plainly and, if it has Apply to All, a second time with the box checked. Each
// pass uses a new dialog, because pressing a button finishes it.
void tst_RenameDialog::options()
{
    QFETCH(int, options);
    QFETCH(QStringList, buttons);
    QFETCH(QString, press);
    QFETCH(int, code);
    QFETCH(int, codeWithApplyAll);

    // The folder "nowhere" does not exist, so no file content can influence the buttons.
    const QUrl src = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("nowhere/src.txt")));
    const QUrl dest = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("nowhere/dest.txt")));
    for (bool applyAll : {false, true}) {
        if (applyAll && codeWithApplyAll < 0) {
            continue;
        }
        RenameDialog dialog(nullptr, QStringLiteral("Title"), src, dest, RenameDialog_Options(options), 1, 2, older, newer, older, newer);
        QCOMPARE(dialog.objectName(), QStringLiteral("Vesk::RenameDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Title"));
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();

        QStringList present;
        for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>()) {
            // Counts only what the user can see, so a button that exists but is hidden is treated
            // as absent. The check box and Cancel are left out, as the table does not list them.
            if (b->isVisible() && !qobject_cast<QCheckBox *>(b) && b->text() != QLatin1String("&Cancel")) {
                present << b->text();
            }
        }
        QCOMPARE(QSet<QString>(present.begin(), present.end()), QSet<QString>(buttons.begin(), buttons.end()));
        // The sets above ignore order and repeats; comparing the sizes catches a button that is
        // there twice.
        QCOMPARE(present.size(), buttons.size());
        // Cancel is the default; Rename starts disabled.
        QVERIFY(DialogDriver::buttonWithText(&dialog, QStringLiteral("&Cancel"))->isDefault());
        if (QPushButton *rename = DialogDriver::buttonWithText(&dialog, buttons.value(0))) {
            // Rows without a rename button start with "&Overwrite" or "&Skip", neither of which
            // has a capital R, so they pass over this check.
            if (buttons.value(0).contains(QLatin1String("R")) || buttons.value(0) == QLatin1String("C&ontinue")) {
                QCOMPARE(rename->isEnabled(), false);
            }
        }

        auto *check = dialog.findChild<QCheckBox *>();
        QCOMPARE(check != nullptr, codeWithApplyAll >= 0);
        if (applyAll) {
            QCOMPARE(check->text(), QStringLiteral("Appl&y to All"));
            check->click();
        }
        QAbstractButton *pressed = nullptr;
        // Searches all button types, because Overwrite is a tool button while buttonWithText()
        // yields push buttons.
        for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>()) {
            if (b->text() == press) {
                pressed = b;
            }
        }
        QVERIFY(pressed);
        // click() does nothing on a disabled button, so the count below also proves that the
        // button was enabled.
        pressed->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), applyAll ? codeWithApplyAll : code);
    }

    // Escape answers Cancel under every option mix.
    RenameDialog dialog(nullptr, QString(), src, dest, RenameDialog_Options(options));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
}

// Counts through all 2^7 = 128 masks, each bit of a mask switching on the option at that index.
// Mask 5, binary 101, takes bits[0] and bits[2], so it offers overwrite and skip. MultipleItems is
// in every row, since the check box under test needs it. Rows are named by the combined option
// value in hex.
void tst_RenameDialog::applyAllUnderEveryOptionMix_data()
{
    QTest::addColumn<int>("options");
    // Every mix of the option bits that shape the buttons, with several items.
    const int bits[] = {RenameDialog_OfferOverwrite, RenameDialog_OverwriteItself, RenameDialog_OfferSkip, RenameDialog_OfferResume,
                        RenameDialog_NoRename, RenameDialog_FolderConflict, RenameDialog_NoContentCompare};
    for (int mask = 0; mask < (1 << 7); ++mask) {
        int options = RenameDialog_MultipleItems;
        for (int i = 0; i < 7; ++i) {
            if (mask & (1 << i)) {
                options |= bits[i];
            }
        }
        QTest::newRow(qPrintable(QStringLiteral("0x%1").arg(options, 0, 16))) << options;
    }
}

void tst_RenameDialog::applyAllUnderEveryOptionMix()
{
    // Buttons and the "Overwrite older files" action exist only with some
    // options; toggling Apply to All and typing must touch only those there.
    QFETCH(int, options);
    RenameDialog dialog(nullptr, QString(), QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("x/a.txt"))),
                        QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("x/b.txt"))), RenameDialog_Options(options), 1, 2, older, newer, older, newer);
    dialog.show();
    auto *check = dialog.findChild<QCheckBox *>();
    QVERIFY(check);
    auto *edit = dialog.findChild<QLineEdit *>();
    QPushButton *rename = DialogDriver::buttonWithText(&dialog, (options & RenameDialog_OverwriteItself) ? QStringLiteral("C&ontinue") : QStringLiteral("&Rename"));
    // The edit field exists under every mix and is merely hidden with NoRename, so it can be used
    // below without a null check. The rename button is not created at all in that case.
    QCOMPARE(rename != nullptr, !(options & RenameDialog_NoRename));
    QCOMPARE(edit->isVisible(), rename != nullptr);

    check->click();
    QVERIFY(!edit->isEnabled());
    if (rename) {
        // With Apply to All the names are chosen automatically, so Rename is available although
        // the name in the field has not been changed.
        QVERIFY(rename->isEnabled());
    }
    check->click();
    QVERIFY(edit->isEnabled());
    if (rename) {
        // Unchecking goes back to judging the field, which still holds the destination's own name,
        // so Rename is disabled again.
        QVERIFY(!rename->isEnabled());
    }
    // Three states of the name go through the text handler: a changed name, the destination's
    // current name and an empty one. There is nothing to compare here; the test is that the
    // handler copes when some of the buttons are absent.
    QTest::keyClicks(edit, QStringLiteral("new"));
    edit->setText(QStringLiteral("b.txt"));
    edit->clear();
}

void tst_RenameDialog::overwriteOlderFiles()
{
    const int options = RenameDialog_OfferOverwrite | RenameDialog_MultipleItems;
    const QUrl src(QStringLiteral("sftp://host/a.txt"));
    const QUrl dest(QStringLiteral("sftp://host/b.txt"));

    // Without both times there is no menu.
    {
        // The last two arguments are the times that get compared. The source's is invalid here, so
        // "older" could not be decided and the menu is left out.
        RenameDialog dialog(nullptr, QString(), src, dest, RenameDialog_Options(options), 1, 2, older, newer, QDateTime(), newer);
        QVERIFY(!dialog.findChild<QToolButton *>()->menu());
    }

    RenameDialog dialog(nullptr, QString(), src, dest, RenameDialog_Options(options), 1, 2, older, newer, older, newer);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    auto *overwrite = dialog.findChild<QToolButton *>();
    QVERIFY(overwrite->menu());
    QCOMPARE(overwrite->popupMode(), QToolButton::MenuButtonPopup);
    QAction *action = overwrite->menu()->actions().value(0);
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("&Overwrite older files"));
    QVERIFY(!action->isEnabled());

    // Forced while disabled (a shortcut, a script): nothing happens without Apply to All.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "overwriteWhenOlderPressed"));
    QCOMPARE(finished.count(), 0);

    auto *check = dialog.findChild<QCheckBox *>();
    // Checked, unchecked and checked again: the action must follow the box both ways, not just be
    // enabled once.
    check->click();
    QVERIFY(action->isEnabled());
    check->click();
    QVERIFY(!action->isEnabled());
    check->click();
    action->trigger();
    QCOMPARE(finished.count(), 1);
    // The action has a code of its own, 10, apart from the 4 and 5 of the plain Overwrite button.
    QCOMPARE(finished.first().first().toInt(), 10);
}

// Follows the name field through one dialog, where each step builds on the text left by the one
// before. Rename and Overwrite take turns: a new name enables the first and disables the second,
// and the old name does the opposite.
void tst_RenameDialog::names()
{
    const QString folder = m_dir.filePath(QStringLiteral("names"));
    write(QStringLiteral("names/a.txt"), "a");
    write(QStringLiteral("names/a (1).txt"), "taken");
    const QUrl dest = QUrl::fromLocalFile(folder + QStringLiteral("/a.txt"));

    RenameDialog dialog(nullptr, QString(), QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("src.txt"))), dest,
                        RenameDialog_Options(RenameDialog_OfferOverwrite | RenameDialog_MultipleItems), 1, 1);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    auto *edit = dialog.findChild<QLineEdit *>();
    auto *rename = DialogDriver::buttonWithText(&dialog, QStringLiteral("&Rename"));
    auto *overwrite = dialog.findChild<QToolButton *>();

    // The name field holds the destination's name with its base selected.
    QCOMPARE(edit->text(), QStringLiteral("a.txt"));
    // The extension stays out of the selection, so typing at once replaces only the base name.
    QCOMPARE(edit->selectedText(), QStringLiteral("a"));
    QVERIFY(!rename->isEnabled());
    QVERIFY(overwrite->isEnabled());

    edit->setText(QStringLiteral("b.txt"));
    QVERIFY(rename->isEnabled());
    QVERIFY(rename->isDefault());
    QVERIFY(!overwrite->isEnabled());
    // Typing the current name again: back to Overwrite.
    edit->setText(QStringLiteral("a.txt"));
    QVERIFY(!rename->isEnabled());
    QVERIFY(overwrite->isEnabled());

    // A free name in the same folder; the taken "a (1).txt" is passed over.
    const QUrl automatic = dialog.autoDestUrl();
    QCOMPARE(automatic.adjusted(QUrl::RemoveFilename).toLocalFile(), folder + QLatin1Char('/'));
    QCOMPARE(automatic.fileName(), QStringLiteral("a (2).txt"));
    QVERIFY(!QFile::exists(automatic.toLocalFile()));

    DialogDriver::buttonWithText(&dialog, QStringLiteral("Suggest New &Name"))->click();
    QCOMPARE(edit->text(), QStringLiteral("a (2).txt"));
    QCOMPARE(edit->selectedText(), QStringLiteral("a (2)"));

    // A typed "/" cannot leave the folder: it is encoded into the name.
    edit->setText(QStringLiteral("../x/y.txt"));
    // newDestUrl() combines the destination's folder with the encoded text of the field. Used raw,
    // "../x/y.txt" would point to a different folder.
    const QUrl typed = dialog.newDestUrl();
    QCOMPARE(typed.adjusted(QUrl::RemoveFilename).toLocalFile(), folder + QLatin1Char('/'));
    QCOMPARE(typed.fileName(), Vesk::encodeFileName(QStringLiteral("../x/y.txt")));
    rename->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(AnswerRename));

    // With Apply to All, Rename renames every conflict automatically.
    RenameDialog all(nullptr, QString(), QUrl(), dest, RenameDialog_Options(RenameDialog_MultipleItems));
    QSignalSpy allFinished(&all, &QDialog::finished);
    all.show();
    all.findChild<QCheckBox *>()->click();
    DialogDriver::buttonWithText(&all, QStringLiteral("&Rename"))->click();
    QCOMPARE(allFinished.first().first().toInt(), int(AnswerAutoRename));

    // Remote and odd URLs.
    RenameDialog remote(nullptr, QString(), QUrl(), QUrl(QStringLiteral("sftp://host/dir/f.tar.gz")), {});
    // The number goes before the whole double extension: "f (1).tar.gz", not "f.tar (1).gz".
    QCOMPARE(remote.autoDestUrl(), QUrl(QStringLiteral("sftp://host/dir/f (1).tar.gz")));
    // A URL with neither scheme nor folder still gets a suggestion, and no folder is invented for
    // it.
    RenameDialog bare(nullptr, QString(), QUrl(), QUrl(QStringLiteral("f.txt")), {});
    QCOMPARE(bare.autoDestUrl().path(), QStringLiteral("f (1).txt"));
    RenameDialog invalid(nullptr, QString(), QUrl(), QUrl(), RenameDialog_OfferOverwrite);
    // With an invalid destination there is no right result to compare, so the calls only have to
    // return.
    invalid.autoDestUrl();
    invalid.newDestUrl();
}

void tst_RenameDialog::dotNamesKeepRenameDisabled_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
}

// "." and ".." pass as text but name the folder itself and its parent, so they must not come back
// as a new file name.
void tst_RenameDialog::dotNamesKeepRenameDisabled()
{
    QFETCH(QString, name);
    RenameDialog dialog(nullptr, QString(), QUrl(), QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("d/a.txt"))), RenameDialog_OfferOverwrite);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    auto *edit = dialog.findChild<QLineEdit *>();
    auto *rename = DialogDriver::buttonWithText(&dialog, QStringLiteral("&Rename"));
    edit->setText(name);
    QVERIFY(!rename->isEnabled());
    // The refused name counts as no new name at all, so overwriting stays on offer.
    QVERIFY(dialog.findChild<QToolButton *>()->isEnabled());
    // Even when asked directly, it gives no answer that names the folder or its parent.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "renamePressed"));
    QCOMPARE(finished.count(), 0);
    // Only the exact dot names are refused; ".x" and "..x" are ordinary names and enable Rename
    // again.
    edit->setText(name + QLatin1Char('x'));
    QVERIFY(rename->isEnabled());
}

// The wording depends on how the destination's time compares with the source's. "%1" is filled in
// by the test, since the path contains the temporary folder.
void tst_RenameDialog::messageWithoutOverwrite_data()
{
    QTest::addColumn<QDateTime>("srcTime");
    QTest::addColumn<QDateTime>("destTime");
    QTest::addColumn<QString>("expected");
    QTest::newRow("older destination") << newer << older << "An older item named '%1' already exists.";
    QTest::newRow("same time") << older << older << "A similar file named '%1' already exists.";
    QTest::newRow("newer destination") << older << newer << "A more recent item named '%1' already exists.";
}

void tst_RenameDialog::messageWithoutOverwrite()
{
    QFETCH(QDateTime, srcTime);
    QFETCH(QDateTime, destTime);
    QFETCH(QString, expected);
    // A file name that looks like markup. Together with the plain text format checked below, it
    // makes sure that the tags are shown as typed and not rendered.
    const QUrl dest = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("<b>bold</b>.txt")));
    RenameDialog dialog(nullptr, QString(), QUrl(), dest, {}, 1, 1, QDateTime(), QDateTime(), srcTime, destTime);
    auto *label = dialog.findChild<ZSqueezedTextLabel *>(QStringLiteral("message"));
    QVERIFY(label);
    // fullText() is used because a squeezed label may display a shortened path, depending on its
    // width.
    QCOMPARE(label->fullText(), expected.arg(dest.toLocalFile()));
    QCOMPARE(label->textFormat(), Qt::PlainText);

    // Overwriting itself: the path squeezed to 100 characters.
    const QString longName = QString(150, QLatin1Char('n'));
    RenameDialog itself(nullptr, QString(), QUrl::fromLocalFile(QStringLiteral("/tmp/") + longName), QUrl(), RenameDialog_OverwriteItself);
    auto *message = itself.findChild<QLabel *>(QStringLiteral("message"));
    QVERIFY(message->text().startsWith(QStringLiteral("This action would overwrite '/tmp/n")));
    QVERIFY(message->text().size() < 100 + 80);
}

void tst_RenameDialog::sizesAndDates()
{
    // Remote items show what the caller knew; unknown sizes and times are left out.
    RenameDialog dialog(nullptr, QString(), QUrl(QStringLiteral("sftp://h/a")), QUrl(QStringLiteral("sftp://h/b")), RenameDialog_OfferOverwrite, 1000,
                        3048, older, newer, older, newer);
    auto text = [&](const char *name) {
        auto *label = dialog.findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    };
    QCOMPARE(text("srcSize"), QStringLiteral("Size: ") + Vesk::convertSize(1000));
    QCOMPARE(text("destSize"), QStringLiteral("Size: ") + Vesk::convertSize(3048));
    // The difference is 3048 - 1000 = 2048, seen from the destination's side.
    QCOMPARE(text("sizeDifference"), QStringLiteral("The destination is <b>bigger by %1</b>").arg(Vesk::convertSize(2048)));
    QCOMPARE(text("dateDifference"), QStringLiteral("The destination is <b>more recent</b>"));
    // Only the prefix is checked, as the form of the date itself depends on the locale.
    QVERIFY(text("srcDate").startsWith(QStringLiteral("Date: ")));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("srcUrl"))->textFormat(), Qt::PlainText);

    RenameDialog unknown(nullptr, QString(), QUrl(QStringLiteral("sftp://h/a")), QUrl(QStringLiteral("sftp://h/b")), RenameDialog_OfferOverwrite,
                         Vesk::filesize_t(-1), 5);
    QCOMPARE(unknown.findChild<QLabel *>(QStringLiteral("srcSize"))->text(), QString());
    QCOMPARE(unknown.findChild<QLabel *>(QStringLiteral("srcDate"))->text(), QString());
    QVERIFY(!unknown.findChild<QLabel *>(QStringLiteral("sizeDifference")));
    QVERIFY(!unknown.findChild<QLabel *>(QStringLiteral("dateDifference")));

    // The opposite direction: 5000 - 904 = 4096, reported as a positive amount with "smaller".
    RenameDialog smaller(nullptr, QString(), QUrl(QStringLiteral("sftp://h/a")), QUrl(QStringLiteral("sftp://h/b")), RenameDialog_OfferOverwrite, 5000, 904);
    QCOMPARE(smaller.findChild<QLabel *>(QStringLiteral("sizeDifference"))->text(),
             QStringLiteral("The destination is <b>smaller by %1</b>").arg(Vesk::convertSize(4096)));
}

void tst_RenameDialog::pictures()
{
    const QString src = write(QStringLiteral("pic-src.txt"), "1");
    const QString dst = write(QStringLiteral("pic-dest.txt"), "2");
    RenameDialog dialog(nullptr, QString(), QUrl::fromLocalFile(src), QUrl::fromLocalFile(dst), RenameDialog_OfferOverwrite);
    dialog.show();
    auto *srcLabel = dialog.findChild<QLabel *>(QStringLiteral("srcPreview"));
    auto *destLabel = dialog.findChild<QLabel *>(QStringLiteral("destPreview"));
    QCOMPARE(srcLabel->minimumHeight(), 128);

    // The panels get their size once construction has returned, and then
    // the pictures start: here the icons, as no preview is asked for.
    auto *area = qobject_cast<QWidget *>(srcLabel->parentWidget()->parentWidget()->parentWidget());
    QVERIFY(area);
    // Polls with the event loop running, because the height is set only after the constructor has
    // returned.
    QTRY_VERIFY(area->minimumHeight() > 0);

    // A preview that comes after the icon fallback leaves the icon alone.
    QPixmap red(8, 8);
    red.fill(Qt::red);
    // The slots are called by name to fix the order in which icon and preview arrive. The dialog
    // lives in this thread, so each call is finished before the next line.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "showSrcIcon", Q_ARG(ZFileItem, ZFileItem(QUrl::fromLocalFile(src)))));
    QVERIFY(QMetaObject::invokeMethod(&dialog, "showSrcPreview", Q_ARG(ZFileItem, ZFileItem()), Q_ARG(QPixmap, red)));
    const QPixmap shown = srcLabel->pixmap(Qt::ReturnByValue);
    // A system without a matching icon may leave the label empty, which is accepted. What must not
    // appear is the red of the late preview.
    QVERIFY(shown.isNull() || shown.toImage().pixelColor(0, 0) != QColor(Qt::red));

    // On the other side a preview arrives first: it shows, once.
    RenameDialog second(nullptr, QString(), QUrl::fromLocalFile(src), QUrl::fromLocalFile(dst), RenameDialog_OfferOverwrite);
    auto *secondDest = second.findChild<QLabel *>(QStringLiteral("destPreview"));
    QVERIFY(QMetaObject::invokeMethod(&second, "showDestPreview", Q_ARG(ZFileItem, ZFileItem()), Q_ARG(QPixmap, red)));
    QCOMPARE(secondDest->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::red));
    QPixmap blue(8, 8);
    blue.fill(Qt::blue);
    // A second preview for the same side must be ignored, so the red of the first one remains.
    QVERIFY(QMetaObject::invokeMethod(&second, "showDestPreview", Q_ARG(ZFileItem, ZFileItem()), Q_ARG(QPixmap, blue)));
    QCOMPARE(secondDest->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::red));
    Q_UNUSED(destLabel)
}

// The whole path with real files: two images in plain colours, a different one for each side, so
// swapped previews would be noticed too.
void tst_RenameDialog::previewsFromRealPngs()
{
    // Rendered by the thumbnail worker and the image thumbnailer.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString src = m_dir.filePath(QStringLiteral("red.png"));
    QVERIFY(image.save(src, "PNG"));
    image.fill(Qt::blue);
    const QString dst = m_dir.filePath(QStringLiteral("blue.png"));
    QVERIFY(image.save(dst, "PNG"));

    RenameDialog dialog(nullptr, QString(), QUrl::fromLocalFile(src), QUrl::fromLocalFile(dst), RenameDialog_OfferOverwrite);
    dialog.show();
    auto *srcLabel = dialog.findChild<QLabel *>(QStringLiteral("srcPreview"));
    auto *destLabel = dialog.findChild<QLabel *>(QStringLiteral("destPreview"));
    // Thumbnails arrive asynchronously, so each side gets up to 20 seconds while events are
    // handled.
    QTRY_VERIFY_WITH_TIMEOUT(!srcLabel->pixmap(Qt::ReturnByValue).isNull(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!destLabel->pixmap(Qt::ReturnByValue).isNull(), 20000);
    const QImage srcShown = srcLabel->pixmap(Qt::ReturnByValue).toImage();
    const QImage destShown = destLabel->pixmap(Qt::ReturnByValue).toImage();
    // A fallback icon would also give a non-null pixmap, so the centre pixel has to prove that
    // this is the image. PNG is lossless, which allows an exact comparison of colours.
    QCOMPARE(srcShown.pixelColor(srcShown.width() / 2, srcShown.height() / 2), QColor(Qt::red));
    QCOMPARE(destShown.pixelColor(destShown.width() / 2, destShown.height() / 2), QColor(Qt::blue));
    // Kept at its own size: no scaling up to the label.
    QVERIFY(srcShown.width() <= 64);
}

// The dialogs are widgets, so the test needs a full QApplication.
VESK_TEST_MAIN_IMPL(tst_RenameDialog, QApplication)

#include "tst_renamedialog.moc"
