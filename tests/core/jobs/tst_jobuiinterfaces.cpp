#include "askuseractioninterface.h"
#include "jobtracker.h"
#include "jobuidelegateextension.h"
#include "jobuidelegatefactory.h"
#include "silentjobuiextension.h"
#include "vesktest.h"
#include "zjobtrackerinterface.h"
#include "zjobuidelegate.h"

#include <QtTest>

namespace
{
// Counts calls per overload, so a test can tell which of the two creation paths a request took.
class CountingFactory : public Vesk::JobUiDelegateFactoryV2
{
public:
    ZJobUiDelegate *newJobUiDelegate() const override
    {
        ++plainCalls;
        return new ZJobUiDelegate;
    }
    ZJobUiDelegate *newJobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *) const override
    {
        ++flaggedCalls;
        return new ZJobUiDelegate(flags);
    }
    // Mutable because the creation methods that count are const.
    mutable int plainCalls = 0;
    mutable int flaggedCalls = 0;
};

// Marks its delegates with automatic error handling, which is how factoryVersions recognises that
// one came from here.
class PlainFactory : public Vesk::JobUiDelegateFactory
{
public:
    ZJobUiDelegate *newJobUiDelegate() const override
    {
        return new ZJobUiDelegate(ZJobUiDelegate::AutoErrorHandlingEnabled);
    }
};

class NoQuestionsExtension : public VeskTest::SilentJobUiExtension
{
public:
    Vesk::SkipDialog_Result askSkip(ZJob *, Vesk::SkipDialog_Options, const QString &) override
    {
        return Vesk::AnswerSkip;
    }
};

// Adds nothing to the interface; only its address matters, to see whether the installed tracker is
// the one returned.
class RecordingTracker : public ZJobTrackerInterface
{
};
}

class tst_JobUiInterfaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answerValues_data();
    void answerValues();
    void noFactoryMeansNoDelegate();
    void factoryVersions();
    void defaultTrackerIsStable();
    void extensionDefaults();
};

void tst_JobUiInterfaces::answerValues_data()
{
    // These values cross library boundaries and are stored by callers.
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    // The expected side is a bare number on purpose: inserting an enumerator in the middle would
    // shift the later ones and fail here.
    QTest::newRow("cancel") << int(Vesk::AnswerCancel) << 0;
    QTest::newRow("rename") << int(Vesk::AnswerRename) << 1;
    QTest::newRow("auto-skip") << int(Vesk::AnswerAutoSkip) << 3;
    QTest::newRow("overwrite-all") << int(Vesk::AnswerOverwriteAll) << 5;
    QTest::newRow("resume-all") << int(Vesk::AnswerResumeAll) << 7;
    QTest::newRow("overwrite-when-older") << int(Vesk::AnswerOverwriteWhenOlder) << 10;
    QTest::newRow("replace-all") << int(Vesk::AnswerReplaceAll) << 12;
    QTest::newRow("no-rename option") << int(Vesk::RenameDialog_NoRename) << 0x40;
    QTest::newRow("no-content-compare option") << int(Vesk::RenameDialog_NoContentCompare) << 0x100;
    QTest::newRow("hide-retry option") << int(Vesk::SkipDialog_HideRetry) << 0x20;
    // Values are unique only within their own enum: 3 is also AnswerAutoSkip, and the 10 below is
    // also AnswerOverwriteWhenOlder.
    QTest::newRow("delete instead of trash") << int(Vesk::AskUserActionInterface::DeletionType::DeleteInsteadOfTrash) << 3;
    QTest::newRow("detailed warning box") << int(Vesk::JobUiDelegateExtension::WarningContinueCancelDetailed) << 10;
}

void tst_JobUiInterfaces::answerValues()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    QCOMPARE(value, expected);
}

// Must run before any factory is installed; both creation overloads have to give null then.
void tst_JobUiInterfaces::noFactoryMeansNoDelegate()
{
    QVERIFY(!Vesk::defaultJobUiDelegateFactory());
    QVERIFY(!Vesk::createDefaultJobUiDelegate());
    QVERIFY(!Vesk::createDefaultJobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, nullptr));
}

void tst_JobUiInterfaces::factoryVersions()
{
    CountingFactory v2;
    // One call to this setter fills both slots, so both getters return the same object.
    Vesk::setDefaultJobUiDelegateFactoryV2(&v2);
    QCOMPARE(Vesk::defaultJobUiDelegateFactory(), &v2);
    QCOMPARE(Vesk::defaultJobUiDelegateFactoryV2(), &v2);

    // Passing flags selects the second-version overload, and the caller owns the delegate
    // returned.
    std::unique_ptr<ZJobUiDelegate> flagged(Vesk::createDefaultJobUiDelegate(ZJobUiDelegate::AutoWarningHandlingEnabled, nullptr));
    QVERIFY(flagged);
    QVERIFY(flagged->isAutoWarningHandlingEnabled());
    QCOMPARE(v2.flaggedCalls, 1);

    // Setting a first-version factory keeps the second-version one in place.
    PlainFactory plain;
    Vesk::setDefaultJobUiDelegateFactory(&plain);
    QCOMPARE(Vesk::defaultJobUiDelegateFactory(), &plain);
    QCOMPARE(Vesk::defaultJobUiDelegateFactoryV2(), &v2);
    std::unique_ptr<ZJobUiDelegate> fromPlain(Vesk::createDefaultJobUiDelegate());
    QVERIFY(fromPlain->isAutoErrorHandlingEnabled());
    QCOMPARE(v2.plainCalls, 0);
    // Even empty flags go to the second-version factory, taking its counter from 1 to 2, while the
    // call without arguments above went to the plain one.
    std::unique_ptr<ZJobUiDelegate> stillV2(Vesk::createDefaultJobUiDelegate({}, nullptr));
    QCOMPARE(v2.flaggedCalls, 2);

    // Clearing the second version empties the first-version slot too, although that held a
    // different factory.
    Vesk::setDefaultJobUiDelegateFactoryV2(nullptr);
    QVERIFY(!Vesk::defaultJobUiDelegateFactory());
    QVERIFY(!Vesk::createDefaultJobUiDelegate());
}

void tst_JobUiInterfaces::defaultTrackerIsStable()
{
    // Kept to show later that the fallback is one lasting object, not a new one per call.
    ZJobTrackerInterface *first = Vesk::getJobTracker();
    QVERIFY(first);
    QCOMPARE(Vesk::getJobTracker(), first);

    RecordingTracker mine;
    Vesk::setJobTracker(&mine);
    QCOMPARE(Vesk::getJobTracker(), &mine);
    Vesk::setJobTracker(nullptr);
    // With nothing installed the do-nothing tracker comes back.
    QCOMPARE(Vesk::getJobTracker(), first);
}

void tst_JobUiInterfaces::extensionDefaults()
{
    QVERIFY(!Vesk::defaultJobUiDelegateExtension());
    NoQuestionsExtension extension;
    Vesk::setDefaultJobUiDelegateExtension(&extension);
    QCOMPARE(Vesk::defaultJobUiDelegateExtension(), &extension);
    QVERIFY(!extension.createClipboardUpdater(nullptr, Vesk::JobUiDelegateExtension::UpdateContent));
    // Nothing to compare: the call only has to return without a clipboard behind it.
    extension.updateUrlInClipboard(QUrl(QStringLiteral("file:///a")), QUrl(QStringLiteral("file:///b")));
    Vesk::setDefaultJobUiDelegateExtension(nullptr);
    QVERIFY(!Vesk::defaultJobUiDelegateExtension());
}

VESK_TEST_MAIN(tst_JobUiInterfaces)

#include "tst_jobuiinterfaces.moc"
