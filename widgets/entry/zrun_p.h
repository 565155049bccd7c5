#ifndef ZRUN_P_H
#define ZRUN_P_H

#include "zrun.h"

#include <QEventLoopLocker>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class ExecutableFileOpenDialog;

class ZRunPrivate
{
public:
    ZRunPrivate(ZRun *qq, const QUrl &url, QWidget *window, bool showProgressInfo, const QByteArray &startupId);

    // The first pass of the timer: false when the run goes on without asking.
    bool isPromptNeeded();
    void showPrompt();
    void onPromptFinished(int result, bool dontAskAgain);
    // Ends the run with an error on the next pass.
    void fail();
    bool runExternalBrowser(const QString &command);
    void startTimer();

    ZRun *const q;
    bool inHandler = false;
    bool runExecutables = true;
    bool followRedirections = true;
    QEventLoopLocker eventLoopLocker;
    QString preferredService;
    QString externalBrowser;
    QString localPath;
    QString suggestedFileName;
    QPointer<QWidget> window;
    QByteArray startupId;
    QUrl url;
    bool error = false;
    bool autoDelete = true;
    bool progressInfo;
    bool finished = false;
    Vesk::Job *job = nullptr;
    QTimer timer;
    bool doScanFile = false;
    bool isDirectory = false;
    bool initializeNextAction = true;
    bool showScriptExecutionPrompt = false;
    bool externalBrowserEnabled = true;
    // The open executable prompt; closed, unanswered, when the runner goes.
    QPointer<ExecutableFileOpenDialog> prompt;
};

#endif
