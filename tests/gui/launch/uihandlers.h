#ifndef UIHANDLERS_H
#define UIHANDLERS_H

#include "openwithhandlerinterface.h"
#include "untrustedprogramhandlerinterface.h"
#include "zjob.h"
#include "zjobuidelegate.h"

#include <QList>
#include <QUrl>

/** Answers the untrusted-program question with a chosen answer, and counts the questions. */
class TestUntrustedHandler : public Vesk::UntrustedProgramHandlerInterface
{
    Q_OBJECT
public:
    TestUntrustedHandler(bool answer, QObject *parent)
        : Vesk::UntrustedProgramHandlerInterface(parent)
        , answer(answer)
    {
    }

    void showUntrustedProgramWarning(ZJob *job, const QString &programName) override
    {
        Q_UNUSED(job)
        ++questions;
        askedFor = programName;
        Q_EMIT result(answer);
    }

    bool answer;
    int questions = 0;
    QString askedFor;
};

/** Answers the open-with question: with a service, cancelled or handled. */
class TestOpenWithHandler : public Vesk::OpenWithHandlerInterface
{
    Q_OBJECT
public:
    enum Answer { Select, Cancel, Handle };

    TestOpenWithHandler(Answer answer, QObject *parent)
        : Vesk::OpenWithHandlerInterface(parent)
        , answer(answer)
    {
    }

    void promptUserForApplication(ZJob *job, const QList<QUrl> &urls, const QString &mimeType) override
    {
        Q_UNUSED(job)
        ++questions;
        askedUrls = urls;
        askedMimeType = mimeType;
        switch (answer) {
        case Select:
            Q_EMIT serviceSelected(chosen);
            break;
        case Cancel:
            Q_EMIT canceled();
            break;
        case Handle:
            Q_EMIT handled();
            break;
        }
    }

    Answer answer;
    ZService::Ptr chosen;
    int questions = 0;
    QList<QUrl> askedUrls;
    QString askedMimeType;
};

/** Gives @p job a UI delegate and returns it, for handlers to be put on. */
inline ZJobUiDelegate *giveDelegate(ZJob *job)
{
    auto *delegate = new ZJobUiDelegate;
    job->setUiDelegate(delegate);
    return delegate;
}

#endif
