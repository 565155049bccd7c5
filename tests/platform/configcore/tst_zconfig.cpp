/*
 * Checks the configuration classes from the text of a file up to shared objects: parsing, typed
 * values, the layers of system, global and user files, and what sync() writes back. The usual path
 * is to write a file, open a ZConfig on it, read or change it through ZConfigGroup, and then
 * compare the raw bytes or open a second ZConfig, so that the answer comes from disk and not from
 * memory. Many tests work on files in a temporary folder; those on layers and sharing use bare
 * names, which resolve to the user and system folders. These folders are common to all tests, so a
 * test that writes brixglobals removes it at its end.
 */
#include "vesktest.h"

#include <zconfig.h>
#include <zconfiggroup.h>
#include <zsharedconfig.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPoint>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

namespace
{
// A file that cannot be opened gives empty contents, so a comparison with the expected bytes fails
// by itself and callers need no check of their own.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString userConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// The system folder that the test environment points XDG_CONFIG_DIRS at.
QString systemConfigDir()
{
    // Takes the first entry if the variable lists several folders; initTestCase() checks that Qt
    // searches this folder too.
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_DIRS")).section(QLatin1Char(':'), 0, 0);
}

// Walks from the outermost group inwards: {"Outer", "Inner"} opens Outer and then its child Inner.
// The path must hold at least one element because first() is called on it. The group is built on a
// pointer to config, so config has to outlive it.
ZConfigGroup nestedGroup(ZConfig &config, const QStringList &path)
{
    ZConfigGroup group(&config, path.first());
    for (int i = 1; i < path.size(); ++i) {
        group = group.group(path.at(i));
    }
    return group;
}

// QVariant cannot compare the list types it does not know.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // The types are compared first because QVariant's own comparison may convert: an int 1 could
    // then equal a qint64 1, and a value read back with the wrong type would go unnoticed.
    if (a.userType() != b.userType()) {
        return false;
    }
    if (a.userType() == qMetaTypeId<QList<int>>()) {
        return a.value<QList<int>>() == b.value<QList<int>>();
    }
    if (a.userType() == qMetaTypeId<QList<QUrl>>()) {
        return a.value<QList<QUrl>>() == b.value<QList<QUrl>>();
    }
    return a == b;
}

// Changes the default locale for a scope. It goes back to the C locale and not to the one set
// before, which fits because initTestCase() makes sure that the tests start in C. Guards must
// therefore not be nested: after the inner one, the outer scope would go on in C.
class LocaleGuard
{
public:
    explicit LocaleGuard(const QString &name)
    {
        QLocale::setDefault(QLocale(name));
    }
    // A destructor also runs when a failing QCOMPARE returns early, so a failure under de_DE does
    // not change the locale of later tests.
    ~LocaleGuard()
    {
        QLocale::setDefault(QLocale::c());
    }
};
}

// Qt Test runs the private slots in the order of their declaration, and a slot with a matching
// _data() slot once for each of its rows.
class tst_ZConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parsing_data();
    void parsing();
    void malformedFilesAreSafe();
    void localizedKeys_data();
    void localizedKeys();
    void typedRoundTrip_data();
    void typedRoundTrip();
    void groupNamesRoundTrip_data();
    void groupNamesRoundTrip();
    void listForms();
    void invalidValuesReadAsDefault_data();
    void invalidValuesReadAsDefault();
    void pathEntries_data();
    void pathEntries();
    void cascade();
    void deletedGroupHidesSystemValues();
    void globalWrites();
    void syncWritesOnlyChanges();
    void syncDeletes();
    void syncLeavesUntouchedFileAlone();
    void syncAroundBrokenHeaders_data();
    void syncAroundBrokenHeaders();
    void syncOfManySections();
    void syncRefusesUnreadableTarget();
    void inMemoryConfigWritesNothing();
    void nonPersistentWritesStayInMemory();
    void nestedGroups();
    void entryMapAndKeyList();
    void sharedConfigs();
    void reparsePicksUpExternalChanges();
    void rollbackAndMarkAsClean();

private:
    // One temporary folder for the whole run, deleted together with the test object. Tests keep
    // apart by using different file names in it; tests with rows write their file anew or remove
    // it before each row.
    QTemporaryDir m_dir;
};

void tst_ZConfig::initTestCase()
{
    // If a check in initTestCase() fails, Qt Test runs none of the other tests, so a missing
    // folder or a wrong locale shows up here and not as a string of puzzling failures.
    QVERIFY(m_dir.isValid());
    QCOMPARE(QLocale().name(), QStringLiteral("C"));
    // The cascade relies on the test environment's system folder being the
    // lowest-priority folder of the location.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The user's folder has to come first, as cascade() expects the user's values to win over
    // those of the system.
    QCOMPARE(folders.first(), userConfigDir());
    QVERIFY2(folders.contains(systemConfigDir()), qPrintable(folders.join(QLatin1Char(' '))));
}

// The group column is a path for nestedGroup(). A row that expects <missing> says that the key
// cannot be read at all, which is different from the empty string of a key with nothing after its
// =.
void tst_ZConfig::parsing_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString missing = QStringLiteral("<missing>");
    // One null string and not an empty list: nestedGroup() needs a first element, and the empty
    // name opens the group of the entries above any header.
    const QStringList top{QString()};
    const QStringList general{QStringLiteral("General")};

    QTest::newRow("default group before any header") << QByteArray("a=1\n[General]\na=2\n") << top << "a" << "1";
    QTest::newRow("<default> names the top group") << QByteArray("a=1\n[General]\na=2\n") << QStringList{"<default>"} << "a" << "1";
    QTest::newRow("explicit <default> header") << QByteArray("[General]\na=2\n[<default>]\nb=3\n") << top << "b" << "3";
    QTest::newRow("group entry") << QByteArray("a=1\n[General]\na=2\n") << general << "a" << "2";
    QTest::newRow("nested group") << QByteArray("[Outer][Inner]\nk=v\n") << QStringList{"Outer", "Inner"} << "k" << "v";
    QTest::newRow("nested is not the parent") << QByteArray("[Outer][Inner]\nk=v\n") << QStringList{"Outer"} << "k" << missing;
    // Blanks around the key and the value are dropped, those inside the value stay. A value that
    // needs blanks at its ends has to write them as \s.
    QTest::newRow("blanks around = trimmed") << QByteArray("[General]\n  key  =   value with  inner  spaces   \n") << general << "key"
                                            << "value with  inner  spaces";
    // Only the first = separates the key from the value; the later ones are part of the value.
    QTest::newRow("value holding =") << QByteArray("[General]\nurl=http://h/?a=b&c==d\n") << general << "url" << "http://h/?a=b&c==d";
    QTest::newRow("key holding /") << QByteArray("[General]\nsome/path=x\n") << general << "some/path" << "x";
    QTest::newRow("empty value") << QByteArray("[General]\nk=\n") << general << "k" << "";
    QTest::newRow("escapes") << QByteArray("[General]\nk=a\\nb\\tc\\\\d\\x41\\re\n") << general << "k" << "a\nb\tc\\dA\re";
    // Trimming has to come before decoding. The value \s two \s has one escaped and one real blank
    // at both ends, and all four must survive.
    QTest::newRow("escaped blanks at both ends") << QByteArray("[General]\nk=\\s two \\s\n") << general << "k" << "  two  ";
    // An unknown escape keeps its backslash. This is also what leaves \, intact for the code that
    // splits lists at commas.
    QTest::newRow("unknown escape kept") << QByteArray("[General]\nk=a\\qb\\,c\n") << general << "k" << "a\\qb\\,c";
    // \xZ1 has no hex digit after the x and \x4 has just one, so neither is a complete escape and
    // both stay as text.
    QTest::newRow("broken hex escape kept") << QByteArray("[General]\nk=\\xZ1\\x4\n") << general << "k" << "\\xZ1\\x4";
    QTest::newRow("utf-8") << QByteArray("[General]\nk=gr\xc3\xbc\xc3\x9f\n") << general << "k" << QString::fromUtf8("gr\xc3\xbc\xc3\x9f");
    QTest::newRow("comment is not a key") << QByteArray("[General]\n# k=1\n  #k=2\n") << general << "k" << missing;
    QTest::newRow("comment between entries") << QByteArray("[General]\n# note\nk=1\n") << general << "k" << "1";
    QTest::newRow("last duplicate wins") << QByteArray("[General]\nk=1\nk=2\n") << general << "k" << "2";
    // Looks for a key of the first section, because it is the second [General] header that could
    // wrongly start the group afresh.
    QTest::newRow("repeated group header continues it") << QByteArray("[General]\na=1\n[Other]\nb=2\n[General]\nc=3\n") << general << "a" << "1";
    QTest::newRow("crlf line ends") << QByteArray("[General]\r\nk=v\r\n") << general << "k" << "v";
    // The three leading bytes are the UTF-8 byte-order mark. Taken as text, they would keep the
    // first line from starting with [, and k would not end up in General.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[General]\nk=v\n") << general << "k" << "v";
    QTest::newRow("no final newline") << QByteArray("[General]\nk=v") << general << "k" << "v";
    QTest::newRow("line without = ignored") << QByteArray("[General]\njunk line\nk=v\n") << general << "k" << "v";
    QTest::newRow("empty key ignored") << QByteArray("[General]\n=v\nk=w\n") << general << "k" << "w";
    // After a broken header the parser is in no group until the next valid one. If it stayed in
    // General, k=2 would replace k=1.
    QTest::newRow("entries below a broken header dropped") << QByteArray("[General]\nk=1\n[Broken\nk=2\n") << general << "k" << "1";
    QTest::newRow("header with trailing junk is broken") << QByteArray("[General]\nk=1\n[Other]junk\nk=2\n") << general << "k" << "1";
    QTest::newRow("empty header is broken") << QByteArray("[General]\nk=1\n[]\nk=2\n") << general << "k" << "1";
    QTest::newRow("valid header after a broken one") << QByteArray("[Broken\nk=2\n[General]\nk=3\n") << general << "k" << "3";
    // The [$i] marks are read and dropped: the group is still called General, the key is still k,
    // and the mark alone on the first line does not count as a broken header.
    QTest::newRow("lock-down marks ignored") << QByteArray("[$i]\n[General][$i]\nk[$i]=v\n") << general << "k" << "v";
    QTest::newRow("deletion mark hides") << QByteArray("[General]\nk=1\nk[$d]\n") << general << "k" << missing;
    QTest::newRow("escaped bracket in group name") << QByteArray("[a\\x5db]\nk=v\n") << QStringList{"a]b"} << "k" << "v";
    // The length has to be given because the text holds NUL bytes, at which a plain C string would
    // end. It is the sum of the three lines with their line ends, 10 + 5 + 4 = 19, and must be
    // changed along with the text.
    QTest::newRow("nul bytes do not stop parsing") << QByteArray::fromRawData("[General]\nj=\0\0\nk=v\n", 19) << general << "k" << "v";
}

void tst_ZConfig::parsing()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, group);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(QStringLiteral("parsing"));
    QVERIFY(VeskTest::writeFile(path, contents));
    ZConfig config(path, ZConfig::SimpleConfig);
    QCOMPARE(nestedGroup(config, group).readEntry(key, QStringLiteral("<missing>")), expected);
}

void tst_ZConfig::malformedFilesAreSafe()
{
    // Nothing here may crash, hang or read into the wrong group.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i) {
        // 7919 is odd, so the products run through all 256 byte values in every 256 steps. The
        // garbage thus contains line ends, brackets, = and NUL, and is the same in every run.
        garbage += char((i * 7919) % 256);
    }
    const QByteArray longLine = "[General]\nk=" + QByteArray(2 * 1024 * 1024, 'x') + "\nafter=1\n";
    // The two lines that start with [a][ are unfinished headers and must not create a group named
    // a. The line after them belongs to no group, and [ok] has to be found all the same.
    const QByteArray brackets = "[[[[]]]]\n[a][\n[a][b\n]]]=x\n[ok]\nk=1\n";
    for (const QByteArray &contents : {garbage, longLine, brackets}) {
        const QString path = m_dir.filePath(QStringLiteral("malformed"));
        QVERIFY(VeskTest::writeFile(path, contents));
        {
            // The block ends the life of the writing object, so that the next one can only know
            // what is on disk.
            ZConfig config(path, ZConfig::SimpleConfig);
            (void)config.groupList();
            (void)config.entryMap();
            // Merging into such a file keeps it and adds a readable group.
            config.group("Added").writeEntry("k", 1);
            QVERIFY(config.sync());
        }
        // Comparing the first line is enough to show that the old text was kept and the new group
        // did not replace it.
        QVERIFY(readFile(path).startsWith(contents.left(contents.indexOf('\n'))));
        ZConfig config(path, ZConfig::SimpleConfig);
        QCOMPARE(config.group("Added").readEntry("k", 0), 1);
    }
    {
        // The file still holds the contents that came last in the loop, so this block depends on
        // brackets standing at the end of that list.
        ZConfig config(m_dir.filePath(QStringLiteral("malformed")), ZConfig::SimpleConfig);
        QCOMPARE(config.group("ok").readEntry("k", 0), 1);
        QVERIFY(!config.hasGroup(QStringLiteral("a")));
    }
    {
        QVERIFY(VeskTest::writeFile(m_dir.filePath(QStringLiteral("malformed")), longLine));
        ZConfig config(m_dir.filePath(QStringLiteral("malformed")), ZConfig::SimpleConfig);
        // The long value must arrive uncut, at 2097152 characters, and the line after it must
        // still be parsed.
        QCOMPARE(config.group("General").readEntry("k", QString()).size(), 2 * 1024 * 1024);
        QCOMPARE(config.group("General").readEntry("after", 0), 1);
    }
    {
        // A folder where the file should be reads as empty and cannot be written.
        const QString folder = m_dir.filePath(QStringLiteral("folderrc"));
        QVERIFY(QDir().mkpath(folder));
        // Both warnings are announced before the object exists, as the first one already appears
        // when it tries to read the folder.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Not reading configuration file .*folderrc")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Not writing configuration file .*folderrc")));
        ZConfig config(folder, ZConfig::SimpleConfig);
        QVERIFY(config.groupList().isEmpty());
        config.group("G").writeEntry("k", 1);
        QVERIFY(!config.sync());
        // A failed sync() keeps the change pending. markAsClean() then gives it up, so that
        // nothing is left to write when config is destroyed.
        QVERIFY(config.isDirty());
        config.markAsClean();
    }
}

// The expected texts follow from the file in localizedKeys(), which has Name, Name[de] and
// Name[de_DE]. de_AT has no key of its own and takes de, de_DE has an exact match, and fr_FR finds
// neither and takes the plain key.
void tst_ZConfig::localizedKeys_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("C takes the plain key") << "C" << "Plain";
    QTest::newRow("language match") << "de_AT" << "Deutsch";
    QTest::newRow("full name beats language") << "de_DE" << "Deutschland";
    QTest::newRow("no variant falls back") << "fr_FR" << "Plain";
}

void tst_ZConfig::localizedKeys()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(QStringLiteral("localized"));
    // Name[$e]junk has no = and must not disturb the other Name lines. Comment has a German
    // variant but no plain key to fall back on.
    QVERIFY(VeskTest::writeFile(path, "[Desktop Entry]\nName=Plain\nName[de]=Deutsch\nName[de_DE]=Deutschland\nName[$e]junk\nComment[de]=Nur deutsch\n"));
    // Set before the file is opened, so that the locale is in force no matter whether a variant is
    // chosen while parsing or while reading.
    const LocaleGuard guard(locale);
    ZConfig config(path, ZConfig::SimpleConfig);
    const ZConfigGroup group(&config, "Desktop Entry");
    QCOMPARE(group.readEntry("Name", QString()), expected);
    QCOMPARE(group.entryMap().value(QStringLiteral("Name")), expected);
    // The file has three variants of Name, but callers must see one key, without the language in
    // its name.
    QCOMPARE(group.keyList().count(QStringLiteral("Name")), 1);
    // A key that exists only for another language is not there for us.
    const bool german = locale.startsWith(QLatin1String("de"));
    QCOMPARE(group.hasKey("Comment"), german);
    QCOMPARE(group.keyList().contains(QStringLiteral("Comment")), german);
}

// The key is part of the row because keys need escaping as much as values do: a =, a leading [ or
// #, outer blanks or an ending such as [$d] would otherwise be read back as syntax. The type of
// the variant decides how the value is written and read.
void tst_ZConfig::typedRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("plain string") << "s" << QVariant(QStringLiteral("hello"));
    QTest::newRow("string with everything") << "s" << QVariant(QStringLiteral("  lead\\ing = x\n\ttab # not a comment ;, trail  "));
    QTest::newRow("string starting with [") << "s" << QVariant(QStringLiteral("[Group]"));
    QTest::newRow("string starting with #") << "s" << QVariant(QStringLiteral("#hash"));
    QTest::newRow("unicode") << "s" << QVariant(QString::fromUtf8("\xe2\x82\xac \xf0\x9f\x98\x80"));
    // The literal is split after \x7f because a hex escape takes in all hex digits that follow,
    // and b is one.
    QTest::newRow("control characters") << "s" << QVariant(QString::fromLatin1("a\x01\x7f" "b"));
    QTest::newRow("key with / and =") << "a/b=c" << QVariant(QStringLiteral("v"));
    QTest::newRow("key starting with [") << "[k" << QVariant(QStringLiteral("v"));
    QTest::newRow("key starting with #") << "#k" << QVariant(QStringLiteral("v"));
    QTest::newRow("key with blanks") << " k k " << QVariant(QStringLiteral("v"));
    QTest::newRow("key like a deletion mark") << "k[$d]" << QVariant(QStringLiteral("v"));
    // If the end of this key were taken for an expansion mark, the read would return the home
    // folder and not the text $HOME.
    QTest::newRow("key like an expansion mark") << "k[$e]" << QVariant(QStringLiteral("$HOME"));
    QTest::newRow("int") << "i" << QVariant(-42);
    // 4000000000 is above 2147483647, the largest int, so a detour through int would lose it.
    QTest::newRow("uint") << "u" << QVariant(4000000000u);
    QTest::newRow("qint64") << "l" << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("quint64") << "ul" << QVariant(std::numeric_limits<quint64>::max());
    QTest::newRow("bool true") << "b" << QVariant(true);
    QTest::newRow("bool false") << "b" << QVariant(false);
    QTest::newRow("double") << "d" << QVariant(0.1);
    QTest::newRow("large double") << "d" << QVariant(-1.5e300);
    // A comma inside an item, a backslash at its end and a backslash before a comma would all move
    // the borders between items if they were written without escapes.
    QTest::newRow("string list") << "sl" << QVariant(QStringList{"a,b", "c\\", "", " d ", "e;f", "\\,"});
    // Simply joined with commas, a list of one empty string and an empty list would both give
    // empty text. This row and the next make sure that the written form tells them apart.
    QTest::newRow("list of one empty string") << "sl" << QVariant(QStringList{QString()});
    QTest::newRow("empty list") << "sl" << QVariant(QStringList());
    QTest::newRow("int list") << "il" << QVariant::fromValue(QList<int>{1, -2, 3});
    QTest::newRow("variant list") << "vl" << QVariant(QVariantList{QStringLiteral("x"), QStringLiteral("y,z")});
    QTest::newRow("bytes") << "ba" << QVariant(QByteArray("\x00\xff\x80 \\x41\n", 8));
    QTest::newRow("url") << "url" << QVariant(QUrl(QStringLiteral("https://user@host:8080/p%20q?x=1#f")));
    QTest::newRow("url list") << "urls" << QVariant::fromValue(QList<QUrl>{QUrl(QStringLiteral("file:///a,b")), QUrl(QStringLiteral("http://h/"))});
    QTest::newRow("date-time") << "dt" << QVariant(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::UTC));
    // A size with a negative side is not valid in Qt's terms, but it has to be kept as it is.
    QTest::newRow("size") << "size" << QVariant(QSize(640, -1));
    QTest::newRow("point") << "point" << QVariant(QPoint(-3, 4));
}

void tst_ZConfig::typedRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    const QString path = m_dir.filePath(QStringLiteral("roundtriprc"));
    // The rows share one file name. A file left by the previous row would add its key to the list
    // checked at the end.
    QFile::remove(path);
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        ZConfigGroup group(&config, "Types");
        group.writeEntry(key, value);
        // Readable at once, before it reaches the disk.
        QVERIFY(sameValue(group.readEntry(key, QVariant(value.userType(), nullptr)), value));
        QVERIFY(config.sync());
    }
    ZConfig config(path, ZConfig::SimpleConfig);
    const ZConfigGroup group(&config, "Types");
    // For false or the empty list, the default passed to readEntry() equals the expected value, so
    // a lost key would pass that comparison. This check is what catches it.
    QVERIFY2(group.hasKey(key), readFile(path).constData());
    // QVariant(type, nullptr) is a default-constructed value of the row's type, which tells
    // readEntry() what to convert the text to.
    const QVariant read = group.readEntry(key, QVariant(value.userType(), nullptr));
    QVERIFY2(sameValue(read, value), readFile(path).constData());
    if (value.userType() == QMetaType::QString) {
        QCOMPARE(read.toString(), value.toString());
    }
    QCOMPARE(group.keyList(), QStringList{key});
}

// These names contain what a header uses as syntax: brackets end or open a part, a leading $ looks
// like a mark such as [$i], and a line break written raw would split the header in two.
void tst_ZConfig::groupNamesRoundTrip_data()
{
    QTest::addColumn<QStringList>("path");

    QTest::newRow("plain") << QStringList{"Plain"};
    QTest::newRow("starting with $") << QStringList{"$HOME"};
    QTest::newRow("nested, starting with $") << QStringList{"Parent", "$i"};
    QTest::newRow("brackets") << QStringList{"a]b[c"};
    QTest::newRow("blanks at both ends") << QStringList{" spaced "};
    QTest::newRow("starting with #") << QStringList{"#hash"};
    QTest::newRow("line break") << QStringList{"two\nlines"};
}

void tst_ZConfig::groupNamesRoundTrip()
{
    QFETCH(QStringList, path);

    const QString file = m_dir.filePath(QStringLiteral("groupnamesrc"));
    QFile::remove(file);
    {
        ZConfig config(file, ZConfig::SimpleConfig);
        // Puts a group ahead of the tested one. If the next header were read wrongly, k could end
        // up in Before, where the checks below would find it.
        config.group("Before").writeEntry("b", 1);
        nestedGroup(config, path).writeEntry("k", "v");
        QVERIFY(config.sync());
    }
    ZConfig config(file, ZConfig::SimpleConfig);
    QVERIFY2(nestedGroup(config, path).exists(), readFile(file).constData());
    QCOMPARE(nestedGroup(config, path).entryMap(), (QMap<QString, QString>{{"k", "v"}}));
    // Nothing strays into the groups around it.
    QCOMPARE(config.group("Before").keyList(), QStringList{"b"});
    QVERIFY(config.entryMap().isEmpty());
    if (path.size() > 1) {
        // If the second part of [Parent][$i] were read as a lock-down mark, k would belong to
        // Parent itself.
        QCOMPARE(config.group(path.first()).keyList(), QStringList());
    }
    QVERIFY2(config.groupList().contains(path.first()), readFile(file).constData());
}

void tst_ZConfig::listForms()
{
    const QString path = m_dir.filePath(QStringLiteral("listsrc"));
    // Two list forms are in use: one separates items with commas and writes a comma inside an item
    // as \, while the XDG form ends items with a semicolon and writes \; for a literal one.
    QVERIFY(VeskTest::writeFile(path, "[Lists]\n"
                                      "comma=a\\,b,c\n"
                                      "xdg=one.desktop;two\\;three.desktop;\n"
                                      "xdgNoTrailing=one;two\n"
                                      "xdgEmptyMiddle=a;;b;\n"));
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        ZConfigGroup group(&config, "Lists");
        QCOMPARE(group.readEntry("comma", QStringList()), (QStringList{"a,b", "c"}));
        QCOMPARE(group.readXdgListEntry("xdg"), (QStringList{"one.desktop", "two;three.desktop"}));
        // A semicolon ends an item, so the one at the end of xdg adds no empty item, and here the
        // last item counts without it. An empty item in the middle, as in a;;b;, is kept.
        QCOMPARE(group.readXdgListEntry("xdgNoTrailing"), (QStringList{"one", "two"}));
        QCOMPARE(group.readXdgListEntry("xdgEmptyMiddle"), (QStringList{"a", "", "b"}));
        QCOMPARE(group.readXdgListEntry("missing", QStringList{"d"}), QStringList{"d"});

        group.writeEntry("written", QStringList{"x,y", "z"});
        group.writeXdgListEntry("writtenXdg", QStringList{"p;q", "r,s"});
        group.writeXdgListEntry("writtenXdgEmpty", QStringList());
        QVERIFY(config.sync());
    }
    const QByteArray text = readFile(path);
    // The line breaks in the searched text tie the match to a whole line, so that extra text
    // before or after it would be noticed.
    QVERIFY2(text.contains("\nwritten=x\\,y,z\n"), text.constData());
    QVERIFY2(text.contains("\nwrittenXdg=p\\;q;r,s;\n"), text.constData());
    ZConfig config(path, ZConfig::SimpleConfig);
    const ZConfigGroup group(&config, "Lists");
    QCOMPARE(group.readXdgListEntry("writtenXdg"), (QStringList{"p;q", "r,s"}));
    // An empty list is stored as a key that exists. Reading it must give the empty list and not
    // the default passed here.
    QCOMPARE(group.readXdgListEntry("writtenXdgEmpty", QStringList{"default"}), QStringList());
}

// The default also selects the type to read as. Where the text is valid, the default differs from
// the expected value, so that falling back to it would be noticed; where the text is not valid,
// the two are the same.
void tst_ZConfig::invalidValuesReadAsDefault_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("bool on") << QByteArray("on") << QVariant(false) << QVariant(true);
    QTest::newRow("bool Yes") << QByteArray("Yes") << QVariant(false) << QVariant(true);
    QTest::newRow("bool 1") << QByteArray("1") << QVariant(false) << QVariant(true);
    QTest::newRow("bool TRUE") << QByteArray("TRUE") << QVariant(false) << QVariant(true);
    QTest::newRow("bool off") << QByteArray("off") << QVariant(true) << QVariant(false);
    QTest::newRow("bool no") << QByteArray("no") << QVariant(true) << QVariant(false);
    QTest::newRow("bool 0") << QByteArray("0") << QVariant(true) << QVariant(false);
    QTest::newRow("bool maybe") << QByteArray("maybe") << QVariant(true) << QVariant(true);
    QTest::newRow("bool empty") << QByteArray("") << QVariant(true) << QVariant(true);
    QTest::newRow("int with junk") << QByteArray("12abc") << QVariant(7) << QVariant(7);
    // 99999999999 does not fit an int, whose maximum is 2147483647. The default must come back and
    // not a wrapped or clipped number.
    QTest::newRow("int overflow") << QByteArray("99999999999") << QVariant(7) << QVariant(7);
    QTest::newRow("int empty") << QByteArray("") << QVariant(7) << QVariant(7);
    // A careless conversion of -1 to a 32-bit unsigned number would give 4294967295.
    QTest::newRow("uint negative") << QByteArray("-1") << QVariant(7u) << QVariant(7u);
    QTest::newRow("quint64 negative") << QByteArray("-1") << QVariant(quint64(7)) << QVariant(quint64(7));
    QTest::newRow("double junk") << QByteArray("1.5x") << QVariant(2.5) << QVariant(2.5);
    // One bad item makes the whole list invalid. Leaving out just the x would move 3 to another
    // position.
    QTest::newRow("int list with junk") << QByteArray("1,x,3") << QVariant::fromValue(QList<int>{9}) << QVariant::fromValue(QList<int>{9});
    QTest::newRow("size of three") << QByteArray("1,2,3") << QVariant(QSize(1, 1)) << QVariant(QSize(1, 1));
    QTest::newRow("bad date") << QByteArray("yesterday") << QVariant(QDateTime(QDate(2000, 1, 1), QTime(0, 0))) << QVariant(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    // The six numbers are year, month, day, hour, minute and second; milliseconds may be left off.
    QTest::newRow("date fields") << QByteArray("2024,5,6,7,8,9") << QVariant(QDateTime()) << QVariant(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    QTest::newRow("float through conversion") << QByteArray("1.25") << QVariant(0.5f) << QVariant(1.25f);
    QTest::newRow("float junk") << QByteArray("x") << QVariant(0.5f) << QVariant(0.5f);
}

void tst_ZConfig::invalidValuesReadAsDefault()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, expected);

    const QString path = m_dir.filePath(QStringLiteral("invalid"));
    QVERIFY(VeskTest::writeFile(path, "[G]\nk=" + text + "\n"));
    ZConfig config(path, ZConfig::SimpleConfig);
    const QVariant read = config.group("G").readEntry("k", defaultValue);
    QVERIFY2(sameValue(read, expected), qPrintable(read.toString()));
}

void tst_ZConfig::pathEntries_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");

    const QString home = QDir::homePath();
    QTest::newRow("$HOME") << QByteArray("$HOME/docs") << home + "/docs";
    // The braces end the name, so docs can follow at once. Without them the name would run on as
    // HOMEdocs.
    QTest::newRow("${HOME}") << QByteArray("${HOME}docs") << home + "docs";
    QTest::newRow("$VAR") << QByteArray("$VESKTEST_DIR/x") << "/opt/vesk/x";
    QTest::newRow("${VAR}") << QByteArray("${VESKTEST_DIR}_x") << "/opt/vesk_x";
    QTest::newRow("unset variable") << QByteArray("$VESKTEST_UNSET/x") << "/x";
    // $$ has to be taken as a pair before a name is looked for, or the HOME after it would be
    // expanded. The $$ at the end becomes one dollar too.
    QTest::newRow("$$ is a dollar") << QByteArray("file:///a$$HOME/b$$") << "file:///a$HOME/b$";
    // Text after a dollar that is no variable name stays as it is; in particular, nothing is
    // passed to a shell.
    QTest::newRow("command substitution not run") << QByteArray("$(touch /tmp/x)") << "$(touch /tmp/x)";
    QTest::newRow("unterminated brace") << QByteArray("${HOME") << "${HOME";
    QTest::newRow("bad name in braces") << QByteArray("${a b}") << "${a b}";
    QTest::newRow("trailing dollar") << QByteArray("cost 5$") << "cost 5$";
    // Two million characters without a closing brace. Searching for one from every ${ to the end
    // of the text would take on the order of 10^12 steps, so expansion has to avoid repeating that
    // search. The second row puts a single brace at the very end, where each search would succeed
    // only after passing over all the rest.
    const QByteArray braces = QByteArray("${").repeated(1000000);
    QTest::newRow("a great many unterminated braces") << braces + "x" << QString::fromLatin1(braces + "x");
    QTest::newRow("a great many braces, one close") << braces + "}" << QString::fromLatin1(braces + "}");
    QTest::newRow("escapes decoded first") << QByteArray("\\s$VESKTEST_DIR") << " /opt/vesk";
}

void tst_ZConfig::pathEntries()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);

    qputenv("VESKTEST_DIR", "/opt/vesk");
    // A value inherited from the environment would break the row for the unset variable.
    qunsetenv("VESKTEST_UNSET");
    const QString path = m_dir.filePath(QStringLiteral("paths"));
    // The same text is stored under two keys. The [$e] mark on p2 asks for expansion on an
    // ordinary read, while p is expanded only by readPathEntry().
    QVERIFY(VeskTest::writeFile(path, "[G]\np=" + text + "\np2[$e]=" + text + "\n"));
    ZConfig config(path, ZConfig::SimpleConfig);
    const ZConfigGroup group(&config, "G");
    QCOMPARE(group.readPathEntry("p", QString()), expected);
    // Plain reads leave the text alone unless the key asks for expansion.
    QCOMPARE(group.readEntry("p", QString()), QString::fromUtf8(text).replace(QLatin1String("\\s"), QLatin1String(" ")));
    QCOMPARE(group.readEntry("p2", QString()), expected);
}

void tst_ZConfig::cascade()
{
    const QString name = QStringLiteral("vesktestcascaderc");
    // The three files form layers, from weakest to strongest: the system's brixglobals, the
    // system's file of this name and the user's file. So a reads as user, b as system, shadowed as
    // system file and global as system globals, while c[$d] in the user's file hides the system's
    // c.
    QVERIFY(VeskTest::writeFile(systemConfigDir() + "/brixglobals", "[G]\nglobal=system globals\nshadowed=globals\n"));
    QVERIFY(VeskTest::writeFile(systemConfigDir() + '/' + name,
                                "[G]\na=system\nb=system\nc=system\nshadowed=system file\n[SystemOnly]\nk=1\n"));
    QVERIFY(VeskTest::writeFile(userConfigDir() + '/' + name, "[G]\na=user\nc[$d]\n"));

    {
        ZConfig config(name);
        const ZConfigGroup group(&config, "G");
        QCOMPARE(group.readEntry("a", QString()), QStringLiteral("user"));
        QCOMPARE(group.readEntry("b", QString()), QStringLiteral("system"));
        QVERIFY(!group.hasKey("c"));
        QCOMPARE(group.readEntry("global", QString()), QStringLiteral("system globals"));
        QCOMPARE(group.readEntry("shadowed", QString()), QStringLiteral("system file"));
        // hasDefault() asks whether a value lies beneath the user's, whether or not the user has
        // overridden it: b is not overridden, a is.
        QVERIFY(group.hasDefault("b"));
        QVERIFY(group.hasDefault("a"));
        QVERIFY(config.groupList().contains(QStringLiteral("SystemOnly")));
    }
    {
        // NoGlobals leaves out brixglobals but keeps the system's file of this name. NoCascade in
        // the next block is the reverse: b is gone, while global still comes through.
        ZConfig config(name, ZConfig::NoGlobals);
        QVERIFY(!config.group("G").hasKey("global"));
        QCOMPARE(config.group("G").readEntry("b", QString()), QStringLiteral("system"));
    }
    {
        ZConfig config(name, ZConfig::NoCascade);
        QCOMPARE(config.group("G").readEntry("b", QStringLiteral("none")), QStringLiteral("none"));
        QCOMPARE(config.group("G").readEntry("global", QString()), QStringLiteral("system globals"));
    }
    {
        // Writes go to the user's file only; reverting lets the system value through.
        ZConfig config(name);
        ZConfigGroup group(&config, "G");
        group.writeEntry("b", "mine");
        // Reverting removes what the user's file says about a key, be it the value of a or the
        // deletion mark of c. Deleting shadowed has to add a mark, because merely leaving the key
        // out would let the system's value show again.
        group.revertToDefault("a");
        QCOMPARE(group.readEntry("a", QString()), QStringLiteral("system"));
        group.revertToDefault("c");
        QCOMPARE(group.readEntry("c", QString()), QStringLiteral("system"));
        group.deleteEntry("shadowed");
        QVERIFY(config.sync());
    }
    QVERIFY(readFile(systemConfigDir() + '/' + name).contains("a=system\nb=system\n"));
    const QByteArray user = readFile(userConfigDir() + '/' + name);
    QVERIFY2(!user.contains("a=") && !user.contains("c[$d]") && user.contains("b=mine") && user.contains("shadowed[$d]"), user.constData());
    // A fresh object proves that the reverted, overridden and hidden keys were all stored and were
    // not just remembered by the old object.
    ZConfig config(name);
    const ZConfigGroup group(&config, "G");
    QCOMPARE(group.readEntry("a", QString()), QStringLiteral("system"));
    QCOMPARE(group.readEntry("b", QString()), QStringLiteral("mine"));
    QCOMPARE(group.readEntry("c", QString()), QStringLiteral("system"));
    QVERIFY(!group.hasKey("shadowed"));

    QFile::remove(systemConfigDir() + "/brixglobals");
}

void tst_ZConfig::deletedGroupHidesSystemValues()
{
    const QString name = QStringLiteral("vesktestdeletedgrouprc");
    QVERIFY(VeskTest::writeFile(systemConfigDir() + '/' + name, "[G]\nmasked=system\nshown=system\n[G][Child]\nc=system\n"));
    QVERIFY(VeskTest::writeFile(userConfigDir() + '/' + name, "[G]\nmasked[$d]\nown=user\n"));
    {
        ZConfig config(name);
        QVERIFY(!config.group("G").hasKey("masked"));
        // The system's file is not the user's to change, so the deletion has to be recorded as
        // marks in the user's file. masked already has such a mark, which must be kept: dropping
        // it together with own would bring the system's value back.
        config.deleteGroup(QStringLiteral("G"));
        QVERIFY(!config.hasGroup(QStringLiteral("G")));
        QVERIFY(config.sync());
    }
    ZConfig config(name);
    QVERIFY2(!config.hasGroup(QStringLiteral("G")), readFile(userConfigDir() + '/' + name).constData());
    QVERIFY(config.group("G").entryMap().isEmpty());
    // The deletion reaches nested groups as well. c has to be hidden although the user's file did
    // not mention Child before.
    QVERIFY(config.group("G").group("Child").entryMap().isEmpty());
}

void tst_ZConfig::globalWrites()
{
    const QString name = QStringLiteral("vesktestglobalwritesrc");
    {
        ZConfig config(name);
        ZConfigGroup group(&config, "G");
        // Global sends the entry to the user's brixglobals and not to the file of this
        // configuration. Persistent has to be named along with it, as an entry written without it
        // stays in memory.
        group.writeEntry("shared", "everyone", ZConfig::Persistent | ZConfig::Global);
        group.writeEntry("own", "me");
        const LocaleGuard guard(QStringLiteral("de_DE"));
        // Localized adds the name of the current locale to the key, so the file gets Name[de_DE].
        group.writeEntry("Name", "Hallo", ZConfig::Normal | ZConfig::Localized);
        QVERIFY(config.sync());
    }
    const QByteArray globals = readFile(userConfigDir() + "/brixglobals");
    const QByteArray own = readFile(userConfigDir() + '/' + name);
    QVERIFY2(globals.contains("shared=everyone") && !globals.contains("own="), globals.constData());
    QVERIFY2(own.contains("own=me") && !own.contains("shared=") && own.contains("Name[de_DE]=Hallo"), own.constData());
    // A configuration of another name finds the entry because it reads the same brixglobals
    // beneath its own file.
    ZConfig other(QStringLiteral("vesktestotherrc"));
    QCOMPARE(other.group("G").readEntry("shared", QString()), QStringLiteral("everyone"));
    QFile::remove(userConfigDir() + "/brixglobals");
}

void tst_ZConfig::syncWritesOnlyChanges()
{
    const QString path = m_dir.filePath(QStringLiteral("mergerc"));
    QVERIFY(VeskTest::writeFile(path, "# file comment\ntop=1\n\n[A]\n# about k\nk=1\n  odd   =  spacing  \n\n[B]\nk=1\n"));

    // Reads the file now, so that it holds outdated contents by the time the other object has
    // written its changes.
    ZConfig config(path, ZConfig::SimpleConfig);
    ZConfigGroup a(&config, "A");
    a.writeEntry("k", 2);
    a.writeEntry("added", "new");
    config.group(QString()).writeEntry("topAdded", true);
    config.group("D").writeEntry("k", "d");

    // Another program changes the file between our read and our sync.
    {
        ZConfig other(path, ZConfig::SimpleConfig);
        other.group("B").writeEntry("k", "theirs");
        other.group("C").writeEntry("k", "c");
        other.group("A").writeEntry("theirs", "x");
        QVERIFY(other.sync());
    }
    QVERIFY(config.isDirty());
    // sync() has to read the file again and apply just its own changes to it. Writing out all that
    // config knows would set k in B back to 1 and lose group C and the key theirs.
    QVERIFY(config.sync());
    QVERIFY(!config.isDirty());

    const QByteArray text = readFile(path);
    // A new top entry has to stand above the first header, since below [A] it would belong to A.
    // It goes right after the last top entry.
    QVERIFY2(text.startsWith("# file comment\ntop=1\ntopAdded=true\n"), text.constData());
    // The lines next to the changed one keep their bytes, including the comment and the odd
    // spacing.
    QVERIFY2(text.contains("# about k\nk=2\n  odd   =  spacing  \n"), text.constData());
    ZConfig check(path, ZConfig::SimpleConfig);
    QCOMPARE(check.group("A").readEntry("k", 0), 2);
    QCOMPARE(check.group("A").readEntry("added", QString()), QStringLiteral("new"));
    QCOMPARE(check.group("A").readEntry("theirs", QString()), QStringLiteral("x"));
    QCOMPARE(check.group("A").readEntry("odd", QString()), QStringLiteral("spacing"));
    QCOMPARE(check.group("B").readEntry("k", QString()), QStringLiteral("theirs"));
    QCOMPARE(check.group("C").readEntry("k", QString()), QStringLiteral("c"));
    QCOMPARE(check.group("D").readEntry("k", QString()), QStringLiteral("d"));
    QCOMPARE(check.group(QString()).readEntry("top", 0), 1);
    QCOMPARE(check.groupList(), (QStringList{"A", "B", "C", "D"}));
}

void tst_ZConfig::syncDeletes()
{
    const QString path = m_dir.filePath(QStringLiteral("deleterc"));
    QVERIFY(VeskTest::writeFile(path, "[Keep]\nk=1\nk=dup\ngone=1\n\n[Drop]\nx=1\n[Drop][Child]\ny=1\n\n[Emptied]\nonly=1\n\n[Tail]\nt=1\n"));

    ZConfig config(path, ZConfig::SimpleConfig);
    config.group("Keep").deleteEntry("gone");
    // The file has k twice, and the last one wins when it is read. Both lines have to become one,
    // or k=dup would hide the new value.
    config.group("Keep").writeEntry("k", "single");
    config.deleteGroup(QStringLiteral("Drop"));
    config.group("Emptied").deleteEntry("only");
    QVERIFY(!config.hasGroup(QStringLiteral("Drop")));
    QVERIFY(!config.group("Drop").group("Child").exists());
    // A key that another program adds to the deleted group goes with it.
    QVERIFY(VeskTest::writeFile(path, readFile(path).replace("[Drop]\nx=1\n", "[Drop]\nx=1\nlate=1\n")));
    QVERIFY(config.sync());

    const QByteArray text = readFile(path);
    // The whole file is compared to show that the headers of Drop, its child and Emptied are gone
    // together with their entries, and that one blank line is left between the remaining groups.
    QCOMPARE(text, QByteArray("[Keep]\nk=single\n\n[Tail]\nt=1\n"));

    // A group deleted and then written again comes back with just the new keys.
    config.group("Tail").deleteGroup();
    // Both changes reach the file in one sync(). The old t must go while fresh stays, so the
    // deletion must not swallow what was written after it.
    config.group("Tail").writeEntry("fresh", 1);
    QVERIFY(config.sync());
    QCOMPARE(readFile(path), QByteArray("[Keep]\nk=single\n\n[Tail]\nfresh=1\n"));
}

void tst_ZConfig::syncLeavesUntouchedFileAlone()
{
    const QString path = m_dir.filePath(QStringLiteral("untouchedrc"));
    // Mixes a byte-order mark, CRLF line ends, odd spacing, a line without = and a broken header,
    // all of which a needless rewrite could alter.
    const QByteArray original("\xEF\xBB\xBF# odd but ours\r\n[G]\r\n  k  =  v  \r\nbroken line\r\n[Bad\r\nx=1\r\n");
    QVERIFY(VeskTest::writeFile(path, original));
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        config.group("G").writeEntry("k", "v"); // the value it already has
        QVERIFY(!config.isDirty());
        QVERIFY(config.sync());
    }
    QCOMPARE(readFile(path), original);

    ZConfig config(path, ZConfig::SimpleConfig);
    // Now the file is really written. The line ends become plain line feeds, while the mark, the
    // spacing and the lines that cannot be parsed stay. The new entry goes right after k, because
    // below the broken header it could not be read back.
    config.group("G").writeEntry("other", 1);
    QVERIFY(config.sync());
    // Unparsable lines and their neighbours survive a real write too.
    QCOMPARE(readFile(path), QByteArray("\xEF\xBB\xBF# odd but ours\n[G]\n  k  =  v  \nother=1\nbroken line\n[Bad\nx=1\n"));
}

// A row holds the file before, the change as a short command for syncAroundBrokenHeaders(), and
// the exact file after. Entries below a broken header are dropped when reading, so a new key has
// to be placed above it.
void tst_ZConfig::syncAroundBrokenHeaders_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("written");

    // The new key goes after top=1 and not to the end of the file, where it would stand under the
    // broken header.
    QTest::newRow("top key, file ends below a broken header")
        << QByteArray("top=1\n[Broken\nx=1\n") << "write top" << QByteArray("top=1\nnew=v\n[Broken\nx=1\n");
    // There is no top entry to follow, so the key goes after the comment, and a blank line sets it
    // off from the header.
    QTest::newRow("top key, only comments above a broken header")
        << QByteArray("# note\n[Broken\nx=1\n") << "write top" << QByteArray("# note\nnew=v\n\n[Broken\nx=1\n");
    // Nothing stands above the broken header, so the new key opens the file. [G] further down must
    // stay as it is.
    QTest::newRow("top key, broken header first")
        << QByteArray("[Broken\nx=1\n[G]\nk=1\n") << "write top" << QByteArray("new=v\n\n[Broken\nx=1\n[G]\nk=1\n");
    QTest::newRow("group key, its section ends in a broken header")
        << QByteArray("[G]\n[Broken]junk\nx=1\n") << "write G" << QByteArray("[G]\nnew=v\n[Broken]junk\nx=1\n");
    // The lines of G end where the broken header begins. What follows belongs to no group and is
    // not deleted with it.
    QTest::newRow("deleted group before a broken header")
        << QByteArray("[G]\nk=1\n[Broken\nx=1\n") << "delete G" << QByteArray("[Broken\nx=1\n");
}

void tst_ZConfig::syncAroundBrokenHeaders()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, change);
    QFETCH(QByteArray, written);

    const QString path = m_dir.filePath(QStringLiteral("brokenheaderrc"));
    QVERIFY(VeskTest::writeFile(path, original));
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        if (change == QLatin1String("write top")) {
            config.group(QString()).writeEntry("new", "v");
        } else if (change == QLatin1String("write G")) {
            config.group("G").writeEntry("new", "v");
        } else {
            // Takes whatever is not one of the two write commands, so a new command in the table
            // needs a branch of its own above.
            config.deleteGroup(QStringLiteral("G"));
        }
        QVERIFY(config.sync());
    }
    QCOMPARE(readFile(path), written);
    // What was written reads back: nothing landed below the broken header.
    ZConfig config(path, ZConfig::SimpleConfig);
    // A deletion leaves no key to look for, so just the write commands are read back.
    if (change.startsWith(QLatin1String("write"))) {
        QCOMPARE(config.group(change == QLatin1String("write top") ? QString() : QStringLiteral("G")).readEntry("new", QString()), QStringLiteral("v"));
    }
}

void tst_ZConfig::syncOfManySections()
{
    // A group repeated in half a million sections: emptying them all, and
    // adding to the group, must not cost a pass over the file per section;
    // nor must deleting groups cost a look at every deleted group per section.
    const QString path = m_dir.filePath(QStringLiteral("manysectionsrc"));
    QByteArray text;
    const int sections = 500000;
    text.reserve(sections * 16);
    for (int i = 0; i < sections; ++i) {
        text += "[Many]\nk=1\n[Kept]\nj=1\n";
    }
    QVERIFY(VeskTest::writeFile(path, text));
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        // This removes the only entry of all 500000 [Many] sections, and their headers go with it.
        // The next line adds one key to a group that is itself spread over 500000 sections.
        config.group("Many").deleteEntry("k");
        config.group("Kept").writeEntry("added", 1);
        QVERIFY(config.sync());
    }
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        QCOMPARE(config.groupList(), QStringList{"Kept"});
        QCOMPARE(config.group("Kept").entryMap(), (QMap<QString, QString>{{"j", "1"}, {"added", "1"}}));
    }

    // As many groups of their own, each deleted, each with a nested group.
    text.clear();
    const int groups = 200000;
    for (int i = 0; i < groups; ++i) {
        // Deleting g0 has to take [g0][n] along, and so on for the others. In the end just [Kept]
        // may be left.
        text += "[g" + QByteArray::number(i) + "]\nk=1\n[g" + QByteArray::number(i) + "][n]\nk=1\n";
    }
    text += "[Kept]\nj=1\n";
    QVERIFY(VeskTest::writeFile(path, text));
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        for (int i = 0; i < groups; ++i) {
            config.deleteGroup(QLatin1Char('g') + QString::number(i));
        }
        QVERIFY(config.sync());
    }
    QCOMPARE(readFile(path), QByteArray("[Kept]\nj=1\n"));
    QFile::remove(path);
}

void tst_ZConfig::syncRefusesUnreadableTarget()
{
    // A file too large to read must not be replaced by what little we know.
    const QString path = m_dir.filePath(QStringLiteral("hugerc"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The size is set without writing any data. It has to stay one that the reader refuses; if
        // the reader accepts larger files one day, this number and the check below must grow too.
        QVERIFY(file.resize(64LL * 1024 * 1024));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Not reading configuration file .*hugerc")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Not writing configuration file .*hugerc")));
    ZConfig config(path, ZConfig::SimpleConfig);
    QVERIFY(config.groupList().isEmpty());
    config.group("G").writeEntry("k", 1);
    QVERIFY(!config.sync());
    QCOMPARE(QFileInfo(path).size(), 64LL * 1024 * 1024);
    // Gives up the pending entry, so that no later attempt to write it can create the file again
    // after its removal.
    config.markAsClean();
    QFile::remove(path);
}

void tst_ZConfig::inMemoryConfigWritesNothing()
{
    // The list of files is taken before and compared after the block, so a file created under any
    // name would be noticed.
    const QStringList before = QDir(userConfigDir()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    {
        ZConfig config;
        QVERIFY(config.name().isEmpty());
        QVERIFY(config.mainFilePath().isEmpty());
        ZConfigGroup group(&config, QString());
        group.writeEntry("k", QByteArray("v"));
        QCOMPARE(config.entryMap(), (QMap<QString, QString>{{"k", "v"}}));
        // With no file to write to, sync() still succeeds and counts the changes as done, and the
        // values stay readable.
        QVERIFY(config.sync());
        QVERIFY(!config.isDirty());
        QCOMPARE(group.readEntry("k", QString()), QStringLiteral("v"));
        // Leaves a change pending on purpose as the block ends: destroying the object must not
        // create a file either.
        group.writeEntry("k2", 1);
    }
    QCOMPARE(QDir(userConfigDir()).entryList(QDir::Files | QDir::NoDotAndDotDot), before);
    // Nor does it read the global settings.
    QVERIFY(VeskTest::writeFile(userConfigDir() + "/brixglobals", "k=global\n"));
    ZConfig config;
    QVERIFY(config.entryMap().isEmpty());
    QFile::remove(userConfigDir() + "/brixglobals");
}

void tst_ZConfig::nonPersistentWritesStayInMemory()
{
    const QString path = m_dir.filePath(QStringLiteral("transientrc"));
    QVERIFY(VeskTest::writeFile(path, "[G]\nk=1\n"));
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        // Empty flags mean that the entry is not persistent. Readers see it at once, but it
        // neither makes the configuration dirty nor reaches the file.
        config.group("G").writeEntry("k", 2, ZConfig::WriteConfigFlags());
        config.group("G").writeEntry("t", 3, ZConfig::WriteConfigFlags());
        QCOMPARE(config.group("G").readEntry("k", 0), 2);
        QVERIFY(!config.isDirty());
        QVERIFY(config.sync());
    }
    QCOMPARE(readFile(path), QByteArray("[G]\nk=1\n"));

    // Storing a value that so far lived in memory only writes it.
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        ZConfigGroup group(&config, "G");
        group.writeEntry("k", 2, ZConfig::WriteConfigFlags());
        group.writeEntry("t", 3, ZConfig::WriteConfigFlags());
        // The value in memory is already 2, but the file still says 1. Comparing only with the
        // current value would take this for no change, and it would not be written.
        group.writeEntry("k", 2);
        group.writeEntry("t", 3);
        QVERIFY(config.isDirty());
        QVERIFY(config.sync());
        // Once written, the same value again is nothing new.
        group.writeEntry("k", 2);
        QVERIFY(!config.isDirty());
    }
    QCOMPARE(readFile(path), QByteArray("[G]\nk=2\nt=3\n"));
}

void tst_ZConfig::nestedGroups()
{
    const QString path = m_dir.filePath(QStringLiteral("nestedrc"));
    QFile::remove(path);
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        ZConfigGroup parent(&config, "Parent");
        ZConfigGroup child = parent.group("Child");
        child.writeEntry("k", "v");
        // The ] would end the header too early, so it is written as \x5d and has to be decoded
        // again on reading.
        ZConfigGroup grandChild(&child, "Grand]Child");
        grandChild.writeEntry("g", 1);
        QCOMPARE(child.name(), QStringLiteral("Child"));
        QCOMPARE(grandChild.parent().name(), QStringLiteral("Child"));
        QCOMPARE(parent.parent().name(), QStringLiteral("<default>"));
        // Parent has no entries of its own; it exists because its child has some.
        QVERIFY(parent.exists());
        QVERIFY(parent.keyList().isEmpty());
        QVERIFY(config.sync());
    }
    const QByteArray text = readFile(path);
    QVERIFY2(text.contains("[Parent][Child]\nk=v\n") && text.contains("[Parent][Child][Grand\\x5dChild]\ng=1\n"), text.constData());

    ZConfig config(path, ZConfig::SimpleConfig);
    QCOMPARE(config.groupList(), QStringList{"Parent"});
    const ZConfigGroup parent(&config, "Parent");
    QCOMPARE(parent.groupList(), QStringList{"Child"});
    QVERIFY(parent.hasGroup(QStringLiteral("Child")));
    // Nested groups are known to their parent only, so the top level lists Parent but not Child.
    QVERIFY(!config.hasGroup(QStringLiteral("Child")));
    QCOMPARE(parent.group("Child").groupList(), QStringList{"Grand]Child"});
    QCOMPARE(parent.group("Child").group("Grand]Child").readEntry("g", 0), 1);
    // A group from a const configuration reads but never writes.
    const ZConfig &constConfig = config;
    // The group takes over the constness of its configuration. Writing through it prints a warning
    // and changes nothing, which leaves config clean.
    ZConfigGroup readOnly = constConfig.group("Parent");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("read-only configuration group")));
    readOnly.writeEntry("k", 1);
    QVERIFY(!config.isDirty());
    QVERIFY(!ZConfigGroup().isValid());
    // A group without a configuration can still be asked and gives back the default.
    QCOMPARE(ZConfigGroup().readEntry("k", 5), 5);
}

void tst_ZConfig::entryMapAndKeyList()
{
    const QString path = m_dir.filePath(QStringLiteral("maprc"));
    // The locale is C, so Name[fr] is for another language, and gone is marked as deleted after it
    // was set. Both have to be left out of the map and the list, while path appears with $HOME
    // expanded.
    QVERIFY(VeskTest::writeFile(path, "top=1\n[G]\nb=2\na=1\nName[fr]=Nom\ngone=x\ngone[$d]\npath[$e]=$HOME\n"));
    ZConfig config(path, ZConfig::SimpleConfig);
    QCOMPARE(config.entryMap(), (QMap<QString, QString>{{"top", "1"}}));
    QCOMPARE(config.entryMap(QStringLiteral("<default>")), config.entryMap());
    const QMap<QString, QString> expected{{"a", "1"}, {"b", "2"}, {"path", QDir::homePath()}};
    QCOMPARE(config.entryMap(QStringLiteral("G")), expected);
    // The keys come back sorted, although b stands before a in the file.
    QCOMPARE(config.group("G").keyList(), (QStringList{"a", "b", "path"}));
    QVERIFY(config.entryMap(QStringLiteral("Missing")).isEmpty());
}

void tst_ZConfig::sharedConfigs()
{
    ZSharedConfig::Ptr first = ZSharedConfig::openConfig(QStringLiteral("vesktestsharedrc"));
    ZSharedConfig::Ptr second = ZSharedConfig::openConfig(QStringLiteral("vesktestsharedrc"));
    QCOMPARE(first.data(), second.data());
    // Flags and location belong to the identity of a shared configuration: the same name with
    // other flags or another location gives another object.
    QVERIFY(ZSharedConfig::openConfig(QStringLiteral("vesktestsharedrc"), ZConfig::SimpleConfig) != first);
    QVERIFY(ZSharedConfig::openConfig(QStringLiteral("vesktestsharedrc"), ZConfig::FullConfig, QStandardPaths::AppConfigLocation) != first);

    // One thread's writes are seen by every holder at once.
    ZConfigGroup(first, "G").writeEntry("k", "shared");
    QCOMPARE(ZConfigGroup(second, "G").readEntry("k", QString()), QStringLiteral("shared"));

    // Another thread has its own object.
    ZSharedConfig *otherThread = nullptr;
    QScopedPointer<QThread> thread(QThread::create([&otherThread] {
        ZSharedConfig::Ptr config = ZSharedConfig::openConfig(QStringLiteral("vesktestsharedrc"));
        otherThread = config.data();
        // The first object has not been synced yet, so the entry is not on disk and a separate
        // object cannot see it.
        QCOMPARE(ZConfigGroup(config, "G").readEntry("k", QString()), QString());
    }));
    thread->start();
    QVERIFY(thread->wait(10000));
    // wait() has returned, so the pointer is no longer being written. Just the addresses are
    // compared, because the other object may be gone by now; as first is still alive, no other
    // object can share its address.
    QVERIFY(otherThread && otherThread != first.data());

    // A group keeps its shared configuration alive; when the last holder
    // is gone, the next open reads the file anew.
    ZConfigGroup group(first, "G");
    // Writes the pending entry now, so that it cannot be written later over the contents that the
    // test puts into the file below.
    QVERIFY(first->sync());
    first.reset();
    second.reset();
    QCOMPARE(group.readEntry("k", QString()), QStringLiteral("shared"));
    // Assigning an empty group releases the last reference. From here on, opening the name again
    // has to load the file.
    group = ZConfigGroup();
    QVERIFY(VeskTest::writeFile(userConfigDir() + "/vesktestsharedrc", "[G]\nk=external\n"));
    QCOMPARE(ZConfigGroup(ZSharedConfig::openConfig(QStringLiteral("vesktestsharedrc")), "G").readEntry("k", QString()), QStringLiteral("external"));

    // The application's own configuration and state file.
    const ZSharedConfig::Ptr main = ZSharedConfig::openConfig();
    QCOMPARE(main->name(), QCoreApplication::applicationName() + QStringLiteral("rc"));
    QCOMPARE(ZConfig::mainConfigName(), main->name());
    QCOMPARE(main->mainFilePath(), userConfigDir() + '/' + main->name());
    // Opening the main configuration by its name must not create a second object, or changes made
    // through one would stay hidden from the other.
    QCOMPARE(ZSharedConfig::openConfig(main->name()).data(), main.data());
    const ZSharedConfig::Ptr state = ZSharedConfig::openStateConfig();
    QCOMPARE(state->name(), QCoreApplication::applicationName() + QStringLiteral("staterc"));
    // The state file lies in the data location, apart from the settings.
    QCOMPARE(state->locationType(), QStandardPaths::AppDataLocation);
}

void tst_ZConfig::reparsePicksUpExternalChanges()
{
    const QString path = m_dir.filePath(QStringLiteral("reparserc"));
    QVERIFY(VeskTest::writeFile(path, "[G]\nk=1\n"));
    ZConfig config(path, ZConfig::SimpleConfig);
    const ZConfigGroup group(&config, "G");
    QVERIFY(VeskTest::writeFile(path, "[G]\nk=2\nnew=yes\n"));
    // An open configuration does not follow its file by itself, so the old value is still seen
    // here.
    QCOMPARE(group.readEntry("k", 0), 1);
    config.reparseConfiguration();
    QCOMPARE(group.readEntry("k", 0), 2);
    QVERIFY(group.readEntry("new", false));

    // Pending changes are written first rather than lost.
    config.group("G").writeEntry("mine", 3);
    // The file is replaced while mine is pending. Reparsing has to merge mine into the new
    // contents before it reads them, so both k=4 from outside and mine=3 remain. k keeps the
    // outside value because this object did not change it.
    QVERIFY(VeskTest::writeFile(path, "[G]\nk=4\n"));
    config.reparseConfiguration();
    QVERIFY(!config.isDirty());
    QCOMPARE(group.readEntry("k", 0), 4);
    QCOMPARE(group.readEntry("mine", 0), 3);
    QCOMPARE(readFile(path), QByteArray("[G]\nk=4\nmine=3\n"));
}

void tst_ZConfig::rollbackAndMarkAsClean()
{
    const QString path = m_dir.filePath(QStringLiteral("rollbackrc"));
    QVERIFY(VeskTest::writeFile(path, "[G]\nk=1\n"));
    {
        ZConfig config(path, ZConfig::SimpleConfig);
        config.group("G").writeEntry("k", 2);
        QVERIFY(config.isDirty());
        // Throws the pending change away and brings back the value that was loaded.
        config.rollback();
        QVERIFY(!config.isDirty());
        QCOMPARE(config.group("G").readEntry("k", 0), 1);

        config.group("G").writeEntry("k", 3);
        // Unlike rollback(), this keeps the new value in memory and just forgets that it still has
        // to be written.
        config.markAsClean();
        QCOMPARE(config.group("G").readEntry("k", 0), 3);
        QVERIFY(!config.isDirty());
    }
    // Neither wrote anything, not even on destruction.
    QCOMPARE(readFile(path), QByteArray("[G]\nk=1\n"));
}

VESK_TEST_MAIN(tst_ZConfig)

#include "tst_zconfig.moc"
