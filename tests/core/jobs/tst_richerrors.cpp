/*
 * Checks the texts that explain an error to the user, made from an error code, an error text and
 * an optional request URL. The table tests call rawErrorDetail() and compare the record that
 * decode() reads back, while the detailedStrings tests take the three finished strings of an
 * ErrorJob. initTestCase() first installs two protocol files, because some lists of causes and
 * solutions depend on the class of the URL's protocol. The timeout rows also write a settings
 * file, which cleanup() takes away again so that later rows see the defaults.
 */
#include "vesktest.h"

#include "job.h"
#include "veskerror.h"
#include "zprotocolinfo.h"
#include "zprotocolmanager.h"
#include "zstringhandler.h"

#include <QDataStream>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Vesk;

namespace
{
// One error record as rawErrorDetail() serializes it. name is plain text and description is rich
// text with markup of its own; technicalName, causes and solutions are empty for a number of
// codes.
struct Detail {
    QString name;
    QString technicalName;
    QString description;
    QStringList causes;
    QStringList solutions;
};

// The bytes must hold exactly these five values. A record of another size gives a warning and is
// still returned, and the comparisons in the calling test decide on what was read.
Detail decode(const QByteArray &bytes)
{
    Detail detail;
    QDataStream stream(bytes);
    // The order of the operands is the record format: three strings, then two string lists.
    // Swapping two of the same type would still read without a stream error but would mix up their
    // texts.
    stream >> detail.name >> detail.technicalName >> detail.description >> detail.causes >> detail.solutions;
    // Both checks are needed. A record that is too short sets a bad status, while one with extra
    // bytes leaves the status at Ok and shows up just as data after the last list.
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
        qWarning("the error detail record does not read back");
    }
    return detail;
}

// A job that does no work and carries its error from the start, so that detailedErrorStrings() can
// be tested without a worker.
class ErrorJob : public Job
{
    Q_OBJECT

public:
    ErrorJob(int code, const QString &text)
    {
        setError(code);
        setErrorText(text);
    }
};

// Installs a minimal protocol description in the user's data directory. For vtlocal and :local it
// writes vtlocal.protocol with protocol=vtlocal, exec=vesk_vtlocal and Class=:local. The class is
// the part that the expected texts depend on.
void writeProtocolFile(const QString &name, const QByteArray &protocolClass)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/zservices5/") + name + QLatin1String(".protocol");
    const QByteArray contents = "[Protocol]\nprotocol=" + name.toUtf8() + "\nexec=vesk_" + name.toUtf8() + "\ninput=none\noutput=filesystem\nClass=" + protocolClass + "\n";
    // A failed QVERIFY in a helper returns from the helper alone. The test is marked as failed,
    // but the caller goes on.
    QVERIFY(VeskTest::writeFile(path, contents));
}

// Writes the settings that the timeouts are read from. Keys left out of contents keep their
// defaults, as the row that sets just ConnectTimeout expects.
void writeWorkerSettings(const QByteArray &contents)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/veskslaverc");
    QVERIFY(VeskTest::writeFile(path, contents));
    // The file must be in place before this call, which makes the configuration be read again;
    // otherwise values loaded earlier could stay in use.
    ZProtocolManager::reparseConfiguration();
}

// The C texts are expected in lists of causes and the S texts in lists of solutions. They are
// compared character for character and in order, so a change of wording in the library has to be
// made here too.
const QString C1 = QStringLiteral("Your access permissions may be inadequate to perform the requested operation on this resource.");
const QString C2 = QStringLiteral("The file may be in use (and thus locked) by another user or application.");
const QString C3 = QStringLiteral("Although unlikely, a hardware error may have occurred.");
const QString C4 = QStringLiteral("You may have encountered a bug in the program.");
const QString C5 = QStringLiteral("This is most likely to be caused by a bug in the program. Please consider submitting a full bug report as detailed below.");
const QString C6 = QStringLiteral("There may have been a problem with your network connection.");
const QString C7 = QStringLiteral(
    "There may have been a problem with your network configuration. If you have been accessing the Internet with no problems recently, this is unlikely.");
const QString C8 = QStringLiteral("There may have been a problem at some point along the network path between the server and this computer.");
const QString C9 = QStringLiteral("A protocol error or incompatibility may have occurred.");
const QString C10 = QStringLiteral("The specified resource may not exist.");
const QString S1 = QStringLiteral(
    "Contact your appropriate computer support system, whether the system administrator, or technical support group for further assistance.");
const QString S2 = QStringLiteral("Contact the administrator of the server for further assistance.");
const QString S3 = QStringLiteral("Check your access permissions on this resource.");
const QString S4 = QStringLiteral("Check to make sure that no other application or user is using the file or has locked the file.");
const QString S5 = QStringLiteral("Update your software to the latest version. Your distribution should provide tools to update your software.");
const QString S7 = QStringLiteral("Try again, either now or at a later time.");
const QString S8 = QStringLiteral("Ensure that the resource exists, and try again.");
const QString S9 = QStringLiteral("Double-check that you have entered the correct location and try again.");
const QString S10 = QStringLiteral("Check your network connection status.");

// A function rather than a constant, so that bugReportAddress() is called when a row is built and
// not during static initialization, before main() has run. It fills the gap between S5 and S7.
QString s6()
{
    return QStringLiteral(
               "When all else fails, please consider helping the Oprel team or the third party maintainer of this software by submitting a high quality "
               "bug report. If the software is provided by a third party, please contact them directly. Otherwise, first look to see if the same bug "
               "has been submitted by someone else by searching at the <a href=\"%1\">Oprel bug reporting website</a>. If not, take note of the "
               "details given above, and include them in your bug report, along with as many other details as you think might help.")
        .arg(bugReportAddress());
}

// A local and a network protocol, and what the request URLs of the table expand to.
const QString localUrl = QStringLiteral("vtlocal://host.example/dir/file%20name.txt");
// The class of vtnet is :internet. This URL holds no percent-encoding, so it appears in the
// expected texts as written, while the local one shows its %20 as a space.
const QString networkUrl = QStringLiteral("vtnet://server.example/share/doc.txt");
}

class tst_RichErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void record_data();
    void record();
    void escaping_data();
    void escaping();
    void detailedStrings();
    void detailedStringsWithoutUrl();
    void detailedStringsOfSenderDefined();
    void detailedStringsEscapeTitles();
    void timeouts_data();
    void timeouts();
};

// The comparisons make sure that the files were found and their classes read. Without a class,
// vtnet would be treated like the protocol of the "read: protocol without class" row, and the
// network rows would fail for a reason hard to see.
void tst_RichErrors::initTestCase()
{
    writeProtocolFile(QStringLiteral("vtlocal"), ":local");
    writeProtocolFile(QStringLiteral("vtnet"), ":internet");
    QCOMPARE(ZProtocolInfo::protocolClass(QStringLiteral("vtlocal")), QStringLiteral(":local"));
    QCOMPARE(ZProtocolInfo::protocolClass(QStringLiteral("vtnet")), QStringLiteral(":internet"));
}

// Brings back the default settings after every row. The result of remove() is ignored because many
// rows write no settings file. The reparse then drops values already loaded, such as 33, 44 and
// 55.
void tst_RichErrors::cleanup()
{
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/veskslaverc"));
    ZProtocolManager::reparseConfiguration();
}

// Three columns of input, then the five fields expected back. The values of a row must follow this
// order and match the column types, which is why the error codes are cast to int; a plain literal
// is stored as a QString.
void tst_RichErrors::record_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("url"); // empty: no request URL
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("technicalName");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("causes");
    QTest::addColumn<QStringList>("solutions");

    // Stands for an absent URL and for empty texts. A null QString equals an empty one in Qt, so
    // it does not matter which of the two the record yields.
    const QString none;
    const QString text = QStringLiteral("the text");

    QTest::newRow("canceled") << int(ERR_USER_CANCELED) << none << text << "Request Aborted By User" << none
                              << "The request was not completed because it was aborted." << QStringList() << QStringList{"Retry the request."};
    QTest::newRow("aborted") << int(ERR_REQUEST_ABORTED) << none << text << "Request Aborted" << none
                             << "The request was not completed because it was aborted." << QStringList() << QStringList{"Retry the request."};
    // The description shows the decoded path without scheme and host: /dir/file%20name.txt becomes
    // /dir/file name.txt. The next row's description has just the last part of it, file name.txt.
    QTest::newRow("read: path") << int(ERR_CANNOT_OPEN_FOR_READING) << localUrl << text << "Cannot Open Resource For Reading" << none
                                << "This means that the contents of the requested file or folder <strong>/dir/file name.txt</strong> could not be "
                                   "retrieved, as read access could not be obtained."
                                << QStringList{"You may not have permissions to read the file or open the folder.", C2, C3} << QStringList{S3, S4, S1};
    QTest::newRow("write: file name") << int(ERR_CANNOT_OPEN_FOR_WRITING) << localUrl << text << "Cannot Open Resource For Writing" << none
                                      << "This means that the file, <strong>file name.txt</strong>, could not be written to as requested, because "
                                         "access with permission to write could not be obtained."
                                      << QStringList{C1, C2, C3} << QStringList{S3, S4, S1};
    QTest::newRow("launch: protocol") << int(ERR_CANNOT_LAUNCH_PROCESS) << localUrl << text << "Cannot Launch Process required by the vtlocal Protocol"
                                      << "Unable to Launch Process"
                                      << "The program on your computer which provides access to the <strong>vtlocal</strong> protocol could not be "
                                         "found or started. This is usually due to technical reasons."
                                      << QStringList{"The program which provides compatibility with this protocol may not have been updated with "
                                                     "your last update of Oprel. This can cause the program to be incompatible with the current "
                                                     "version and thus not start.",
                                                     C4}
                                      << QStringList{S5, S1};
    // Without a URL there is nothing to take the protocol from, so (unknown) takes its place in
    // title and description. The error text is not used as a substitute here, unlike in the
    // "process died: text" row.
    QTest::newRow("launch: unknown protocol") << int(ERR_CANNOT_LAUNCH_PROCESS) << none << text
                                              << "Cannot Launch Process required by the (unknown) Protocol"
                                              << "Unable to Launch Process"
                                              << "The program on your computer which provides access to the <strong>(unknown)</strong> protocol could "
                                                 "not be found or started. This is usually due to technical reasons."
                                              << QStringList{"The program which provides compatibility with this protocol may not have been updated "
                                                             "with your last update of Oprel. This can cause the program to be incompatible with "
                                                             "the current version and thus not start.",
                                                             C4}
                                              << QStringList{S5, S1};
    QTest::newRow("internal") << int(ERR_INTERNAL) << networkUrl << text << "Internal Error" << none
                              << "The program on your computer which provides access to the <strong>vtnet</strong> protocol has reported an internal "
                                 "error."
                              << QStringList{C5} << QStringList{S5, s6()};
    // The error text becomes part of the title here, so a title can hold foreign text and has to
    // be escaped where it is put into a page. detailedStringsEscapeTitles() uses this code to test
    // that.
    QTest::newRow("unsupported action: text") << int(ERR_UNSUPPORTED_ACTION) << localUrl << text << "Unsupported Action: the text" << none
                                              << "The requested action is not supported by the Oprel program which is implementing the "
                                                 "<strong>vtlocal</strong> protocol."
                                              << QStringList{"This error is very much dependent on the Oprel program. The additional information "
                                                             "should give you more information than is available to the Oprel input/output "
                                                             "architecture."}
                                              << QStringList{"Attempt to find another way to accomplish the same outcome."};
    // With no URL, the error text takes the place of the path in the description.
    QTest::newRow("does not exist, no URL") << int(ERR_DOES_NOT_EXIST) << none << "/tmp/missing" << "File or Folder Does Not Exist" << none
                                            << "The specified file or folder <strong>/tmp/missing</strong> does not exist." << QStringList{C10}
                                            << QStringList{S8};
    QTest::newRow("unknown host") << int(ERR_UNKNOWN_HOST) << networkUrl << text << "Unknown Host" << none
                                  << "An unknown host error indicates that the server with the requested name, <strong>server.example</strong>, "
                                     "could not be located on the Internet."
                                  << QStringList{"The name that you typed, server.example, may not exist: it may be incorrectly typed.", C6, C7}
                                  << QStringList{S10, S1};
    // The whole URL is shown, decoded for display. This row expects S2 at the end of the solutions
    // and the network row below does not, so the pair covers both outcomes of the protocol class.
    QTest::newRow("access denied: local") << int(ERR_ACCESS_DENIED) << localUrl << text << "Access Denied" << none
                                          << "Access was denied to the specified resource, <strong>vtlocal://host.example/dir/file name.txt</strong>."
                                          << QStringList{"You may have supplied incorrect authentication details or none at all.",
                                                         "Your account may not have permission to access the specified resource."}
                                          << QStringList{"Retry the request and ensure your authentication details are entered correctly.", S1, S2};
    QTest::newRow("access denied: network") << int(ERR_ACCESS_DENIED) << networkUrl << text << "Access Denied" << none
                                            << "Access was denied to the specified resource, <strong>vtnet://server.example/share/doc.txt</strong>."
                                            << QStringList{"You may have supplied incorrect authentication details or none at all.",
                                                           "Your account may not have permission to access the specified resource."}
                                            << QStringList{"Retry the request and ensure your authentication details are entered correctly.", S1};
    QTest::newRow("not a filesystem") << int(ERR_PROTOCOL_IS_NOT_A_FILESYSTEM) << networkUrl << text << "Folder Listing Unavailable"
                                      << "Protocol vtnet is not a Filesystem"
                                      << "This means that a request was made which requires determining the contents of the folder, and the Oprel "
                                         "program supporting this protocol is unable to do so."
                                      << QStringList{C4} << QStringList{S5, s6()};
    QTest::newRow("cannot connect") << int(ERR_CANNOT_CONNECT) << networkUrl << text << "Connection to Server Refused" << none
                                    << "The server <strong>server.example</strong> refused to allow this computer to make a connection."
                                    << QStringList{"The server, while currently connected to the Internet, may not be configured to allow requests.",
                                                   "The server, while currently connected to the Internet, may not be running the requested service "
                                                   "(vtnet).",
                                                   "A network firewall (a device which restricts Internet requests), either protecting your network or "
                                                   "the network of the server, may have intervened, preventing this request."}
                                    << QStringList{S7, S2, S1};
    // The resource is the host, a slash and the path. The path brings its own leading slash, so
    // server.example and /share/doc.txt give server.example//share/doc.txt.
    QTest::newRow("not filter: host and path") << int(ERR_NOT_FILTER_PROTOCOL) << networkUrl << text << "URL Resource Invalid"
                                               << "Protocol vtnet is not a Filter Protocol"
                                               << "The <strong>U</strong>niform <strong>R</strong>esource <strong>L</strong>ocator (URL) that you "
                                                  "entered did not refer to a valid mechanism of accessing the specific resource, "
                                                  "<strong>server.example//share/doc.txt</strong>."
                                               << QStringList{"Oprel is able to communicate through a protocol within a protocol. This request "
                                                              "specified a protocol be used as such, however this protocol is not capable of such an "
                                                              "action. This is a rare event, and is likely to indicate a programming error."}
                                               << QStringList{S9, S1};
    // A URL without a host takes the other branch: the path stands alone, with no slash added, so
    // /only/path stays as it is.
    QTest::newRow("not filter: no host") << int(ERR_NOT_FILTER_PROTOCOL) << "vtlocal:/only/path" << text << "URL Resource Invalid"
                                         << "Protocol vtlocal is not a Filter Protocol"
                                         << "The <strong>U</strong>niform <strong>R</strong>esource <strong>L</strong>ocator (URL) that you entered "
                                            "did not refer to a valid mechanism of accessing the specific resource, <strong>/only/path</strong>."
                                         << QStringList{"Oprel is able to communicate through a protocol within a protocol. This request specified "
                                                        "a protocol be used as such, however this protocol is not capable of such an action. This "
                                                        "is a rare event, and is likely to indicate a programming error."}
                                         << QStringList{S9, S1};
    // Compared with the network row that follows, the local one has C6 between the two common
    // causes and S10 between the two common solutions. The position counts, because whole lists
    // are compared.
    QTest::newRow("read: local") << int(ERR_CANNOT_READ) << localUrl << text << "Cannot Read From Resource" << none
                                 << "This means that although the resource, <strong>vtlocal://host.example/dir/file name.txt</strong>, was able to "
                                    "be opened, an error occurred while reading the contents of the resource."
                                 << QStringList{"You may not have permissions to read from the resource.", C6, C3} << QStringList{S3, S10, S1};
    QTest::newRow("read: network") << int(ERR_CANNOT_READ) << networkUrl << text << "Cannot Read From Resource" << none
                                   << "This means that although the resource, <strong>vtnet://server.example/share/doc.txt</strong>, was able to be "
                                      "opened, an error occurred while reading the contents of the resource."
                                   << QStringList{"You may not have permissions to read from the resource.", C3} << QStringList{S3, S1};
    // No protocol file is written for nosuchproto, so it has no class here. Its lists equal those
    // of the local row: the additional entries depend on the class not being a network one, rather
    // than on its being :local.
    QTest::newRow("read: protocol without class") << int(ERR_CANNOT_READ) << "nosuchproto://h/x" << text << "Cannot Read From Resource" << none
                                                  << "This means that although the resource, <strong>nosuchproto://h/x</strong>, was able to be "
                                                     "opened, an error occurred while reading the contents of the resource."
                                                  << QStringList{"You may not have permissions to read from the resource.", C6, C3}
                                                  << QStringList{S3, S10, S1};
    QTest::newRow("write: network") << int(ERR_CANNOT_WRITE) << networkUrl << text << "Cannot Write to Resource" << none
                                    << "This means that although the resource, <strong>vtnet://server.example/share/doc.txt</strong>, was able to be "
                                       "opened, an error occurred while writing to the resource."
                                    << QStringList{"You may not have permissions to write to the resource.", C3} << QStringList{S3, S1};
    QTest::newRow("listen") << int(ERR_CANNOT_LISTEN) << none << text << "Could Not Listen for Network Connections" << "Could Not Listen"
                            << "This is a fairly technical error in which a required device for network communications (a socket) could not be "
                               "established to listen for incoming network connections."
                            << QStringList{"The network connection may be incorrectly configured, or the network interface may not be enabled."}
                            << QStringList{S10, S1};
    QTest::newRow("terminate listing") << int(ERR_CANNOT_TERMINATE_LISTING) << none << text << "Could Not Cancel Listing" << "FIXME: Document this"
                                       << none << QStringList() << QStringList();
    // C9 closes the causes for the local protocol and is absent for the network one; the rename
    // rows differ in the same way. The description names no folder, so the URL matters here just
    // for its protocol.
    QTest::newRow("make folder: local") << int(ERR_CANNOT_MAKE_FOLDER) << localUrl << text << "Could Not Create Folder" << none
                                        << "An attempt to create the requested folder failed."
                                        << QStringList{C1, "The location where the folder was to be created may not exist.", C9}
                                        << QStringList{"Retry the request.", S3};
    QTest::newRow("make folder: network") << int(ERR_CANNOT_MAKE_FOLDER) << networkUrl << text << "Could Not Create Folder" << none
                                          << "An attempt to create the requested folder failed."
                                          << QStringList{C1, "The location where the folder was to be created may not exist."}
                                          << QStringList{"Retry the request.", S3};
    QTest::newRow("remove folder: network") << int(ERR_CANNOT_REMOVE_FOLDER) << networkUrl << text << "Could Not Remove Folder" << none
                                            << "An attempt to remove the specified folder, <strong>/share/doc.txt</strong>, failed."
                                            << QStringList{"The specified folder may not exist.", "The specified folder may not be empty.", C1}
                                            << QStringList{"Ensure that the folder exists and is empty, and try again.", S3};
    QTest::newRow("rename: local") << int(ERR_CANNOT_RENAME) << localUrl << text << "Could Not Rename Resource" << none
                                   << "An attempt to rename the specified resource <strong>vtlocal://host.example/dir/file name.txt</strong> failed."
                                   << QStringList{C1, C10, C9} << QStringList{S3, S8};
    QTest::newRow("rename: network") << int(ERR_CANNOT_RENAME) << networkUrl << text << "Could Not Rename Resource" << none
                                     << "An attempt to rename the specified resource <strong>vtnet://server.example/share/doc.txt</strong> failed."
                                     << QStringList{C1, C10} << QStringList{S3, S8};
    // No URL is given, and the protocol comes from the error text: vtnet fills the place where the
    // launch row without a URL has (unknown).
    QTest::newRow("process died: text") << int(ERR_PROCESS_DIED) << none << "vtnet" << "Unexpected Program Termination" << none
                                        << "The program on your computer which provides access to the <strong>vtnet</strong> protocol has "
                                           "unexpectedly terminated."
                                        << QStringList{C5} << QStringList{S5, s6()};
    // The error text carries the name of the method into the title. In the first solution both %1
    // markers, link target and link text, are replaced by the one argument.
    QTest::newRow("auth method") << int(ERR_AUTH_METHOD_NOT_SUPPORTED) << networkUrl << "Negotiate" << "Authentication Failed: Method Negotiate Not Supported"
                                 << none
                                 << "Although you may have supplied the correct authentication details, the authentication failed because the method "
                                    "that the server is using is not supported by the Oprel program implementing the protocol vtnet."
                                 << QStringList()
                                 << QStringList{QStringLiteral("Please file a bug at <a href=\"%1\">%1</a> to inform the Oprel team of the "
                                                               "unsupported authentication method.")
                                                    .arg(bugReportAddress()),
                                                S1};
    QTest::newRow("internal server") << int(ERR_INTERNAL_SERVER) << networkUrl << "boom" << "Internal Error in Server" << none
                                     << "The program on the server which provides access to the <strong>vtnet</strong> protocol has reported an "
                                        "internal error: boom."
                                     << QStringList{"This is most likely to be caused by a bug in the server program. Please consider submitting a full "
                                                    "bug report as detailed below."}
                                     << QStringList{"Contact the administrator of the server to advise them of the problem.",
                                                    "If you know who the authors of the server software are, submit the bug report directly to them."};
    QTest::newRow("symlink") << int(ERR_CANNOT_CREATE_SYMLINK) << none << "/tmp/link" << "Could Not Create Link" << "Could Not Create Symbolic Link"
                             << "The requested symbolic link /tmp/link could not be created." << QStringList{C1} << QStringList{S3};
    // The error text makes up the whole description, with no sentence around it. The sender
    // defined row goes further and has an empty title too, which detailedStringsOfSenderDefined()
    // follows up to the finished page.
    QTest::newRow("no content") << int(ERR_NO_CONTENT) << networkUrl << "Nothing here" << "No Content" << none << "Nothing here" << QStringList()
                                << QStringList();
    QTest::newRow("sender defined") << int(ERR_SENDER_DEFINED) << networkUrl << "Quota exceeded" << none << none << "Quota exceeded" << QStringList()
                                    << QStringList();
    QTest::newRow("worker") << int(ERR_CANNOT_CREATE_WORKER) << networkUrl << text << "Cannot Initiate the vtnet Protocol" << "Unable to Create Vesk Worker"
                            << "The Vesk worker which provides access to the <strong>vtnet</strong> protocol could not be started. This is usually "
                               "due to technical reasons."
                            << QStringList{"zlauncher could not find or start the plugin which provides the protocol. This means you may have an "
                                           "outdated version of the plugin."}
                            << QStringList{S5, S1};
    QTest::newRow("too large") << int(ERR_FILE_TOO_LARGE_FOR_DEST) << none << "big.iso" << "Cannot transfer big.iso" << none
                               << "The file big.iso cannot be transferred, because the destination filesystem does not support files that large"
                               << QStringList() << QStringList{"Reformat the destination drive to use a filesystem that supports files that large."};

    // Codes without a documented record.
    for (int code : {0, -1, 2, int(ERR_GENERIC), 120, 136, 150, 152, 158, int(ERR_UPGRADE_REQUIRED), 166, 176, 179, 180, 1000}) {
        // The description is what buildErrorString() returns, so the row follows that function
        // instead of repeating its wording. No escaping is needed in the expected value because
        // the text has no markup characters; the "undocumented" row of escaping_data() covers
        // those. The code in the row name keeps the rows apart in the output.
        QTest::addRow("undocumented %d", code) << code << none << text << "Undocumented Error" << none << buildErrorString(code, text) << QStringList()
                                               << QStringList();
    }
}

// Builds the record of one row, decodes it and compares the five fields. QTEST fetches the
// expected value by column name, so those columns need no QFETCH, and a mismatch ends the row at
// the first field that differs.
void tst_RichErrors::record()
{
    QFETCH(int, code);
    QFETCH(QString, url);
    QFETCH(QString, text);

    const QUrl requestUrl(url);
    // An absent URL is passed as a null pointer, not as a pointer to an empty QUrl, so that the
    // rows without a URL really test that case.
    const Detail detail = decode(rawErrorDetail(code, text, url.isEmpty() ? nullptr : &requestUrl));
    QTEST(detail.name, "name");
    QTEST(detail.technicalName, "technicalName");
    QTEST(detail.description, "description");
    QTEST(detail.causes, "causes");
    QTEST(detail.solutions, "solutions");
}

void tst_RichErrors::escaping_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // in the description

    // Escaping has to turn the angle brackets and the lone ampersand into entities. If the
    // ampersand were replaced after the brackets, the entities just made would be escaped again
    // and the text would not match.
    const QString markup = QStringLiteral("<img src=x onerror=alert(1)> & co");
    const QString escaped = QStringLiteral("&lt;img src=x onerror=alert(1)&gt; &amp; co");
    // Percent-decoding comes first and escaping second: %3Cb%3E turns into a real b tag, which
    // must then appear as text. The strong tags around it belong to the record and stay as they
    // are.
    QTest::newRow("path") << int(ERR_DOES_NOT_EXIST) << "vtlocal:/tmp/%3Cb%3E.txt" << QString() << "<strong>/tmp/&lt;b&gt;.txt</strong>";
    QTest::newRow("file name") << int(ERR_IS_FILE) << "vtlocal:/tmp/a%26b" << QString() << "<strong>a&amp;b</strong>";
    QTest::newRow("error text as path") << int(ERR_CANNOT_ENTER_FOLDER) << QString() << markup << "<strong>" + escaped + "</strong>";
    QTest::newRow("mount error") << int(ERR_CANNOT_MOUNT) << QString() << markup << "<strong>" + escaped + "</strong>";
    QTest::newRow("server error") << int(ERR_INTERNAL_SERVER) << networkUrl << markup << "internal error: " + escaped + ".";
    QTest::newRow("unknown error") << int(ERR_UNKNOWN) << networkUrl << markup << "unknown error: " + escaped + ".";
    QTest::newRow("no content") << int(ERR_NO_CONTENT) << QString() << markup << escaped;
    QTest::newRow("sender defined") << int(ERR_SENDER_DEFINED) << QString() << markup << escaped;
    QTest::newRow("too large") << int(ERR_FILE_TOO_LARGE_FOR_DEST) << QString() << "<b>a</b>.iso" << "The file &lt;b&gt;a&lt;/b&gt;.iso cannot";
    // Code 120 is among the undocumented ones of record_data(), so the markup passes through
    // buildErrorString() before it reaches the description.
    QTest::newRow("undocumented") << 120 << QString() << markup << escaped;
    QTest::newRow("symlink") << int(ERR_CANNOT_CREATE_SYMLINK) << QString() << markup << "link " + escaped + " could";
}

void tst_RichErrors::escaping()
{
    QFETCH(int, code);
    QFETCH(QString, url);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const QUrl requestUrl(url);
    const Detail detail = decode(rawErrorDetail(code, text, url.isEmpty() ? nullptr : &requestUrl));
    QVERIFY2(detail.description.contains(expected), qPrintable(detail.description));
    QVERIFY(!detail.description.contains(QLatin1String("<img")));
    // The descriptions have markup of their own, such as strong tags, so the test cannot forbid
    // angle brackets as such; img and b are the tags that the inputs bring in.
    QVERIFY(!detail.description.contains(QLatin1String("<b>")));
    // Causes can name the host or the protocol, so they are checked as well. Links are allowed in
    // these lists, since s6() has one of its own.
    for (const QString &item : detail.causes + detail.solutions) {
        QVERIFY(!item.contains(QLatin1String("<img")));
    }
}

// Follows one error through to the finished strings: plain title, short page and page of details.
// The URL holds an encoded angle bracket and the error text raw ones, to test the escaping at this
// level.
void tst_RichErrors::detailedStrings()
{
    const QUrl url(QStringLiteral("vtnet://server.example/share/a%3Cb.txt"));
    ErrorJob job(ERR_PROTOCOL_IS_NOT_A_FILESYSTEM, QStringLiteral("said <no>"));
    const QStringList strings = job.detailedErrorStrings(&url);
    QCOMPARE(strings.size(), 3);
    QCOMPARE(strings.at(0), QStringLiteral("Folder Listing Unavailable"));

    // The same inputs give the record to compare with, so the test checks the frame around the
    // description without repeating its wording, which record() covers.
    const Detail detail = decode(rawErrorDetail(job.error(), job.errorText(), &url));
    QCOMPARE(strings.at(1), QStringLiteral("<qt><p><b>Folder Listing Unavailable</b></p><p>") + detail.description + QLatin1String("</p></qt>"));

    // The date is the time of the call; check its form apart.
    static const QRegularExpression dateItem(QStringLiteral("<li>Date and time: (.*?)</li>"));
    const QRegularExpressionMatch match = dateItem.match(strings.at(2));
    QVERIFY(match.hasMatch());
    // The time itself cannot be known in advance, so it is enough that the text parses as a long
    // date in the default locale.
    QVERIFY(QLocale().toDateTime(match.captured(1), QLocale::LongFormat).isValid());
    QString page = strings.at(2);
    // The offsets were found in strings.at(2) and still fit page, an unchanged copy of it. Putting
    // DATE in place of the changing part lets the rest be compared as a whole.
    page.replace(match.capturedStart(1), match.capturedLength(1), QStringLiteral("DATE"));

    // The full page in order: technical reason, request details, causes, solutions, with C4, S5
    // and s6() as in the "not a filesystem" row. The four arguments of arg() are filled in
    // together, so a %3C in the URL text would not be mistaken for the marker %3, as it could be
    // in a chain of single arg() calls.
    const QString expected = QStringLiteral("<qt><p><b>Technical reason</b>: Protocol vtnet is not a Filesystem</p>"
                                            "<p><b>Details of the request</b>:</p><ul>"
                                            "<li>URL: %1</li>"
                                            "<li>Protocol: vtnet</li>"
                                            "<li>Date and time: DATE</li>"
                                            "<li>Additional information: said &lt;no&gt;</li></ul>"
                                            "<p><b>Possible causes</b>:</p><ul><li>%2</li></ul>"
                                            "<p><b>Possible solutions</b>:</p><ul><li>%3</li><li>%4</li></ul></qt>")
                                 .arg(url.toDisplayString().toHtmlEscaped(), C4, S5, s6());
    QCOMPARE(page, expected);
}

void tst_RichErrors::detailedStringsWithoutUrl()
{
    ErrorJob job(ERR_DOES_NOT_EXIST, QStringLiteral("/tmp/missing"));
    const QStringList strings = job.detailedErrorStrings();
    QCOMPARE(strings.at(0), QStringLiteral("File or Folder Does Not Exist"));
    QCOMPARE(strings.at(1),
             QStringLiteral("<qt><p><b>File or Folder Does Not Exist</b></p><p>The specified file or folder <strong>/tmp/missing</strong> does not "
                            "exist.</p></qt>"));
    const QString page = strings.at(2);
    // The URL item stays and says (unknown), while the next check shows that the protocol item is
    // left out altogether. The compared start ends just before the date, which differs from run to
    // run.
    QVERIFY(page.startsWith(QLatin1String("<qt><p><b>Details of the request</b>:</p><ul><li>URL: (unknown)</li><li>Date and time: ")));
    QVERIFY(!page.contains(QLatin1String("Protocol:")));
    // The record for this code has an empty technical name, and the page then has no such
    // paragraph instead of an empty one.
    QVERIFY(!page.contains(QLatin1String("Technical reason")));
    QVERIFY(page.contains(QLatin1String("<li>Additional information: /tmp/missing</li></ul>")));
    QVERIFY(page.endsWith(QStringLiteral("<p><b>Possible causes</b>:</p><ul><li>%1</li></ul><p><b>Possible solutions</b>:</p><ul><li>%2</li></ul></qt>")
                              .arg(C10, S8)));
}

// The record for this code has just a description, which makes it the test for empty parts: no
// title, no technical name, no causes and no solutions.
void tst_RichErrors::detailedStringsOfSenderDefined()
{
    const QUrl url(QStringLiteral("vtnet://server.example/x"));
    ErrorJob job(ERR_SENDER_DEFINED, QStringLiteral("Quota exceeded"));
    const QStringList strings = job.detailedErrorStrings(&url);
    QCOMPARE(strings.at(0), QString());
    // The short page keeps its title paragraph even when the title is empty, so an empty b element
    // is expected.
    QCOMPARE(strings.at(1), QStringLiteral("<qt><p><b></b></p><p>Quota exceeded</p></qt>"));
    const QString page = strings.at(2);
    QVERIFY(page.startsWith(QLatin1String("<qt><p><b>Details of the request</b>:</p><ul><li>URL: vtnet://server.example/x</li><li>Protocol: vtnet</li>")));
    // The page ends right after the request details. The headings for causes and solutions are
    // left out together with their empty lists.
    QVERIFY(page.endsWith(QLatin1String("<li>Additional information: Quota exceeded</li></ul></qt>")));
    QVERIFY(!page.contains(QLatin1String("Possible")));
}

// Sends markup through a title by way of the error text. No URL is given, so the error text is the
// one source of special characters.
void tst_RichErrors::detailedStringsEscapeTitles()
{
    // The title stays plain for captions, but is escaped where it becomes rich text.
    ErrorJob job(ERR_UNSUPPORTED_ACTION, QStringLiteral("<i>chmod</i> & more"));
    const QStringList strings = job.detailedErrorStrings();
    QCOMPARE(strings.at(0), QStringLiteral("Unsupported Action: <i>chmod</i> & more"));
    QVERIFY(strings.at(1).startsWith(QLatin1String("<qt><p><b>Unsupported Action: &lt;i&gt;chmod&lt;/i&gt; &amp; more</b></p>")));
    QVERIFY(strings.at(2).contains(QLatin1String("<li>URL: (unknown)</li>")));
    QVERIFY(strings.at(2).contains(QLatin1String("<li>Additional information: &lt;i&gt;chmod&lt;/i&gt; &amp; more</li>")));

}

void tst_RichErrors::timeouts_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QString>("response");
    QTest::addColumn<QString>("proxy");

    QTest::newRow("defaults") << QByteArray() << "20" << "600" << "10";
    QTest::newRow("configured") << QByteArray("ConnectTimeout=33\nResponseTimeout=44\nProxyConnectTimeout=55\n") << "33" << "44" << "55";
    // A value of 0 is raised to the minimum of 2, while the two keys that are not set keep their
    // defaults of 600 and 10.
    QTest::newRow("below the minimum") << QByteArray("ConnectTimeout=0\n") << "2" << "600" << "10";
}

void tst_RichErrors::timeouts()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, connect);
    QFETCH(QString, response);
    QFETCH(QString, proxy);
    // The settings must be in force before rawErrorDetail() is called, because the record contains
    // the timeouts as they are configured at that moment.
    writeWorkerSettings(settings);

    const Detail detail = decode(rawErrorDetail(ERR_SERVER_TIMEOUT, QStringLiteral("server.example")));
    QCOMPARE(detail.name, QStringLiteral("Timeout Error"));
    // The markers stand for the connect, response and proxy timeouts, in this order. The three
    // different values of the "configured" row would reveal two that are swapped.
    const QString expected = QStringLiteral(
                                 "Although contact was made with the server, a response was not received within the amount of time allocated for "
                                 "the request as follows:<ul><li>Timeout for establishing a connection: %1 seconds</li><li>Timeout for receiving a "
                                 "response: %2 seconds</li><li>Timeout for accessing proxy servers: %3 seconds</li></ul>Please note that you can "
                                 "alter these timeout settings in the Oprel Confhub, by selecting Network Settings -> Connection Preferences.")
                                 .arg(connect, response, proxy);
    QCOMPARE(detail.description, expected);
    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    QCOMPARE(detail.causes, (QStringList{C8, QStringLiteral("The server was too busy responding to other requests to respond.")}));
    QCOMPARE(detail.solutions, (QStringList{S7, S2}));
}

// The moc output is included after the classes, because ErrorJob and tst_RichErrors are declared
// in a source file and not in a header, and it needs their full definitions.
VESK_TEST_MAIN(tst_RichErrors)

#include "tst_richerrors.moc"
