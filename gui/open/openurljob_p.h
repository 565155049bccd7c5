#ifndef VESK_OPENURLJOB_P_H
#define VESK_OPENURLJOB_P_H

#include "openurljob.h"
#include "zservice.h"

#include <QList>
#include <QMetaObject>
#include <QMimeType>
#include <QPointer>

#include <functional>

namespace Vesk
{
class MimeTypeFinderJob;

/**
 * The command line of a helper protocol, from its ".protocol" file; empty
 * for other protocols and for a worker plug-in's record, whose exec is the
 * plug-in file. Shared with the URL runner of the widgets library.
 */
VESKGUI_EXPORT QString helperProtocolExecLine(const QString &scheme);

class OpenUrlJobPrivate
{
public:
    OpenUrlJobPrivate(const QUrl &url, OpenUrlJob *qq);

    // Each step either ends the job or hands over to the next one; a step
    // that waits (for the finder, a handler or a launcher) returns.
    void startFlow();
    void runMimeTypeFinder();
    void onFinderResult(MimeTypeFinderJob *finder);
    QString preferredBrowser() const;
    bool openInExternalBrowser(const QString &browser);
    void openWithSchemeHandler();
    void openByMimeType();
    void handleDesktopFiles();
    void openLinkTarget(const QString &localPath, const QString &target, const QString &lastOpenedWith);
    void handleScripts();
    void handleBinaries(const QMimeType &mimeType);
    void launchBinary(bool isNative);
    void promptOpenOrExecute(const std::function<void(bool)> &continuation);
    void askToMakeExecutable(const QString &localPath);
    void runLocalExecutable(const QString &localPath);
    void openWithPreferredApplication();
    void promptForApplication();
    void launchService(const ZService::Ptr &service);
    void launchServiceWithUrls(const ZService::Ptr &service, const QList<QUrl> &urls);

    void fail(int code, const QString &text);
    void cancel();
    // A handler answers once; later signals of it are someone else's.
    void dropHandlerConnections();
    // Whether the job may still act on an answer.
    bool isAlive() const;

    QUrl url;
    OpenUrlJob *const q;
    QString suggestedFileName;
    QByteArray startupId;
    QString mimeTypeName;
    ZService::Ptr preferredService;
    bool deleteTemporaryFile = false;
    bool runExecutables = false;
    bool showOpenOrExecuteDialog = false;
    bool externalBrowserEnabled = true;
    bool followRedirections = true;

    // Links followed so far: a Link to itself, or a ring of them, must end.
    int linksFollowed = 0;
    bool killed = false;
    QPointer<MimeTypeFinderJob> finder;
    QList<QMetaObject::Connection> handlerConnections;
};
}

#endif
