#ifndef ZAUTHORIZED_H
#define ZAUTHORIZED_H

#include "brix5configcore_export.h"

#include <QString>

class QUrl;

/**
 * Named user-rights checks, so that an administrator can lock features
 * down through configuration instead of the code carrying fixed rules.
 *
 * Actions are read from the group "Brix Action Restrictions" of the
 * application's configuration with the global settings beneath it
 * (ZSharedConfig::openConfig()): the key is the action's name, the value a
 * boolean; a missing key allows the action.
 *
 * URL actions ("open", "list", "redirect", ...) are checked against an
 * ordered rule list; the last rule that matches decides, and an action that
 * no rule matches is allowed. The built-in rule refuses redirections from a
 * protocol of class ":internet" to one of class ":local", so that a remote
 * server cannot point a job at the user's own files. Further rules come
 * from the group "Brix URL Restrictions": "rule_count" and "rule_1" ...
 * "rule_N", each a list of eight fields:
 *
 *   action, base protocol, base host, base path,
 *   destination protocol, destination host, destination path, allowed
 *
 * An empty field matches anything. A protocol field starting with ":" is a
 * protocol class; the destination protocol "=" means the base URL's
 * protocol, the destination host "=" the base URL's host. A host field
 * "*.example.org" matches that domain and its hosts. A path field matches
 * the path itself and everything below it, and may start with "$HOME".
 * "allowed" is a boolean.
 *
 * All functions may be called from any thread.
 */
namespace ZAuthorized
{
/** Restrictions that the code names by number. */
enum GenericRestriction {
    /** Running shell commands, scripts and programs: "shell_access". */
    SHELL_ACCESS = 1,
};

/** Actions that the code names by number. */
enum GenericAction {
    /** Choosing an application to open a file with: "action/openwith". */
    OPEN_WITH = 1,
    /** Editing file types: "action/editfiletype". */
    EDITFILETYPE = 2,
};

/** Whether the restriction @p action allows; true unless configured false. */
BRIX5CONFIGCORE_EXPORT bool authorize(const QString &action);
BRIX5CONFIGCORE_EXPORT bool authorize(GenericRestriction action);

/** Whether the user action @p action may be offered: authorize("action/" + @p action). */
BRIX5CONFIGCORE_EXPORT bool authorizeAction(const QString &action);
BRIX5CONFIGCORE_EXPORT bool authorizeAction(GenericAction action);

/**
 * Whether @p action may go from @p baseUrl to @p destUrl, whose protocols
 * belong to the classes @p baseClass and @p destClass (empty for an empty
 * URL). Callers normally go through ZUrlAuthorized, which finds the classes.
 */
BRIX5CONFIGCORE_EXPORT bool authorizeUrlActionInternal(const QString &action,
                                                       const QUrl &baseUrl,
                                                       const QUrl &destUrl,
                                                       const QString &baseClass,
                                                       const QString &destClass);

/**
 * Allows @p action from @p baseUrl to @p destUrl for the rest of the
 * process, whatever the configured rules say.
 */
BRIX5CONFIGCORE_EXPORT void allowUrlActionInternal(const QString &action, const QUrl &baseUrl, const QUrl &destUrl);

/**
 * Forgets the URL rules read so far, including those added by
 * allowUrlActionInternal(); the next check reads the configuration again.
 */
BRIX5CONFIGCORE_EXPORT void reloadUrlActionRules();
}

#endif
