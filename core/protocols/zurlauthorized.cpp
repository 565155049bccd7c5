/*
 * Looks up the protocol class of both URLs' schemes and hands the question, with those classes, to
 * ZAuthorized, which decides it and records new permissions.
 */
#include "zurlauthorized.h"

#include "zprotocolinfo.h"

#include <zauthorized.h>

#include <QUrl>

namespace
{
// An empty URL gives a null class without asking ZProtocolInfo about an empty scheme.
QString protocolClassOf(const QUrl &url)
{
    return url.isEmpty() ? QString() : ZProtocolInfo::protocolClass(url.scheme());
}
}

bool ZUrlAuthorized::authorizeUrlAction(const QString &action, const QUrl &baseUrl, const QUrl &destUrl)
{
    return ZAuthorized::authorizeUrlActionInternal(action, baseUrl, destUrl, protocolClassOf(baseUrl), protocolClassOf(destUrl));
}

void ZUrlAuthorized::allowUrlAction(const QString &action, const QUrl &baseUrl, const QUrl &destUrl)
{
    if (authorizeUrlAction(action, baseUrl, destUrl)) {
        return;
    }
    ZAuthorized::allowUrlActionInternal(action, baseUrl, destUrl);
}
