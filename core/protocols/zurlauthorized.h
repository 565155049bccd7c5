#ifndef ZURLAUTHORIZED_H
#define ZURLAUTHORIZED_H

#include "veskcore_export.h"

#include <QString>

class QUrl;

/**
 * URL action checks that know the protocols' classes (":local",
 * ":internet", ...), which the configuration library's rules match on.
 */
namespace ZUrlAuthorized
{
/**
 * Whether @p action ("open", "list", "redirect", ...) may go from
 * @p baseUrl to @p destUrl. Either URL may be empty; an empty URL has no
 * protocol class.
 */
VESKCORE_EXPORT bool authorizeUrlAction(const QString &action, const QUrl &baseUrl, const QUrl &destUrl);

/**
 * Makes sure that @p action is allowed from @p baseUrl to @p destUrl for
 * the rest of the process; nothing is recorded when it already is.
 */
VESKCORE_EXPORT void allowUrlAction(const QString &action, const QUrl &baseUrl, const QUrl &destUrl);
}

#endif
