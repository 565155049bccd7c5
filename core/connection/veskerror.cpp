/*
 * Turns a numeric error code and its accompanying text into the translated message shown to the
 * user. A single switch picks the sentence; depending on the code, the text is inserted into it,
 * returned as the whole message, or left out. The functions keep no state, so the result depends
 * on the two arguments and the current translation alone. Two of the messages also carry the bug
 * report address, which comes from the one function that holds it.
 */
#include "veskerror.h"

#include "zlocalizedstring.h"
#include "zstringhandler.h"

namespace
{
// Long paths would otherwise stretch the message boxes that show these.
QString squeezed(const QString &text)
{
    // The limit of 80 applies to the inserted text alone, not to the finished sentence. Three
    // codes use it: opening for writing, making a folder and renaming.
    return ZStringHandler::csqueeze(text, 80);
}
}

// Both messages that ask for a bug report call this, so a change of address here reaches them
// together.
QString Vesk::bugReportAddress()
{
    return QStringLiteral("https://bugs.oprel.org/");
}

// The code comes in as an int, not as the enum, because a number received from elsewhere may match
// no enumerator. For the same reason the compiler cannot point out an enumerator that has no case
// here: a new code needs its own case, or it ends up in the default sentence.
QString Vesk::buildErrorString(int errorCode, const QString &errorText)
{
    switch (errorCode) {
    // A cancel by the user and an aborted request read the same to the user, so they share one
    // sentence.
    case ERR_USER_CANCELED:
    case ERR_REQUEST_ABORTED:
        return i18n("User canceled action\n%1", errorText);
    // For these codes the sender has already written the full message. Wrapping it in another
    // sentence would garble it, so it goes out unchanged, and an empty text gives an empty
    // message.
    case ERR_GENERIC:
    case ERR_UNSUPPORTED_ACTION:
    case ERR_CANNOT_LOGIN:
    case ERR_NO_CONTENT:
    case ERR_SENDER_DEFINED:
        return errorText;
    case ERR_CANNOT_OPEN_FOR_READING:
        return i18n("Could not read %1.", errorText);
    case ERR_CANNOT_OPEN_FOR_WRITING:
        return i18n("Could not write to %1.", squeezed(errorText));
    case ERR_CANNOT_LAUNCH_PROCESS:
        return i18n("Could not start process %1.", errorText);
    case ERR_INTERNAL:
        // The address fills %1 and the error text %2, so the order of the arguments matters; the
        // default sentence below has its own order.
        return i18n("Internal Error\nPlease send a full bug report at %1\n%2", bugReportAddress(), errorText);
    case ERR_MALFORMED_URL:
        return i18n("Malformed URL %1.", errorText);
    case ERR_UNSUPPORTED_PROTOCOL:
        return i18n("The protocol %1 is not supported.", errorText);
    case ERR_ONLY_FILTER_PROTOCOL:
        return i18n("The protocol %1 is only a filter protocol.", errorText);
    case ERR_IS_FOLDER:
        return i18n("%1 is a folder, but a file was expected.", errorText);
    case ERR_IS_FILE:
        return i18n("%1 is a file, but a folder was expected.", errorText);
    case ERR_DOES_NOT_EXIST:
        return i18n("The file or folder %1 does not exist.", errorText);
    case ERR_FILE_ALREADY_EXISTS:
        return i18n("A file named %1 already exists.", errorText);
    case ERR_FOLDER_ALREADY_EXISTS:
        return i18n("A folder named %1 already exists.", errorText);
    case ERR_UNKNOWN_HOST:
        // An empty text means that no host was given at all. Without this choice the message would
        // end in a bare "Unknown host".
        return errorText.isEmpty() ? i18n("No hostname specified.") : i18n("Unknown host %1", errorText);
    case ERR_ACCESS_DENIED:
        return i18n("Access denied to %1.", errorText);
    case ERR_WRITE_ACCESS_DENIED:
        return i18n("Access denied.\nCould not write to %1.", errorText);
    case ERR_CANNOT_ENTER_FOLDER:
        return i18n("Could not enter folder %1.", errorText);
    case ERR_PROTOCOL_IS_NOT_A_FILESYSTEM:
        return i18n("The protocol %1 does not implement a folder service.", errorText);
    case ERR_CYCLIC_LINK:
        return i18n("Found a cyclic link in %1.", errorText);
    case ERR_CYCLIC_LINK_DURING_COPY:
        return i18n("Found a cyclic link while copying %1.", errorText);
    case ERR_CANNOT_CREATE_SOCKET:
        return i18n("Could not create socket for accessing %1.", errorText);
    case ERR_CANNOT_CONNECT:
        // An empty host is shown as localhost, so ERR_CANNOT_CONNECT with no text gives "Could not
        // connect to host localhost."
        return i18n("Could not connect to host %1.", errorText.isEmpty() ? QStringLiteral("localhost") : errorText);
    case ERR_CONNECTION_BROKEN:
        return i18n("Connection to host %1 is broken.", errorText);
    case ERR_NOT_FILTER_PROTOCOL:
        return i18n("The protocol %1 is not a filter protocol.", errorText);
    case ERR_CANNOT_MOUNT:
        // Here the text is the error that the mount attempt reported, not a path or device name,
        // so it stands on its own line. Unmounting below works the same way.
        return i18n("Could not mount device.\nThe reported error was:\n%1", errorText);
    case ERR_CANNOT_UNMOUNT:
        return i18n("Could not unmount device.\nThe reported error was:\n%1", errorText);
    case ERR_CANNOT_READ:
        return i18n("Could not read file %1.", errorText);
    case ERR_CANNOT_WRITE:
        return i18n("Could not write to file %1.", errorText);
    case ERR_CANNOT_BIND:
        return i18n("Could not bind %1.", errorText);
    case ERR_CANNOT_LISTEN:
        return i18n("Could not listen %1.", errorText);
    case ERR_CANNOT_ACCEPT:
        return i18n("Could not accept %1.", errorText);
    case ERR_CANNOT_STAT:
        return i18n("Could not access %1.", errorText);
    case ERR_CANNOT_TERMINATE_LISTING:
        return i18n("Could not terminate listing %1.", errorText);
    case ERR_CANNOT_MAKE_FOLDER:
        return i18n("Could not make folder %1.", squeezed(errorText));
    case ERR_CANNOT_REMOVE_FOLDER:
        return i18n("Could not remove folder %1.", errorText);
    case ERR_CANNOT_RESUME:
        return i18n("Could not resume file %1.", errorText);
    case ERR_CANNOT_RENAME:
        return i18n("Could not rename file %1.", squeezed(errorText));
    case ERR_CANNOT_CHANGE_PERMISSIONS:
        return i18n("Could not change permissions for %1.", errorText);
    case ERR_CANNOT_DELETE:
        return i18n("Could not delete file %1.", errorText);
    case ERR_PROCESS_DIED:
        // The text has to be the protocol name here; a path or URL would not fit the sentence.
        return i18n("The process for the %1 protocol died unexpectedly.", errorText);
    case ERR_OUT_OF_MEMORY:
        return i18n("Error. Out of memory.\n%1", errorText);
    case ERR_UNKNOWN_PROXY_HOST:
        return i18n("Unknown proxy host\n%1", errorText);
    case ERR_AUTH_METHOD_NOT_SUPPORTED:
        return i18n("Authorization failed, %1 authentication not supported", errorText);
    case ERR_INTERNAL_SERVER:
        return i18n("Internal error in server\n%1", errorText);
    case ERR_SERVER_TIMEOUT:
        return i18n("Timeout on server\n%1", errorText);
    case ERR_UNKNOWN:
        return i18n("Unknown error\n%1", errorText);
    case ERR_UNKNOWN_INTERRUPT:
        return i18n("Unknown interrupt\n%1", errorText);
    case ERR_CANNOT_DELETE_ORIGINAL:
        return i18n("Could not delete original file %1.\nPlease check permissions.", errorText);
    case ERR_CANNOT_DELETE_PARTIAL:
        return i18n("Could not delete partial file %1.\nPlease check permissions.", errorText);
    case ERR_CANNOT_RENAME_ORIGINAL:
        return i18n("Could not rename original file %1.\nPlease check permissions.", errorText);
    case ERR_CANNOT_RENAME_PARTIAL:
        return i18n("Could not rename partial file %1.\nPlease check permissions.", errorText);
    case ERR_CANNOT_CREATE_SYMLINK:
        return i18n("Could not create symlink %1.\nPlease check permissions.", errorText);
    case ERR_DISK_FULL:
        return i18n("There is not enough space on the disk to write %1.", errorText);
    case ERR_IDENTICAL_FILES:
        return i18n("The source and destination are the same file.\n%1", errorText);
    case ERR_UPGRADE_REQUIRED:
        return i18n("%1 is required by the server, but is not available.", errorText);
    case ERR_POST_PORT_DENIED:
        // The error text is dropped for this code, as it is for several below whose sentence has
        // no placeholder; details passed along with them do not reach the user.
        return i18n("Access to restricted port in POST denied.");
    case ERR_CANNOT_CHANGE_OWNERSHIP:
        return i18n("Could not change ownership for %1.", errorText);
    case ERR_POST_NO_SIZE:
        return i18n("The required content size information was not provided for a POST operation.");
    case ERR_DROP_ON_ITSELF:
        return i18n("A file or folder cannot be dropped onto itself");
    case ERR_CANNOT_MOVE_INTO_ITSELF:
        return i18n("A folder cannot be moved into itself");
    case ERR_PASSWORD_SERVER:
        return i18n("Communication with the local password server failed");
    case ERR_CANNOT_CREATE_WORKER:
        // The text follows the sentence as a further explanation, so it should be a readable
        // reason and not a bare name.
        return i18n("Unable to create Vesk worker. %1", errorText);
    case ERR_FILE_TOO_LARGE_FOR_DEST:
        // This message uses xi18nc in place of i18n because it contains markup: the filename tag
        // is interpreted when the message is formatted, and "@info" is the context for
        // translators.
        return xi18nc("@info",
                      "Cannot transfer <filename>%1</filename> because it is too large. The destination filesystem only supports files up to 4GiB",
                      errorText);
    case ERR_PRIVILEGE_NOT_REQUIRED:
        return i18n("Privilege escalation is not necessary because \n'%1' is owned by the current user.\nPlease retry after changing permissions.", errorText);
    case ERR_SYMLINKS_NOT_SUPPORTED:
        return i18n("Cannot create symlinks at %1.\nThe destination filesystem doesn't support symlinks.", errorText);
    case ERR_TRASH_FILE_TOO_LARGE:
        return i18n("File is too large to be trashed.");
    default:
        // Numbers without a case end here, the unused ones of the table included: 120 with the
        // text "abc" gives "Unknown error code 120", then "abc" on the next line, then the request
        // for a report. Keeping the number in the sentence lets a report identify the code.
        return i18n("Unknown error code %1\n%2\nPlease send a full bug report at %3.", errorCode, errorText, bugReportAddress());
    }
}
