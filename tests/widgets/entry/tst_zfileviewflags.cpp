// The sort and view tests of ZFile, in one table: for each pair of sort
// and view flags, the names of the tests that answer true.

#include "vesktest.h"
#include "zfile.h"

#include <functional>

// Each row gives the complete set of tests that must answer true, so a test that wrongly answers
// true fails as surely as one that wrongly answers false.
class tst_ZFileViewFlags : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flags_data();
    void flags();
};

void tst_ZFileViewFlags::flags_data()
{
    // The flags travel as plain numbers, which lets rows hold values that no enumerator names,
    // such as 0x300.
    QTest::addColumn<int>("sort");
    QTest::addColumn<int>("view");
    QTest::addColumn<QStringList>("trueTests");

    auto row = [](const char *name, int sort, int view, const QStringList &trueTests) {
        QTest::newRow(name) << sort << view << trueTests;
    };
    row("name order, default view", QDir::Name, ZFile::Default, {"isSortByName", "isDefaultView"});
    row("time", QDir::Time, ZFile::Simple, {"isSortByDate", "isSimpleView"});
    row("size", QDir::Size, ZFile::Detail, {"isSortBySize", "isDetailView"});
    row("type", QDir::Type, ZFile::SeparateDirs, {"isSortByType", "isSeparateDirs"});
    // QDir::Unsorted is 3, the bits of Time (1) and Size (2) together, and each test looks at its
    // own bit.
    row("unsorted counts as time and size", QDir::Unsorted, ZFile::PreviewContents, {"isSortByDate", "isSortBySize", "isPreviewContents"});
    row("name with folders first", QDir::Name | QDir::DirsFirst, ZFile::PreviewInfo, {"isSortByName", "isSortDirsFirst", "isPreviewInfo"});
    // The modifiers set bits in the low byte too (0x10 and 0x08), yet the order is still by name:
    // only the time, size and type bits speak against it.
    row("case-insensitive, reversed", QDir::IgnoreCase | QDir::Reversed, ZFile::Tree, {"isSortByName", "isSortCaseInsensitive", "isTreeView"});
    // DirsLast must not be taken for DirsFirst.
    row("type beside other modifiers", QDir::Type | QDir::LocaleAware | QDir::DirsLast, ZFile::DetailTree, {"isSortByType", "isDetailTreeView"});
    // Only the low byte holds sort keys: QDir::NoSort (-1) sets every bit.
    row("no sort", QDir::NoSort, ZFile::Simple | ZFile::Detail,
        {"isSortByDate", "isSortBySize", "isSortByType", "isSortDirsFirst", "isSortCaseInsensitive", "isSimpleView", "isDetailView"});
    // 0x7f sets seven bits, one for each named view, so all the view tests but isDefaultView
    // answer true.
    row("time with a bit above the low byte, every view bit", 0x100 | QDir::Time, 0x7f,
        {"isSortByDate", "isSimpleView", "isDetailView", "isSeparateDirs", "isPreviewContents", "isPreviewInfo", "isTreeView", "isDetailTreeView"});
    // The low byte of 0x300 is 0, which is QDir::Name. The view 0x100 matches no view bit, but
    // being non-zero it is not the default either.
    row("bits above the low byte alone are name order", 0x300, 0x100, {"isSortByName"});
    // The default view is 0 only; no other value is the default.
    row("unknown view bit is not the default", QDir::Name, 0x80, {"isSortByName"});
}

void tst_ZFileViewFlags::flags()
{
    QFETCH(int, sort);
    QFETCH(int, view);
    QFETCH(QStringList, trueTests);

    const QDir::SortFlags sortFlags(sort);
    const ZFile::FileView viewFlags = ZFile::FileView(view);
    // Pairs the name used in the rows with the call it stands for. A test added to ZFile goes
    // unchecked until it is listed here. The calls capture the flags by reference and are made
    // while this function still runs.
    const QList<QPair<QString, std::function<bool()>>> tests{
        {QStringLiteral("isSortByName"), [&] { return ZFile::isSortByName(sortFlags); }},
        {QStringLiteral("isSortBySize"), [&] { return ZFile::isSortBySize(sortFlags); }},
        {QStringLiteral("isSortByDate"), [&] { return ZFile::isSortByDate(sortFlags); }},
        {QStringLiteral("isSortByType"), [&] { return ZFile::isSortByType(sortFlags); }},
        {QStringLiteral("isSortDirsFirst"), [&] { return ZFile::isSortDirsFirst(sortFlags); }},
        {QStringLiteral("isSortCaseInsensitive"), [&] { return ZFile::isSortCaseInsensitive(sortFlags); }},
        {QStringLiteral("isDefaultView"), [&] { return ZFile::isDefaultView(viewFlags); }},
        {QStringLiteral("isSimpleView"), [&] { return ZFile::isSimpleView(viewFlags); }},
        {QStringLiteral("isDetailView"), [&] { return ZFile::isDetailView(viewFlags); }},
        {QStringLiteral("isSeparateDirs"), [&] { return ZFile::isSeparateDirs(viewFlags); }},
        {QStringLiteral("isPreviewContents"), [&] { return ZFile::isPreviewContents(viewFlags); }},
        {QStringLiteral("isPreviewInfo"), [&] { return ZFile::isPreviewInfo(viewFlags); }},
        {QStringLiteral("isTreeView"), [&] { return ZFile::isTreeView(viewFlags); }},
        {QStringLiteral("isDetailTreeView"), [&] { return ZFile::isDetailTreeView(viewFlags); }},
    };

    QStringList answeredTrue;
    for (const auto &test : tests) {
        if (test.second()) {
            answeredTrue.append(test.first);
        }
    }
    // Both lists are sorted, so a row may name its tests in whatever order reads best.
    trueTests.sort();
    answeredTrue.sort();
    QCOMPARE(answeredTrue, trueTests);
}

VESK_TEST_MAIN(tst_ZFileViewFlags)
#include "tst_zfileviewflags.moc"
