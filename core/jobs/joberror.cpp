#include "job.h"

#include "veskerror.h"
#include "zlocalizedstring.h"
#include "zprotocolinfo.h"
#include "zprotocolmanager.h"
#include "zstringhandler.h"

#include <QDataStream>
#include <QDateTime>
#include <QLocale>
#include <QUrl>

namespace
{
QString addOnStoreAddress()
{
    return QStringLiteral("https://store.oprel.org/");
}

struct ErrorDetail {
    QString name; // plain text
    QString technicalName; // plain text
    QString description; // rich text
    QStringList causes; // rich text
    QStringList solutions; // rich text
};

QString squeezed(const QString &text)
{
    return ZStringHandler::csqueeze(text, 80);
}

// Titles are plain text and take the values as they are; descriptions,
// causes and solutions are rich text, and the values in them come from
// URLs, workers and servers, so every one is escaped there.
ErrorDetail errorDetail(int errorCode, const QString &errorText, const QUrl *requestUrl)
{
    QString url;
    QString host;
    QString protocol;
    QString fileName;
    QString path;
    bool isNetworkProtocol = false;
    if (requestUrl) {
        url = requestUrl->toDisplayString();
        host = requestUrl->host(QUrl::FullyDecoded);
        protocol = requestUrl->scheme();
        fileName = requestUrl->fileName(QUrl::FullyDecoded);
        path = requestUrl->path(QUrl::FullyDecoded);
        isNetworkProtocol = !protocol.isEmpty() && ZProtocolInfo::protocolClass(protocol) == QLatin1String(":internet");
    } else {
        url = host = fileName = path = errorText;
    }
    if (protocol.isEmpty()) {
        protocol = i18nc("@info protocol", "(unknown)");
    }

    const QString eUrl = url.toHtmlEscaped();
    const QString eHost = host.toHtmlEscaped();
    const QString eProtocol = protocol.toHtmlEscaped();
    const QString eFileName = fileName.toHtmlEscaped();
    const QString ePath = path.toHtmlEscaped();
    const QString eText = errorText.toHtmlEscaped();

    const QString c1 = i18n("Your access permissions may be inadequate to perform the requested operation on this resource.");
    const QString c2 = i18n("The file may be in use (and thus locked) by another user or application.");
    const QString c3 = i18n("Although unlikely, a hardware error may have occurred.");
    const QString c4 = i18n("You may have encountered a bug in the program.");
    const QString c5 = i18n("This is most likely to be caused by a bug in the program. Please consider submitting a full bug report as detailed below.");
    const QString c6 = i18n("There may have been a problem with your network connection.");
    const QString c7 = i18n(
        "There may have been a problem with your network configuration. If you have been accessing the Internet with no problems recently, this is "
        "unlikely.");
    const QString c8 = i18n("There may have been a problem at some point along the network path between the server and this computer.");
    const QString c9 = i18n("A protocol error or incompatibility may have occurred.");
    const QString c10 = i18n("The specified resource may not exist.");
    const QString s1 = i18n(
        "Contact your appropriate computer support system, whether the system administrator, or technical support group for further assistance.");
    const QString s2 = i18n("Contact the administrator of the server for further assistance.");
    const QString s3 = i18n("Check your access permissions on this resource.");
    const QString s4 = i18n("Check to make sure that no other application or user is using the file or has locked the file.");
    const QString s5 = i18n("Update your software to the latest version. Your distribution should provide tools to update your software.");
    const QString s6 = i18n(
        "When all else fails, please consider helping the Oprel team or the third party maintainer of this software by submitting a high quality bug "
        "report. If the software is provided by a third party, please contact them directly. Otherwise, first look to see if the same bug has been "
        "submitted by someone else by searching at the <a href=\"%1\">Oprel bug reporting website</a>. If not, take note of the details given above, "
        "and include them in your bug report, along with as many other details as you think might help.",
        Vesk::bugReportAddress().toHtmlEscaped());
    const QString s7 = i18n("Try again, either now or at a later time.");
    const QString s8 = i18n("Ensure that the resource exists, and try again.");
    const QString s9 = i18n("Double-check that you have entered the correct location and try again.");
    const QString s10 = i18n("Check your network connection status.");

    ErrorDetail d;
    // Reading and writing fail for the same reasons and mend the same way.
    const auto addInputOutputCausesAndSolutions = [&](const QString &permissionCause) {
        d.causes << permissionCause;
        if (!isNetworkProtocol) {
            d.causes << c6;
        }
        d.causes << c3;
        d.solutions << s3;
        if (!isNetworkProtocol) {
            d.solutions << s10;
        }
        d.solutions << s1;
    };

    switch (errorCode) {
    case Vesk::ERR_USER_CANCELED:
        d.name = i18n("Request Aborted By User");
        d.description = i18n("The request was not completed because it was aborted.");
        d.solutions << i18n("Retry the request.");
        break;
    case Vesk::ERR_CANNOT_OPEN_FOR_READING:
        d.name = i18n("Cannot Open Resource For Reading");
        d.description = i18n(
            "This means that the contents of the requested file or folder <strong>%1</strong> could not be retrieved, as read access could not be "
            "obtained.",
            ePath);
        d.causes << i18n("You may not have permissions to read the file or open the folder.") << c2 << c3;
        d.solutions << s3 << s4 << s1;
        break;
    case Vesk::ERR_CANNOT_OPEN_FOR_WRITING:
        d.name = i18n("Cannot Open Resource For Writing");
        d.description = i18n(
            "This means that the file, <strong>%1</strong>, could not be written to as requested, because access with permission to write could not "
            "be obtained.",
            squeezed(fileName).toHtmlEscaped());
        d.causes << c1 << c2 << c3;
        d.solutions << s3 << s4 << s1;
        break;
    case Vesk::ERR_CANNOT_LAUNCH_PROCESS:
        d.name = i18n("Cannot Launch Process required by the %1 Protocol", protocol);
        d.technicalName = i18n("Unable to Launch Process");
        d.description = i18n(
            "The program on your computer which provides access to the <strong>%1</strong> protocol could not be found or started. This is usually "
            "due to technical reasons.",
            eProtocol);
        d.causes << i18n(
            "The program which provides compatibility with this protocol may not have been updated with your last update of Oprel. This can cause "
            "the program to be incompatible with the current version and thus not start.")
                 << c4;
        d.solutions << s5 << s1;
        break;
    case Vesk::ERR_INTERNAL:
        d.name = i18n("Internal Error");
        d.description = i18n("The program on your computer which provides access to the <strong>%1</strong> protocol has reported an internal error.",
                             eProtocol);
        d.causes << c5;
        d.solutions << s5 << s6;
        break;
    case Vesk::ERR_MALFORMED_URL:
        d.name = i18n("Improperly Formatted URL");
        d.description = i18n(
            "The <strong>U</strong>niform <strong>R</strong>esource <strong>L</strong>ocator (URL) that you entered was not properly formatted. "
            "The format of a URL is generally as follows:<blockquote><strong>protocol://user:password@www.example.org:port/folder/"
            "filename.extension?query=value</strong></blockquote>");
        d.solutions << s9;
        break;
    case Vesk::ERR_UNSUPPORTED_PROTOCOL:
        d.name = i18n("Unsupported Protocol %1", protocol);
        d.description = i18n("The protocol <strong>%1</strong> is not supported by the Oprel programs currently installed on this computer.", eProtocol);
        d.causes << i18n("The requested protocol may not be supported.")
                 << i18n("The versions of the %1 protocol supported by this computer and the server may be incompatible.", eProtocol);
        d.solutions << i18n(
            "You may perform a search on the Internet for a software plugin (called a \"Vesk worker\") which supports this protocol. Places to "
            "search include <a href=\"%1\">%1</a>.",
            addOnStoreAddress().toHtmlEscaped())
                    << s5 << s1;
        break;
    case Vesk::ERR_ONLY_FILTER_PROTOCOL:
        d.name = i18n("URL Does Not Refer to a Resource.");
        d.technicalName = i18n("Protocol is a Filter Protocol");
        d.description = i18n(
            "The <strong>U</strong>niform <strong>R</strong>esource <strong>L</strong>ocator (URL) that you entered did not refer to a specific "
            "resource.");
        d.causes << i18n(
            "Oprel is able to communicate through a protocol within a protocol; the protocol specified is only for use in such situations, however "
            "this is not one of these situations. This is a rare event, and is likely to indicate a programming error.");
        d.solutions << s9;
        break;
    case Vesk::ERR_UNSUPPORTED_ACTION:
        d.name = i18n("Unsupported Action: %1", errorText);
        d.description = i18n("The requested action is not supported by the Oprel program which is implementing the <strong>%1</strong> protocol.",
                             eProtocol);
        d.causes << i18n(
            "This error is very much dependent on the Oprel program. The additional information should give you more information than is available "
            "to the Oprel input/output architecture.");
        d.solutions << i18n("Attempt to find another way to accomplish the same outcome.");
        break;
    case Vesk::ERR_IS_FOLDER:
        d.name = i18n("File Expected");
        d.description = i18n("The request expected a file, however the folder <strong>%1</strong> was found instead.", ePath);
        d.causes << i18n("This may be an error on the server side.") << c4;
        d.solutions << s5 << s1;
        break;
    case Vesk::ERR_IS_FILE:
        d.name = i18n("Folder Expected");
        d.description = i18n("The request expected a folder, however the file <strong>%1</strong> was found instead.", eFileName);
        d.causes << c4;
        d.solutions << s5 << s1;
        break;
    case Vesk::ERR_DOES_NOT_EXIST:
        d.name = i18n("File or Folder Does Not Exist");
        d.description = i18n("The specified file or folder <strong>%1</strong> does not exist.", ePath);
        d.causes << c10;
        d.solutions << s8;
        break;
    case Vesk::ERR_FILE_ALREADY_EXISTS:
        d.name = i18n("File Already Exists");
        d.description = i18n("The requested file could not be created because a file with the same name already exists.");
        d.solutions << i18n("Try moving the current file out of the way first, and then try again.") << i18n("Delete the current file and try again.")
                    << i18n("Choose an alternate filename for the new file.");
        break;
    case Vesk::ERR_FOLDER_ALREADY_EXISTS:
        d.name = i18n("Folder Already Exists");
        d.description = i18n("The requested folder could not be created because a folder with the same name already exists.");
        d.solutions << i18n("Try moving the current folder out of the way first, and then try again.")
                    << i18n("Delete the current folder and try again.") << i18n("Choose an alternate name for the new folder.");
        break;
    case Vesk::ERR_UNKNOWN_HOST:
        d.name = i18n("Unknown Host");
        d.description = i18n(
            "An unknown host error indicates that the server with the requested name, <strong>%1</strong>, could not be located on the Internet.",
            eHost);
        d.causes << i18n("The name that you typed, %1, may not exist: it may be incorrectly typed.", eHost) << c6 << c7;
        d.solutions << s10 << s1;
        break;
    case Vesk::ERR_ACCESS_DENIED:
        d.name = i18n("Access Denied");
        d.description = i18n("Access was denied to the specified resource, <strong>%1</strong>.", eUrl);
        d.causes << i18n("You may have supplied incorrect authentication details or none at all.")
                 << i18n("Your account may not have permission to access the specified resource.");
        d.solutions << i18n("Retry the request and ensure your authentication details are entered correctly.") << s1;
        if (!isNetworkProtocol) {
            d.solutions << s2;
        }
        break;
    case Vesk::ERR_WRITE_ACCESS_DENIED:
        d.name = i18n("Write Access Denied");
        d.description = i18n("This means that an attempt to write to the file <strong>%1</strong> was rejected.", eFileName);
        d.causes << c1 << c2 << c3;
        d.solutions << s3 << s4 << s1;
        break;
    case Vesk::ERR_CANNOT_ENTER_FOLDER:
        d.name = i18n("Unable to Enter Folder");
        d.description = i18n("This means that an attempt to enter (in other words, to open) the requested folder <strong>%1</strong> was rejected.", ePath);
        d.causes << c1 << c2;
        d.solutions << s3 << s4 << s1;
        break;
    case Vesk::ERR_PROTOCOL_IS_NOT_A_FILESYSTEM:
        d.name = i18n("Folder Listing Unavailable");
        d.technicalName = i18n("Protocol %1 is not a Filesystem", protocol);
        d.description = i18n(
            "This means that a request was made which requires determining the contents of the folder, and the Oprel program supporting this "
            "protocol is unable to do so.");
        d.causes << c4;
        d.solutions << s5 << s6;
        break;
    case Vesk::ERR_CYCLIC_LINK:
        d.name = i18n("Cyclic Link Detected");
        d.description = i18n(
            "UNIX environments are commonly able to link a file or folder to a separate name and/or location. Oprel detected a link or series of "
            "links that results in an infinite loop - i.e. the file was (perhaps in a roundabout way) linked to itself.");
        d.solutions << i18n("Delete one part of the loop in order that it does not cause an infinite loop, and try again.") << s1;
        break;
    case Vesk::ERR_CYCLIC_LINK_DURING_COPY:
        d.name = i18n("Cyclic Link Detected During Copy");
        d.description = i18n(
            "UNIX environments are commonly able to link a file or folder to a separate name and/or location. During the requested copy operation, "
            "Oprel detected a link or series of links that results in an infinite loop - i.e. the file was (perhaps in a roundabout way) linked to "
            "itself.");
        d.solutions << i18n("Delete one part of the loop in order that it does not cause an infinite loop, and try again.") << s1;
        break;
    case Vesk::ERR_CANNOT_CREATE_SOCKET:
        d.name = i18n("Could Not Create Network Connection");
        d.technicalName = i18n("Could Not Create Socket");
        d.description = i18n("This is a fairly technical error in which a required device for network communications (a socket) could not be created.");
        d.causes << i18n("The network connection may be incorrectly configured, or the network interface may not be enabled.");
        d.solutions << s10 << s1;
        break;
    case Vesk::ERR_CANNOT_CONNECT:
        d.name = i18n("Connection to Server Refused");
        d.description = i18n("The server <strong>%1</strong> refused to allow this computer to make a connection.", eHost);
        d.causes << i18n("The server, while currently connected to the Internet, may not be configured to allow requests.")
                 << i18n("The server, while currently connected to the Internet, may not be running the requested service (%1).", eProtocol)
                 << i18n(
                        "A network firewall (a device which restricts Internet requests), either protecting your network or the network of the server, "
                        "may have intervened, preventing this request.");
        d.solutions << s7 << s2 << s1;
        break;
    case Vesk::ERR_CONNECTION_BROKEN:
        d.name = i18n("Connection to Server Closed Unexpectedly");
        d.description = i18n("Although a connection was established to <strong>%1</strong>, the connection was closed at an unexpected point in the communication.",
                             eHost);
        d.causes << c6 << c8 << i18n("A protocol error may have occurred, causing the server to close the connection as a response to the error.");
        d.solutions << s7 << s2 << s1;
        break;
    case Vesk::ERR_NOT_FILTER_PROTOCOL:
        d.name = i18n("URL Resource Invalid");
        d.technicalName = i18n("Protocol %1 is not a Filter Protocol", protocol);
        d.description = i18n(
            "The <strong>U</strong>niform <strong>R</strong>esource <strong>L</strong>ocator (URL) that you entered did not refer to a valid "
            "mechanism of accessing the specific resource, <strong>%1%2</strong>.",
            host.isEmpty() ? QString() : eHost + QLatin1Char('/'),
            ePath);
        d.causes << i18n(
            "Oprel is able to communicate through a protocol within a protocol. This request specified a protocol be used as such, however this "
            "protocol is not capable of such an action. This is a rare event, and is likely to indicate a programming error.");
        d.solutions << s9 << s1;
        break;
    case Vesk::ERR_CANNOT_MOUNT:
        d.name = i18n("Unable to Initialize Input/Output Device");
        d.technicalName = i18n("Could Not Mount Device");
        d.description = i18n("The requested device could not be initialized (\"mounted\"). The reported error was: <strong>%1</strong>", eText);
        d.causes << i18n(
            "The device may not be ready, for example there may be no media in a removable media device (i.e. no CD-ROM in a CD drive), or in the "
            "case of a peripheral/portable device, the device may not be correctly connected.")
                 << i18n(
                        "You may not have permissions to initialize (\"mount\") the device. On UNIX systems, often system administrator privileges are "
                        "required to initialize a device.")
                 << c3;
        d.solutions << i18n(
            "Check that the device is ready; removable drives must contain media, and portable devices must be connected and powered on.; and try "
            "again.")
                    << s3 << s1;
        break;
    case Vesk::ERR_CANNOT_UNMOUNT:
        d.name = i18n("Unable to Uninitialize Input/Output Device");
        d.technicalName = i18n("Could Not Unmount Device");
        d.description = i18n("The requested device could not be uninitialized (\"unmounted\"). The reported error was: <strong>%1</strong>", eText);
        d.causes << i18n(
            "The device may be busy, that is, still in use by another application or user. Even such things as having an open browser window on a "
            "location on this device may cause the device to remain in use.")
                 << i18n(
                        "You may not have permissions to uninitialize (\"unmount\") the device. On UNIX systems, system administrator privileges are "
                        "often required to uninitialize a device.")
                 << c3;
        d.solutions << i18n("Check that no applications are accessing the device, and try again.") << s3 << s1;
        break;
    case Vesk::ERR_CANNOT_READ:
        d.name = i18n("Cannot Read From Resource");
        d.description = i18n(
            "This means that although the resource, <strong>%1</strong>, was able to be opened, an error occurred while reading the contents of "
            "the resource.",
            eUrl);
        addInputOutputCausesAndSolutions(i18n("You may not have permissions to read from the resource."));
        break;
    case Vesk::ERR_CANNOT_WRITE:
        d.name = i18n("Cannot Write to Resource");
        d.description = i18n(
            "This means that although the resource, <strong>%1</strong>, was able to be opened, an error occurred while writing to the resource.",
            eUrl);
        addInputOutputCausesAndSolutions(i18n("You may not have permissions to write to the resource."));
        break;
    case Vesk::ERR_CANNOT_BIND:
    case Vesk::ERR_CANNOT_LISTEN:
        d.name = i18n("Could Not Listen for Network Connections");
        d.technicalName = errorCode == Vesk::ERR_CANNOT_BIND ? i18n("Could Not Bind") : i18n("Could Not Listen");
        d.description = i18n(
            "This is a fairly technical error in which a required device for network communications (a socket) could not be established to listen "
            "for incoming network connections.");
        d.causes << i18n("The network connection may be incorrectly configured, or the network interface may not be enabled.");
        d.solutions << s10 << s1;
        break;
    case Vesk::ERR_CANNOT_ACCEPT:
        d.name = i18n("Could Not Accept Network Connection");
        d.description = i18n("This is a fairly technical error in which an error occurred while attempting to accept an incoming network connection.");
        d.causes << i18n("The network connection may be incorrectly configured, or the network interface may not be enabled.")
                 << i18n("You may not have permissions to accept the connection.");
        d.solutions << s10 << s1;
        break;
    case Vesk::ERR_CANNOT_LOGIN:
        d.name = i18n("Could Not Login: %1", errorText);
        d.description = i18n("An attempt to login to perform the requested operation was unsuccessful.");
        d.causes << i18n("You may have supplied incorrect authentication details or none at all.")
                 << i18n("Your account may not have permission to access the specified resource.") << c9;
        d.solutions << i18n("Retry the request and ensure your authentication details are entered correctly.") << s2 << s1;
        break;
    case Vesk::ERR_CANNOT_STAT:
        d.name = i18n("Could Not Determine Resource Status");
        d.technicalName = i18n("Could Not Stat Resource");
        d.description = i18n(
            "An attempt to determine information about the status of the resource <strong>%1</strong>, such as the resource name, type, size, etc., "
            "was unsuccessful.",
            eUrl);
        d.causes << i18n("The specified resource may not have existed or may not be accessible.") << c9 << c3;
        d.solutions << i18n("Retry the request and ensure your authentication details are entered correctly.") << s1;
        break;
    case Vesk::ERR_CANNOT_TERMINATE_LISTING:
        d.name = i18n("Could Not Cancel Listing");
        d.technicalName = i18n("FIXME: Document this");
        break;
    case Vesk::ERR_CANNOT_MAKE_FOLDER:
        d.name = i18n("Could Not Create Folder");
        d.description = i18n("An attempt to create the requested folder failed.");
        d.causes << c1 << i18n("The location where the folder was to be created may not exist.");
        if (!isNetworkProtocol) {
            d.causes << c9;
        }
        d.solutions << i18n("Retry the request.") << s3;
        break;
    case Vesk::ERR_CANNOT_REMOVE_FOLDER:
        d.name = i18n("Could Not Remove Folder");
        d.description = i18n("An attempt to remove the specified folder, <strong>%1</strong>, failed.", ePath);
        d.causes << i18n("The specified folder may not exist.") << i18n("The specified folder may not be empty.") << c1;
        if (!isNetworkProtocol) {
            d.causes << c9;
        }
        d.solutions << i18n("Ensure that the folder exists and is empty, and try again.") << s3;
        break;
    case Vesk::ERR_CANNOT_RESUME:
        d.name = i18n("Could Not Resume File Transfer");
        d.description = i18n(
            "The specified request asked that the transfer of file <strong>%1</strong> be resumed at a certain point of the transfer. This was not "
            "possible.",
            eFileName);
        d.causes << i18n("The protocol, or the server, may not support file resuming.");
        d.solutions << i18n("Retry the request without attempting to resume transfer.");
        break;
    case Vesk::ERR_CANNOT_RENAME:
        d.name = i18n("Could Not Rename Resource");
        d.description = i18n("An attempt to rename the specified resource <strong>%1</strong> failed.", squeezed(url).toHtmlEscaped());
        d.causes << c1 << c10;
        if (!isNetworkProtocol) {
            d.causes << c9;
        }
        d.solutions << s3 << s8;
        break;
    case Vesk::ERR_CANNOT_CHANGE_PERMISSIONS:
        d.name = i18n("Could Not Alter Permissions of Resource");
        d.description = i18n("An attempt to alter the permissions on the specified resource <strong>%1</strong> failed.", eUrl);
        d.causes << c1 << c10;
        d.solutions << s3 << s8;
        break;
    case Vesk::ERR_CANNOT_DELETE:
        d.name = i18n("Could Not Delete Resource");
        d.description = i18n("An attempt to delete the specified resource <strong>%1</strong> failed.", eUrl);
        d.causes << c1 << c10;
        d.solutions << s3 << s8;
        break;
    case Vesk::ERR_PROCESS_DIED:
        d.name = i18n("Unexpected Program Termination");
        d.description = i18n("The program on your computer which provides access to the <strong>%1</strong> protocol has unexpectedly terminated.", eUrl);
        d.causes << c5;
        d.solutions << s5 << s6;
        break;
    case Vesk::ERR_OUT_OF_MEMORY:
        d.name = i18n("Out of Memory");
        d.description = i18n(
            "The program on your computer which provides access to the <strong>%1</strong> protocol could not obtain the memory required to continue.",
            eProtocol);
        d.causes << c5;
        d.solutions << s5 << s6;
        break;
    case Vesk::ERR_UNKNOWN_PROXY_HOST:
        d.name = i18n("Unknown Proxy Host");
        d.description = i18n(
            "While retrieving information about the specified proxy host, <strong>%1</strong>, an Unknown Host error was encountered. An unknown "
            "host error indicates that the requested name could not be located on the Internet.",
            eText);
        d.causes << i18n(
            "There may have been a problem with your network configuration, specifically your proxy's hostname. If you have been accessing the "
            "Internet with no problems recently, this is unlikely.")
                 << c6;
        d.solutions << i18n("Double-check your proxy settings and try again.") << s1;
        break;
    case Vesk::ERR_AUTH_METHOD_NOT_SUPPORTED:
        d.name = i18n("Authentication Failed: Method %1 Not Supported", errorText);
        d.description = i18n(
            "Although you may have supplied the correct authentication details, the authentication failed because the method that the server is "
            "using is not supported by the Oprel program implementing the protocol %1.",
            eProtocol);
        d.solutions << i18n("Please file a bug at <a href=\"%1\">%1</a> to inform the Oprel team of the unsupported authentication method.",
                            Vesk::bugReportAddress().toHtmlEscaped())
                    << s1;
        break;
    case Vesk::ERR_REQUEST_ABORTED:
        d.name = i18n("Request Aborted");
        d.description = i18n("The request was not completed because it was aborted.");
        d.solutions << i18n("Retry the request.");
        break;
    case Vesk::ERR_INTERNAL_SERVER:
        d.name = i18n("Internal Error in Server");
        d.description = i18n("The program on the server which provides access to the <strong>%1</strong> protocol has reported an internal error: %2.",
                             eProtocol,
                             eText);
        d.causes << i18n("This is most likely to be caused by a bug in the server program. Please consider submitting a full bug report as detailed below.");
        d.solutions << i18n("Contact the administrator of the server to advise them of the problem.")
                    << i18n("If you know who the authors of the server software are, submit the bug report directly to them.");
        break;
    case Vesk::ERR_SERVER_TIMEOUT:
        d.name = i18n("Timeout Error");
        d.description = i18n(
            "Although contact was made with the server, a response was not received within the amount of time allocated for the request as "
            "follows:<ul><li>Timeout for establishing a connection: %1 seconds</li><li>Timeout for receiving a response: %2 seconds</li>"
            "<li>Timeout for accessing proxy servers: %3 seconds</li></ul>Please note that you can alter these timeout settings in the Oprel "
            "Confhub, by selecting Network Settings -> Connection Preferences.",
            ZProtocolManager::connectTimeout(),
            ZProtocolManager::responseTimeout(),
            ZProtocolManager::proxyConnectTimeout());
        d.causes << c8 << i18n("The server was too busy responding to other requests to respond.");
        d.solutions << s7 << s2;
        break;
    case Vesk::ERR_UNKNOWN:
        d.name = i18n("Unknown Error");
        d.description = i18n("The program on your computer which provides access to the <strong>%1</strong> protocol has reported an unknown error: %2.",
                             eProtocol,
                             eText);
        d.causes << c4;
        d.solutions << s5 << s6;
        break;
    case Vesk::ERR_UNKNOWN_INTERRUPT:
        d.name = i18n("Unknown Interruption");
        d.description = i18n(
            "The program on your computer which provides access to the <strong>%1</strong> protocol has reported an interruption of an unknown "
            "type: %2.",
            eProtocol,
            eText);
        d.causes << c4;
        d.solutions << s5 << s6;
        break;
    case Vesk::ERR_CANNOT_DELETE_ORIGINAL:
        d.name = i18n("Could Not Delete Original File");
        d.description = i18n(
            "The requested operation required the deleting of the original file, most likely at the end of a file move operation. The original file "
            "<strong>%1</strong> could not be deleted.",
            eText);
        d.causes << c1;
        d.solutions << s3;
        break;
    case Vesk::ERR_CANNOT_DELETE_PARTIAL:
        d.name = i18n("Could Not Delete Temporary File");
        d.description = i18n(
            "The requested operation required the creation of a temporary file in which to save the new file while being downloaded. This temporary "
            "file <strong>%1</strong> could not be deleted.",
            eText);
        d.causes << c1;
        d.solutions << s3;
        break;
    case Vesk::ERR_CANNOT_RENAME_ORIGINAL:
        d.name = i18n("Could Not Rename Original File");
        d.description = i18n("The requested operation required the renaming of the original file <strong>%1</strong>, however it could not be renamed.",
                             eText);
        d.causes << c1;
        d.solutions << s3;
        break;
    case Vesk::ERR_CANNOT_RENAME_PARTIAL:
        d.name = i18n("Could Not Rename Temporary File");
        d.description = i18n("The requested operation required the creation of a temporary file <strong>%1</strong>, however it could not be created.",
                             eText);
        d.causes << c1;
        d.solutions << s3;
        break;
    case Vesk::ERR_CANNOT_CREATE_SYMLINK:
        d.name = i18n("Could Not Create Link");
        d.technicalName = i18n("Could Not Create Symbolic Link");
        d.description = i18n("The requested symbolic link %1 could not be created.", eText);
        d.causes << c1;
        d.solutions << s3;
        break;
    case Vesk::ERR_NO_CONTENT:
        d.name = i18n("No Content");
        d.description = eText;
        break;
    case Vesk::ERR_DISK_FULL:
        d.name = i18n("Disk Full");
        d.description = i18n("The requested file <strong>%1</strong> could not be written to as there is inadequate disk space.", eText);
        d.solutions << i18n(
            "Free up enough disk space by 1) deleting unwanted and temporary files; 2) archiving files to removable media storage such as "
            "CD-Recordable discs; or 3) obtain more storage capacity.")
                    << s1;
        break;
    case Vesk::ERR_IDENTICAL_FILES:
        d.name = i18n("Source and Destination Files Identical");
        d.description = i18n("The operation could not be completed because the source and destination files are the same file.");
        d.solutions << i18n("Choose a different filename for the destination file.");
        break;
    case Vesk::ERR_SENDER_DEFINED:
        d.description = eText;
        break;
    case Vesk::ERR_CANNOT_CHANGE_OWNERSHIP:
        d.name = i18n("Could Not Change Ownership of Resource");
        d.description = i18n("An attempt to change the ownership of the specified resource <strong>%1</strong> failed.", eUrl);
        d.causes << c1 << c10;
        d.solutions << s3 << s8;
        break;
    case Vesk::ERR_DROP_ON_ITSELF:
        d.name = i18n("File or Folder dropped onto itself");
        d.description = i18n("The operation could not be completed because the source and destination file or folder are the same.");
        d.solutions << i18n("Drop the item into a different file or folder.");
        break;
    case Vesk::ERR_CANNOT_MOVE_INTO_ITSELF:
        d.name = i18n("Folder moved into itself");
        d.description = i18n("The operation could not be completed because the source can not be moved into itself.");
        d.solutions << i18n("Move the item into a different folder.");
        break;
    case Vesk::ERR_PASSWORD_SERVER:
        d.name = i18n("Could not communicate with password server");
        d.description = i18n("The operation could not be completed because the service for requesting passwords (zpasswdserver) couldn't be contacted");
        d.solutions << i18n("Try restarting your session, or look in the logs for errors from veskd.");
        break;
    case Vesk::ERR_CANNOT_CREATE_WORKER:
        d.name = i18n("Cannot Initiate the %1 Protocol", protocol);
        d.technicalName = i18n("Unable to Create Vesk Worker");
        d.description = i18n(
            "The Vesk worker which provides access to the <strong>%1</strong> protocol could not be started. This is usually due to technical "
            "reasons.",
            eProtocol);
        d.causes << i18n(
            "zlauncher could not find or start the plugin which provides the protocol. This means you may have an outdated version of the plugin.");
        d.solutions << s5 << s1;
        break;
    case Vesk::ERR_FILE_TOO_LARGE_FOR_DEST:
        d.name = xi18nc("@info", "Cannot transfer <filename>%1</filename>", errorText);
        // Rendered as plain text, so the whole sentence is escaped for the rich description.
        d.description = xi18nc("@info",
                               "The file <filename>%1</filename> cannot be transferred, because the destination filesystem does not support files that "
                               "large",
                               errorText)
                            .toHtmlEscaped();
        d.solutions << i18n("Reformat the destination drive to use a filesystem that supports files that large.");
        break;
    default:
        d.name = i18n("Undocumented Error");
        d.description = Vesk::buildErrorString(errorCode, errorText).toHtmlEscaped();
        break;
    }
    return d;
}
}

QByteArray Vesk::rawErrorDetail(int errorCode, const QString &errorText, const QUrl *requestUrl, int method)
{
    Q_UNUSED(method)
    const ErrorDetail detail = errorDetail(errorCode, errorText, requestUrl);
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << detail.name << detail.technicalName << detail.description << detail.causes << detail.solutions;
    return bytes;
}

QStringList Vesk::Job::detailedErrorStrings(const QUrl *requestUrl, int method) const
{
    Q_UNUSED(method)
    const ErrorDetail detail = errorDetail(error(), errorText(), requestUrl);

    QString urlLine;
    QString protocol;
    if (requestUrl) {
        urlLine = requestUrl->toDisplayString().toHtmlEscaped();
        protocol = requestUrl->scheme();
    } else {
        urlLine = i18nc("@info url", "(unknown)");
    }
    const QString dateTime = QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat);

    // The name and the technical reason are plain text; they land in rich text here.
    const QString name = detail.name.toHtmlEscaped();

    QString page = QStringLiteral("<qt>");
    if (!detail.technicalName.isEmpty()) {
        page += QLatin1String("<p>") + i18n("<b>Technical reason</b>: ") + detail.technicalName.toHtmlEscaped() + QLatin1String("</p>");
    }
    page += QLatin1String("<p>") + i18n("<b>Details of the request</b>:") + QLatin1String("</p><ul>") + i18n("<li>URL: %1</li>", urlLine);
    if (!protocol.isEmpty()) {
        page += i18n("<li>Protocol: %1</li>", protocol.toHtmlEscaped());
    }
    page += i18n("<li>Date and time: %1</li>", dateTime) + i18n("<li>Additional information: %1</li>", errorText().toHtmlEscaped())
        + QLatin1String("</ul>");
    if (!detail.causes.isEmpty()) {
        page += QLatin1String("<p>") + i18n("<b>Possible causes</b>:") + QLatin1String("</p><ul><li>") + detail.causes.join(QLatin1String("</li><li>"))
            + QLatin1String("</li></ul>");
    }
    if (!detail.solutions.isEmpty()) {
        page += QLatin1String("<p>") + i18n("<b>Possible solutions</b>:") + QLatin1String("</p><ul><li>")
            + detail.solutions.join(QLatin1String("</li><li>")) + QLatin1String("</li></ul>");
    }
    page += QLatin1String("</qt>");

    return {detail.name, QStringLiteral("<qt><p><b>%1</b></p><p>%2</p></qt>").arg(name, detail.description), page};
}
