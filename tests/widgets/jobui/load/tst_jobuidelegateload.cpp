// What loading VeskWidgets alone does: this suite uses nothing of the
// library (it reads class names from meta-objects), so whatever it finds
// was installed by the library's load-time registration.

#include "askuseractioninterface.h"
#include "jobuidelegateextension.h"
#include "jobuidelegatefactory.h"
#include "../jobuitestsupport.h"
#include "statjob.h"
#include "vesktest.h"
#include "zdialogjobuidelegate.h"
#include "zjobuidelegate.h"

#include <QApplication>
#include <QWidget>

#include <memory>

using namespace Vesk;
using namespace JobUiTestSupport;

class tst_JobUiDelegateLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the delegates made without any setup by the test: one with default arguments, one
    // with flags and a window.
    void defaultDelegates();
    void defaultExtension();
    void factoryJobsFindTheHandler();
};

void tst_JobUiDelegateLoad::defaultDelegates()
{
    QVERIFY(defaultJobUiDelegateFactory());
    // The cast brings both pointers to the same base type, which QCOMPARE needs and which makes
    // the addresses comparable. It shows that the old and the new accessor hand out one and the
    // same factory object.
    QCOMPARE(static_cast<JobUiDelegateFactory *>(defaultJobUiDelegateFactoryV2()), defaultJobUiDelegateFactory());

    std::unique_ptr<ZJobUiDelegate> plain(createDefaultJobUiDelegate());
    QVERIFY(plain);
    QCOMPARE(plain->metaObject()->className(), "Vesk::JobUiDelegate");
    // childClasses() sorts its names and defaultHandlerClasses is written in that order, so the
    // order in which the handlers were created does not matter. A handler that is missing, extra
    // or doubled fails the comparison.
    QCOMPARE(childClasses(plain.get()), defaultHandlerClasses);
    QVERIFY(!plain->isAutoErrorHandlingEnabled());

    // Declared before the delegate that points to it, so the delegate is destroyed first.
    QWidget window;
    // With the value 3 both automatic error and warning handling must be on, while the plain
    // delegate above has error handling off.
    std::unique_ptr<ZJobUiDelegate> windowed(createDefaultJobUiDelegate(ZJobUiDelegate::Flags(3), &window));
    QVERIFY(windowed);
    QCOMPARE(windowed->metaObject()->className(), "Vesk::JobUiDelegate");
    QCOMPARE(childClasses(windowed.get()), defaultHandlerClasses);
    QVERIFY(windowed->isAutoErrorHandlingEnabled());
    QVERIFY(windowed->isAutoWarningHandlingEnabled());
    auto *dialogDelegate = qobject_cast<ZDialogJobUiDelegate *>(windowed.get());
    QVERIFY(dialogDelegate);
    QCOMPARE(dialogDelegate->window(), &window);
}

void tst_JobUiDelegateLoad::defaultExtension()
{
    JobUiDelegateExtension *extension = defaultJobUiDelegateExtension();
    QVERIFY(extension);
    // The extension is the extension part of a widget delegate of its own.
    auto *object = dynamic_cast<QObject *>(extension);
    QVERIFY(object);
    QCOMPARE(object->metaObject()->className(), "Vesk::JobUiDelegate");
    // The extension part may lie at another address than the QObject part. qt_metacast() returns
    // the address of the part it is asked for by name, so it is compared with the extension
    // pointer and not with object.
    QCOMPARE(object->qt_metacast("JobUiDelegateExtension"), static_cast<void *>(extension));
    QCOMPARE(childClasses(object), defaultHandlerClasses);
}

// Follows the way a job takes to its ask-user handler: the job gets the default delegate and
// extension, and the handler found for it must be a child of that very delegate. The job runs
// last, so that nothing touches it once it has finished.
void tst_JobUiDelegateLoad::factoryJobsFindTheHandler()
{
    StatJob *job = Vesk::stat(QUrl::fromLocalFile(QDir::tempPath()), HideProgress);
    QVERIFY(job->uiDelegate());
    QCOMPARE(job->uiDelegate()->metaObject()->className(), "Vesk::JobUiDelegate");
    QCOMPARE(job->uiDelegateExtension(), defaultJobUiDelegateExtension());
    AskUserActionInterface *askUser = findAskUserActionInterface(job);
    QVERIFY(askUser);
    QCOMPARE(askUser->metaObject()->className(), "Vesk::WidgetsAskUserActionHandler");
    QCOMPARE(askUser->parent(), job->uiDelegate());
    QVERIFY(job->exec());
}

// Written out by hand because the test environment has to be set up before QApplication is
// constructed.
int main(int argc, char **argv)
{
    VeskTest::setupTestEnvironment();
    QApplication app(argc, argv);
    tst_JobUiDelegateLoad tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_jobuidelegateload.moc"
