/*
 * Pins the exact English text that buildErrorString() returns for an error code and its argument.
 * One table covers the known codes together with their numeric values, and another covers numbers
 * that have no message of their own. The remaining tests look at how the argument gets into the
 * text: long paths that are shortened, names that look like markup, and names that contain
 * placeholders. The tests share no state, so each can run alone.
 */
#include "vesktest.h"

#include "veskerror.h"

#include <QObject>

#include <limits>

using namespace Vesk;

// Qt Test calls a _data slot first and then runs its partner once per row. QFETCH finds a column
// by name, so column names and types must agree between the two.
class tst_ErrorStrings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortText_data();
    void shortText();
    void unknownCode_data();
    void unknownCode();
    void squeezedArgument_data();
    void squeezedArgument();
    void markedUpFileName_data();
    void markedUpFileName();
    void argumentIsNotSubstitutedAgain();
};

void tst_ErrorStrings::shortText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The same argument serves the whole table, so an expected text without /tmp/x, such as that
    // of ERR_POST_NO_SIZE, shows that the message leaves the argument out.
    const QString arg = QStringLiteral("/tmp/x");
    // Spelled out here instead of taken from bugReportAddress(), so the ERR_INTERNAL row also pins
    // the address itself. A new address has to be entered here as well.
    const QString bugs = QStringLiteral("https://bugs.oprel.org/");
    // Each row holds the number as a literal next to the enumerator. Inserting or reordering
    // enumerators then shows up as a mismatch, which comparing the enumerator with itself would
    // not reveal.
    const struct {
        int code;
        ErrorCode value;
        const char *name;
        const char *expected;
    } rows[] = {
        {1, ERR_USER_CANCELED, "ERR_USER_CANCELED", "User canceled action\n/tmp/x"},
        {100, ERR_GENERIC, "ERR_GENERIC", "/tmp/x"},
        {101, ERR_CANNOT_OPEN_FOR_READING, "ERR_CANNOT_OPEN_FOR_READING", "Could not read /tmp/x."},
        {102, ERR_CANNOT_OPEN_FOR_WRITING, "ERR_CANNOT_OPEN_FOR_WRITING", "Could not write to /tmp/x."},
        {103, ERR_CANNOT_LAUNCH_PROCESS, "ERR_CANNOT_LAUNCH_PROCESS", "Could not start process /tmp/x."},
        {105, ERR_MALFORMED_URL, "ERR_MALFORMED_URL", "Malformed URL /tmp/x."},
        {106, ERR_UNSUPPORTED_PROTOCOL, "ERR_UNSUPPORTED_PROTOCOL", "The protocol /tmp/x is not supported."},
        {107, ERR_ONLY_FILTER_PROTOCOL, "ERR_ONLY_FILTER_PROTOCOL", "The protocol /tmp/x is only a filter protocol."},
        {108, ERR_UNSUPPORTED_ACTION, "ERR_UNSUPPORTED_ACTION", "/tmp/x"},
        {109, ERR_IS_FOLDER, "ERR_IS_FOLDER", "/tmp/x is a folder, but a file was expected."},
        {110, ERR_IS_FILE, "ERR_IS_FILE", "/tmp/x is a file, but a folder was expected."},
        {111, ERR_DOES_NOT_EXIST, "ERR_DOES_NOT_EXIST", "The file or folder /tmp/x does not exist."},
        {112, ERR_FILE_ALREADY_EXISTS, "ERR_FILE_ALREADY_EXISTS", "A file named /tmp/x already exists."},
        {113, ERR_FOLDER_ALREADY_EXISTS, "ERR_FOLDER_ALREADY_EXISTS", "A folder named /tmp/x already exists."},
        {114, ERR_UNKNOWN_HOST, "ERR_UNKNOWN_HOST", "Unknown host /tmp/x"},
        {115, ERR_ACCESS_DENIED, "ERR_ACCESS_DENIED", "Access denied to /tmp/x."},
        {116, ERR_WRITE_ACCESS_DENIED, "ERR_WRITE_ACCESS_DENIED", "Access denied.\nCould not write to /tmp/x."},
        {117, ERR_CANNOT_ENTER_FOLDER, "ERR_CANNOT_ENTER_FOLDER", "Could not enter folder /tmp/x."},
        {118, ERR_PROTOCOL_IS_NOT_A_FILESYSTEM, "ERR_PROTOCOL_IS_NOT_A_FILESYSTEM", "The protocol /tmp/x does not implement a folder service."},
        {119, ERR_CYCLIC_LINK, "ERR_CYCLIC_LINK", "Found a cyclic link in /tmp/x."},
        {121, ERR_CYCLIC_LINK_DURING_COPY, "ERR_CYCLIC_LINK_DURING_COPY", "Found a cyclic link while copying /tmp/x."},
        {122, ERR_CANNOT_CREATE_SOCKET, "ERR_CANNOT_CREATE_SOCKET", "Could not create socket for accessing /tmp/x."},
        {123, ERR_CANNOT_CONNECT, "ERR_CANNOT_CONNECT", "Could not connect to host /tmp/x."},
        {124, ERR_CONNECTION_BROKEN, "ERR_CONNECTION_BROKEN", "Connection to host /tmp/x is broken."},
        {125, ERR_NOT_FILTER_PROTOCOL, "ERR_NOT_FILTER_PROTOCOL", "The protocol /tmp/x is not a filter protocol."},
        {126, ERR_CANNOT_MOUNT, "ERR_CANNOT_MOUNT", "Could not mount device.\nThe reported error was:\n/tmp/x"},
        {127, ERR_CANNOT_UNMOUNT, "ERR_CANNOT_UNMOUNT", "Could not unmount device.\nThe reported error was:\n/tmp/x"},
        {128, ERR_CANNOT_READ, "ERR_CANNOT_READ", "Could not read file /tmp/x."},
        {129, ERR_CANNOT_WRITE, "ERR_CANNOT_WRITE", "Could not write to file /tmp/x."},
        {130, ERR_CANNOT_BIND, "ERR_CANNOT_BIND", "Could not bind /tmp/x."},
        {131, ERR_CANNOT_LISTEN, "ERR_CANNOT_LISTEN", "Could not listen /tmp/x."},
        {132, ERR_CANNOT_ACCEPT, "ERR_CANNOT_ACCEPT", "Could not accept /tmp/x."},
        {133, ERR_CANNOT_LOGIN, "ERR_CANNOT_LOGIN", "/tmp/x"},
        {134, ERR_CANNOT_STAT, "ERR_CANNOT_STAT", "Could not access /tmp/x."},
        {135, ERR_CANNOT_TERMINATE_LISTING, "ERR_CANNOT_TERMINATE_LISTING", "Could not terminate listing /tmp/x."},
        {137, ERR_CANNOT_MAKE_FOLDER, "ERR_CANNOT_MAKE_FOLDER", "Could not make folder /tmp/x."},
        {138, ERR_CANNOT_REMOVE_FOLDER, "ERR_CANNOT_REMOVE_FOLDER", "Could not remove folder /tmp/x."},
        {139, ERR_CANNOT_RESUME, "ERR_CANNOT_RESUME", "Could not resume file /tmp/x."},
        {140, ERR_CANNOT_RENAME, "ERR_CANNOT_RENAME", "Could not rename file /tmp/x."},
        {141, ERR_CANNOT_CHANGE_PERMISSIONS, "ERR_CANNOT_CHANGE_PERMISSIONS", "Could not change permissions for /tmp/x."},
        {142, ERR_CANNOT_DELETE, "ERR_CANNOT_DELETE", "Could not delete file /tmp/x."},
        {143, ERR_PROCESS_DIED, "ERR_PROCESS_DIED", "The process for the /tmp/x protocol died unexpectedly."},
        {144, ERR_OUT_OF_MEMORY, "ERR_OUT_OF_MEMORY", "Error. Out of memory.\n/tmp/x"},
        {145, ERR_UNKNOWN_PROXY_HOST, "ERR_UNKNOWN_PROXY_HOST", "Unknown proxy host\n/tmp/x"},
        {146, ERR_AUTH_METHOD_NOT_SUPPORTED, "ERR_AUTH_METHOD_NOT_SUPPORTED", "Authorization failed, /tmp/x authentication not supported"},
        {147, ERR_REQUEST_ABORTED, "ERR_REQUEST_ABORTED", "User canceled action\n/tmp/x"},
        {148, ERR_INTERNAL_SERVER, "ERR_INTERNAL_SERVER", "Internal error in server\n/tmp/x"},
        {149, ERR_SERVER_TIMEOUT, "ERR_SERVER_TIMEOUT", "Timeout on server\n/tmp/x"},
        {151, ERR_UNKNOWN, "ERR_UNKNOWN", "Unknown error\n/tmp/x"},
        {153, ERR_UNKNOWN_INTERRUPT, "ERR_UNKNOWN_INTERRUPT", "Unknown interrupt\n/tmp/x"},
        {154, ERR_CANNOT_DELETE_ORIGINAL, "ERR_CANNOT_DELETE_ORIGINAL", "Could not delete original file /tmp/x.\nPlease check permissions."},
        {155, ERR_CANNOT_DELETE_PARTIAL, "ERR_CANNOT_DELETE_PARTIAL", "Could not delete partial file /tmp/x.\nPlease check permissions."},
        {156, ERR_CANNOT_RENAME_ORIGINAL, "ERR_CANNOT_RENAME_ORIGINAL", "Could not rename original file /tmp/x.\nPlease check permissions."},
        {157, ERR_CANNOT_RENAME_PARTIAL, "ERR_CANNOT_RENAME_PARTIAL", "Could not rename partial file /tmp/x.\nPlease check permissions."},
        {159, ERR_CANNOT_CREATE_SYMLINK, "ERR_CANNOT_CREATE_SYMLINK", "Could not create symlink /tmp/x.\nPlease check permissions."},
        {160, ERR_NO_CONTENT, "ERR_NO_CONTENT", "/tmp/x"},
        {161, ERR_DISK_FULL, "ERR_DISK_FULL", "There is not enough space on the disk to write /tmp/x."},
        {162, ERR_IDENTICAL_FILES, "ERR_IDENTICAL_FILES", "The source and destination are the same file.\n/tmp/x"},
        {163, ERR_SENDER_DEFINED, "ERR_SENDER_DEFINED", "/tmp/x"},
        {164, ERR_UPGRADE_REQUIRED, "ERR_UPGRADE_REQUIRED", "/tmp/x is required by the server, but is not available."},
        {165, ERR_POST_PORT_DENIED, "ERR_POST_PORT_DENIED", "Access to restricted port in POST denied."},
        {168, ERR_CANNOT_CHANGE_OWNERSHIP, "ERR_CANNOT_CHANGE_OWNERSHIP", "Could not change ownership for /tmp/x."},
        {169, ERR_POST_NO_SIZE, "ERR_POST_NO_SIZE", "The required content size information was not provided for a POST operation."},
        {170, ERR_DROP_ON_ITSELF, "ERR_DROP_ON_ITSELF", "A file or folder cannot be dropped onto itself"},
        {171, ERR_CANNOT_MOVE_INTO_ITSELF, "ERR_CANNOT_MOVE_INTO_ITSELF", "A folder cannot be moved into itself"},
        {172, ERR_PASSWORD_SERVER, "ERR_PASSWORD_SERVER", "Communication with the local password server failed"},
        {173, ERR_CANNOT_CREATE_WORKER, "ERR_CANNOT_CREATE_WORKER", "Unable to create Vesk worker. /tmp/x"},
        {174, ERR_FILE_TOO_LARGE_FOR_DEST, "ERR_FILE_TOO_LARGE_FOR_DEST",
         "Cannot transfer /tmp/x because it is too large. The destination filesystem only supports files up to 4GiB"},
        {176, ERR_PRIVILEGE_NOT_REQUIRED, "ERR_PRIVILEGE_NOT_REQUIRED",
         "Privilege escalation is not necessary because \n'/tmp/x' is owned by the current user.\nPlease retry after changing permissions."},
        {178, ERR_SYMLINKS_NOT_SUPPORTED, "ERR_SYMLINKS_NOT_SUPPORTED", "Cannot create symlinks at /tmp/x.\nThe destination filesystem doesn't support symlinks."},
        {179, ERR_TRASH_FILE_TOO_LARGE, "ERR_TRASH_FILE_TOO_LARGE", "File is too large to be trashed."},
    };
    for (const auto &row : rows) {
        // The numbers travel between processes built at different times.
        QCOMPARE(int(row.value), row.code);
        QTest::newRow(row.name) << row.code << arg << QString::fromUtf8(row.expected);
    }

    // Kept out of the table because its expected text has to be assembled with the address. The
    // argument follows on a line of its own, after the request for a report.
    QTest::newRow("ERR_INTERNAL") << int(ERR_INTERNAL) << arg
                                  << QStringLiteral("Internal Error\nPlease send a full bug report at %1\n/tmp/x").arg(bugs);
    // Without a host the usual sentence would end in nothing, so this code switches to a different
    // sentence.
    QTest::newRow("ERR_UNKNOWN_HOST without a host") << int(ERR_UNKNOWN_HOST) << QString() << QStringLiteral("No hostname specified.");
    // Here the sentence stays the same and an empty host is shown as localhost.
    QTest::newRow("ERR_CANNOT_CONNECT without a host") << int(ERR_CANNOT_CONNECT) << QString()
                                                       << QStringLiteral("Could not connect to host localhost.");
    // ERR_GENERIC shows the bare argument, so an empty argument gives an empty message. QString's
    // == does not tell null from empty, so either result passes.
    QTest::newRow("ERR_GENERIC empty") << int(ERR_GENERIC) << QString() << QString();
}

void tst_ErrorStrings::shortText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The code goes in as a plain int, the same way the unknown numbers do further down.
    QCOMPARE(buildErrorString(code, text), expected);
}

void tst_ErrorStrings::unknownCode_data()
{
    QTest::addColumn<int>("code");

    // Zero, negative numbers, gaps in the table above and numbers beyond its end. For example, 120
    // lies between 119 and 121, and 180 is one past 179, the highest in the table. Once a number
    // is given its own message it has to leave this list and join the table. The two int limits
    // check that extreme values are printed in full.
    const int codes[] = {0, -1, -100, 2, 50, 99, 120, 136, 150, 152, 158, 166, 167, 175, 177, 180, 1000, std::numeric_limits<int>::min(),
                         std::numeric_limits<int>::max()};
    for (int code : codes) {
        // The number itself names the row, so a failure reads as -100 or 1000. The names must stay
        // distinct, which they do as long as no number is listed twice.
        QTest::newRow(qPrintable(QString::number(code))) << code;
    }
}

void tst_ErrorStrings::unknownCode()
{
    QFETCH(int, code);
    // For -1 this gives "Unknown error code -1", then the detail, then the report line. Chaining
    // arg() works here because neither the number nor the fixed detail contains a placeholder. The
    // address comes from the function, so this test follows a change of address.
    const QString expected =
        QStringLiteral("Unknown error code %1\nsome detail\nPlease send a full bug report at %2.").arg(code).arg(bugReportAddress());
    QCOMPARE(buildErrorString(code, QStringLiteral("some detail")), expected);
}

void tst_ErrorStrings::squeezedArgument_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("prefix");
    // Shortening depends on the message: writing, making a folder and renaming shorten a long
    // path, while deleting and reading show it whole. Both kinds are listed, so a change that
    // shortens everything or nothing is noticed.
    QTest::addColumn<bool>("squeezed");

    QTest::newRow("ERR_CANNOT_OPEN_FOR_WRITING") << int(ERR_CANNOT_OPEN_FOR_WRITING) << QStringLiteral("Could not write to ") << true;
    QTest::newRow("ERR_CANNOT_MAKE_FOLDER") << int(ERR_CANNOT_MAKE_FOLDER) << QStringLiteral("Could not make folder ") << true;
    QTest::newRow("ERR_CANNOT_RENAME") << int(ERR_CANNOT_RENAME) << QStringLiteral("Could not rename file ") << true;
    QTest::newRow("ERR_CANNOT_DELETE") << int(ERR_CANNOT_DELETE) << QStringLiteral("Could not delete file ") << false;
    QTest::newRow("ERR_CANNOT_READ") << int(ERR_CANNOT_READ) << QStringLiteral("Could not read file ") << false;
}

void tst_ErrorStrings::squeezedArgument()
{
    QFETCH(int, code);
    QFETCH(QString, prefix);
    QFETCH(bool, squeezed);

    // 200 characters, with distinct ends so that a squeeze shows which part went.
    const QString path = QStringLiteral("/start") + QString(188, QLatin1Char('m')) + QStringLiteral("finish");
    // 6 characters of "/start", 188 of filler and 6 of "finish" make 200. That is well above the
    // 80 allowed below, so a path that must be shortened can't pass by being short already.
    QCOMPARE(path.size(), 200);

    const QString message = buildErrorString(code, path);
    // Prefix and final dot are checked before the text is cut by their lengths. A failed check
    // ends the test here, so the cut below can rely on both.
    QVERIFY(message.startsWith(prefix));
    QVERIFY(message.endsWith(QLatin1Char('.')));
    // What remains between the prefix and the closing dot is the path as shown. For
    // ERR_CANNOT_DELETE the prefix has 22 characters and the message 223, so mid(22, 200) returns
    // the whole path.
    const QString shown = message.mid(prefix.size(), message.size() - prefix.size() - 1);
    if (squeezed) {
        // The range leaves the exact length open but rules out a path cut far shorter than needed.
        // The dots count towards the 80.
        QVERIFY2(shown.size() <= 80 && shown.size() >= 70, qPrintable(shown));
        // Both ends have to survive with dots in the result, which means that the middle was
        // dropped. Cutting off the tail would lose the file name, the part a user most needs to
        // see.
        QVERIFY(shown.startsWith(QLatin1String("/start")));
        QVERIFY(shown.endsWith(QLatin1String("finish")));
        QVERIFY(shown.contains(QLatin1String("...")));
    } else {
        // An exact comparison, so that even a single lost or replaced character counts.
        QCOMPARE(shown, path);
    }
}

void tst_ErrorStrings::markedUpFileName_data()
{
    // The plain name is the baseline. The others contain text that a markup parser would swallow
    // as a tag or turn into another character, and the entity row must keep its ampersand
    // sequences exactly as typed.
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << QStringLiteral("big.iso");
    QTest::newRow("angle brackets") << QStringLiteral("a<b>c.iso");
    QTest::newRow("tag-like") << QStringLiteral("<filename>x</filename>");
    QTest::newRow("entities") << QStringLiteral("Tom &amp; Jerry &lt;1&gt;.mkv");
}

void tst_ErrorStrings::markedUpFileName()
{
    // The markup of this message must not eat parts of the file name.
    QFETCH(QString, name);
    // The expected text takes the name verbatim, so a name that was stripped, decoded or left in
    // escaped form fails.
    QCOMPARE(buildErrorString(ERR_FILE_TOO_LARGE_FOR_DEST, name),
             QStringLiteral("Cannot transfer %1 because it is too large. The destination filesystem only supports files up to 4GiB").arg(name));
}

void tst_ErrorStrings::argumentIsNotSubstitutedAgain()
{
    // Percent signs are legal in file names, so placeholders that arrive with the argument must
    // come out as ordinary text.
    QCOMPARE(buildErrorString(ERR_DOES_NOT_EXIST, QStringLiteral("/%1/%2")), QStringLiteral("The file or folder /%1/%2 does not exist."));
    // The unknown-code message takes a number, a detail and an address. Were they filled in one
    // after another, a placeholder inside the detail could be taken for the place of a later
    // value. The expected text is joined with + for the same reason, since arg() would replace the
    // %1 in the detail.
    QCOMPARE(buildErrorString(9999, QStringLiteral("%1 %2 %3")),
             QStringLiteral("Unknown error code 9999\n%1 %2 %3\nPlease send a full bug report at ") + bugReportAddress()
                 + QLatin1Char('.'));
}

VESK_TEST_MAIN(tst_ErrorStrings)

#include "tst_errorstrings.moc"
