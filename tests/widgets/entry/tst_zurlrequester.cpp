/*
 * Checks the URL entry field with its file dialog, in its line edit and combo box forms, and the
 * small dialog built around it. Text goes in through setText() or key presses and comes out as a
 * URL; mode and filters set on the requester must reach the file dialog, and the mode its
 * completion as well; an accepted file dialog must write its choice back. Each slot makes its own
 * widgets, so they share no state and can run in any order.
 */
#include "dialogdriver.h"
#include "vesktest.h"

#include <zurlcompletion.h>
#include <zurlrequester.h>
#include <zurlrequesterdialog.h>

#include <zcombobox.h>
#include <zlineedit.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

class tst_ZUrlRequester : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase()
    {
        // Runs once after the last slot, so it covers the line edits of every slot before it.
        QVERIFY(finishLineEditFades());
    }

    void url_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QUrl>("expected");
        // Empty text gives an empty URL and not the start folder.
        QTest::newRow("nothing") << "" << QUrl();
        QTest::newRow("home") << "~/x" << QUrl::fromLocalFile(QDir::homePath() + "/x");
        // Only a relative name is put under the start folder, "/start" and "x" giving "/start/x";
        // the home, absolute and remote rows must ignore it.
        QTest::newRow("relative") << "x" << QUrl::fromLocalFile("/start/x");
        QTest::newRow("absolute") << "/etc/hosts" << QUrl::fromLocalFile("/etc/hosts");
        QTest::newRow("remote") << "vesktest://host/a b" << QUrl(QStringLiteral("vesktest://host/a b"));
    }
    void url()
    {
        QFETCH(QString, text);
        QFETCH(QUrl, expected);
        ZUrlRequester requester;
        requester.setStartDir(QUrl::fromLocalFile(QStringLiteral("/start")));
        requester.setText(text);
        QCOMPARE(requester.url(), expected);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        QTest::addColumn<QString>("back");
        // A filter line has the patterns first and the label after the bar; the name filter turns
        // them round and puts the patterns in brackets. The last column is what filter() makes of
        // it on the way back.
        QTest::newRow("labelled") << "*.cpp|Sources" << QStringList{"Sources (*.cpp)"} << "*.cpp|Sources";
        // Blanks around patterns and label are cut off, the empty line vanishes, and a pattern
        // without a label stays bare, so what filter() returns is tidier than what was set.
        QTest::newRow("two lines, blanks trimmed") << " *.h *.hpp | Headers \n\n*.txt" << QStringList{"Headers (*.h *.hpp)", "*.txt"}
                                                   << "*.h *.hpp|Headers\n*.txt";
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        QFETCH(QString, back);
        ZUrlRequester requester;
        requester.setFilter(filter);
        QCOMPARE(requester.nameFilters(), nameFilters);
        QCOMPARE(requester.filter(), back);
        // Bare patterns reach the dialog labelled with themselves.
        requester.setNameFilter(QStringLiteral("*.a;;Images (*.png)"));
        QCOMPARE(requester.fileDialog()->nameFilters(), (QStringList{"*.a (*.a)", "Images (*.png)"}));
    }

    void modeDecidesDialogAndCompletion()
    {
        ZUrlRequester requester;
        QFileDialog *dialog = requester.fileDialog();
        // The dialog is made once and kept, so settings made on it last until the next call.
        QCOMPARE(requester.fileDialog(), dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        // The dialog already exists here, so the new mode has to reach it as well as the
        // completion.
        requester.setMode(ZFile::Directory);
        QCOMPARE(requester.completionObject()->mode(), ZUrlCompletion::DirectoryCompletion);
        // Asked for again after the change of mode, so the test does not rely on the earlier
        // pointer still being the dialog in use.
        QFileDialog *folderDialog = requester.fileDialog();
        QCOMPARE(folderDialog->fileMode(), QFileDialog::Directory);
        QVERIFY(folderDialog->testOption(QFileDialog::ShowDirsOnly));
        // Files in the plural lets several be picked, and completion goes back from folders to
        // files.
        requester.setMode(ZFile::Files | ZFile::ExistingOnly);
        QCOMPARE(requester.completionObject()->mode(), ZUrlCompletion::FileCompletion);
        QCOMPARE(requester.fileDialog()->fileMode(), QFileDialog::ExistingFiles);
    }

    void acceptingTheDialog()
    {
        QTemporaryDir dir;
        QVERIFY(VeskTest::writeFile(dir.filePath("chosen"), "x"));
        ZUrlRequester requester;
        requester.setFileDialogModality(Qt::NonModal);
        QSignalSpy selected(&requester, &ZUrlRequester::urlSelected);
        QFileDialog *dialog = requester.fileDialog();
        // Qt's own dialog behaves alike on all platforms and takes a selection without being
        // shown.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setDirectory(dir.path());
        dialog->selectFile(dir.filePath("chosen"));
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and being virtual it still runs the file dialog's version.
        static_cast<QDialog *>(dialog)->accept();
        QCOMPARE(selected.count(), 1);
        QCOMPARE(requester.url(), QUrl::fromLocalFile(dir.filePath("chosen")));
        // No start folder was set, so it follows the chosen file, with a closing slash.
        QCOMPARE(requester.startDir(), QUrl::fromLocalFile(dir.path() + "/"));
        // A start folder set by the caller stays.
        requester.setStartDir(QUrl::fromLocalFile(QStringLiteral("/fixed")));
        dialog->selectFile(dir.filePath("chosen"));
        static_cast<QDialog *>(dialog)->accept();
        QCOMPARE(requester.startDir(), QUrl::fromLocalFile(QStringLiteral("/fixed")));
    }

    void readOnlyComboAddsText()
    {
        // This variant has a combo box and no line edit, so text can be shown only if it is one of
        // the entries.
        ZUrlComboRequester requester;
        QVERIFY(requester.comboBox());
        QVERIFY(!requester.lineEdit());
        requester.comboBox()->addItem(QStringLiteral("first"));
        // Not among the entries yet, so it is added as the second row and made current.
        requester.setText(QStringLiteral("second"));
        QCOMPARE(requester.comboBox()->count(), 2);
        QCOMPARE(requester.comboBox()->currentIndex(), 1);
        // Already an entry, so it is selected and the count stays at 2.
        requester.setText(QStringLiteral("first"));
        QCOMPARE(requester.comboBox()->count(), 2);
        QCOMPARE(requester.text(), QStringLiteral("first"));
    }

    // A typed path completes from the real folder; the popup shows the whole
    // list once the listing thread has ended.
    void completesTypedPathInWindow()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 30; ++i) {
            QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("entry%1").arg(i)), "x"));
        }
        QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("other")), "x"));
        QWidget window;
        auto *requester = new ZUrlRequester(&window);
        requester->lineEdit()->setCompletionMode(ZCompletion::CompletionPopup);
        window.show();
        // Key presses and the popup need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        requester->setFocus();
        QTest::keyClicks(requester->lineEdit(), dir.path() + QStringLiteral("/en"));
        QTRY_VERIFY(!requester->completionObject()->isRunning());
        // May still be null when no completion box has been made; the check below tests the
        // pointer before it uses it.
        QAbstractItemView *box = requester->lineEdit()->completionBox();
        QTRY_VERIFY(box && box->isVisible());
        // All thirty "entry" files and not "other", which does not fit the typed "en".
        QTRY_COMPARE(box->model()->rowCount(), 30);
        QVERIFY(box->model()->index(0, 0).data().toString().startsWith(dir.path() + QStringLiteral("/entry")));
    }

    void dialogEnablesOk()
    {
        ZUrlRequesterDialog dialog(QUrl(), nullptr);
        QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QVERIFY(!ok->isEnabled());
        dialog.urlRequester()->lineEdit()->setText(QStringLiteral("   "));
        QVERIFY(!ok->isEnabled());
        // Blanks are ignored only when deciding whether there is any text; the URL below keeps the
        // leading one in the file name.
        dialog.urlRequester()->lineEdit()->setText(QStringLiteral(" x"));
        QVERIFY(ok->isEnabled());
        // Typing alone selects nothing; the URL is taken over when the dialog is accepted.
        QVERIFY(dialog.selectedUrl().isEmpty());
        dialog.accept();
        QCOMPARE(dialog.selectedUrl().fileName(), QStringLiteral(" x"));
    }

    void getUrlCancelledGivesNothing()
    {
        // Has to be queued before getUrl(), which blocks in an event loop of its own; the timer
        // fires inside that loop and cancels the dialog.
        QTimer::singleShot(0, this, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
        });
        // Cancelling returns an empty URL, not the folder the dialog was opened with.
        QVERIFY(ZUrlRequesterDialog::getUrl(QUrl::fromLocalFile(QDir::homePath())).isEmpty());
    }
};

VESK_TEST_MAIN_IMPL(tst_ZUrlRequester, QApplication)

#include "tst_zurlrequester.moc"
