/*
 * Carries the inputs and settings of one parser: the URLs are copied, but the service is a
 * reference and must stay alive as long.
 */
#ifndef DESKTOPEXECPARSER_P_H
#define DESKTOPEXECPARSER_P_H

#include <QList>
#include <QString>
#include <QUrl>

class ZService;

namespace Vesk
{
class DesktopExecParserPrivate
{
public:
    DesktopExecParserPrivate(const ZService &service, const QList<QUrl> &urls)
        : service(service)
        , urls(urls)
    {
    }

    const ZService &service;
    QList<QUrl> urls;
    bool urlsAreTempFiles = false;
    QString suggestedFileName;
    QString errorMessage;
};
}

#endif
