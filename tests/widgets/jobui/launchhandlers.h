/*
 * Wraps the three launch question handlers in one object, so that a test can be written once and
 * run for each kind. The constructor builds the handler that matches the kind and connects its
 * answer signals, ask() puts the question, and the answers collect as text in the order they were
 * emitted. setWindow() has to come before ask() if the question is to know its window. refusal()
 * gives the text to compare with when a question ends without a choice.
 */
#ifndef LAUNCHHANDLERS_H
#define LAUNCHHANDLERS_H

#include "widgetsopenorexecutefilehandler.h"
#include "widgetsopenwithhandler.h"
#include "widgetsuntrustedprogramhandler.h"
#include "zjob.h"
#include "zservice.h"

#include <QStringList>
#include <QUrl>

#include <memory>

/** A job that does nothing, for questions asked on its behalf. */
class TestJob : public ZJob
{
public:
    void start() override
    {
    }
};

// Picks the branch in the constructor, setWindow() and ask(). A new value needs a case in each of
// them: without one in the constructor, handler stays null.
enum HandlerKind { Untrusted, OpenWith, OpenOrExecute };

// One of the three handlers, with every answer it gives written down as
// text ("result(true)", "canceled", "executeFile(false)", "service:<exec>").
struct AskedHandler {
    // The connections capture this, so the object has to stay at the address where it was built: a
    // moved one would still have its answers written to the old place. The connections end when
    // handler is deleted.
    explicit AskedHandler(HandlerKind kind)
        : kind(kind)
    {
        switch (kind) {
        case Untrusted: {
            auto *h = new Vesk::WidgetsUntrustedProgramHandler;
            QObject::connect(h, &Vesk::UntrustedProgramHandlerInterface::result, [this](bool ok) {
                answers << QStringLiteral("result(%1)").arg(ok ? QStringLiteral("true") : QStringLiteral("false"));
            });
            handler.reset(h);
            break;
        }
        case OpenWith: {
            auto *h = new Vesk::WidgetsOpenWithHandler;
            QObject::connect(h, &Vesk::OpenWithHandlerInterface::canceled, [this] {
                answers << QStringLiteral("canceled");
            });
            QObject::connect(h, &Vesk::OpenWithHandlerInterface::serviceSelected, [this](const ZService::Ptr &service) {
                // A null service is written down as "service:<null>" instead of being
                // dereferenced; one whose exec() is "prog %f" gives "service:prog %f".
                answers << QLatin1String("service:") + (service ? service->exec() : QStringLiteral("<null>"));
            });
            QObject::connect(h, &Vesk::OpenWithHandlerInterface::handled, [this] {
                answers << QStringLiteral("handled");
            });
            handler.reset(h);
            break;
        }
        case OpenOrExecute: {
            auto *h = new Vesk::WidgetsOpenOrExecuteFileHandler;
            QObject::connect(h, &Vesk::OpenOrExecuteFileInterface::canceled, [this] {
                answers << QStringLiteral("canceled");
            });
            QObject::connect(h, &Vesk::OpenOrExecuteFileInterface::executeFile, [this](bool execute) {
                answers << QStringLiteral("executeFile(%1)").arg(execute ? QStringLiteral("true") : QStringLiteral("false"));
            });
            handler.reset(h);
            break;
        }
        }
    }

    // handler is held as a plain QObject, so the casts here and in ask() rely on kind still being
    // the value the constructor was given.
    void setWindow(QWidget *window)
    {
        switch (kind) {
        case Untrusted:
            static_cast<Vesk::WidgetsUntrustedProgramHandler *>(handler.get())->setWindow(window);
            break;
        case OpenWith:
            static_cast<Vesk::WidgetsOpenWithHandler *>(handler.get())->setWindow(window);
            break;
        case OpenOrExecute:
            static_cast<Vesk::WidgetsOpenOrExecuteFileHandler *>(handler.get())->setWindow(window);
            break;
        }
    }

    // Only OpenWith uses file; the other two ask about a fixed program name or MIME type. The
    // default path has a space in it.
    void ask(ZJob *job, const QString &file = QStringLiteral("/tmp/some file.txt"))
    {
        switch (kind) {
        case Untrusted:
            static_cast<Vesk::WidgetsUntrustedProgramHandler *>(handler.get())->showUntrustedProgramWarning(job, QStringLiteral("prog"));
            break;
        case OpenWith:
            static_cast<Vesk::WidgetsOpenWithHandler *>(handler.get())->promptUserForApplication(job, {QUrl::fromLocalFile(file)}, QStringLiteral("text/plain"));
            break;
        case OpenOrExecute:
            static_cast<Vesk::WidgetsOpenOrExecuteFileHandler *>(handler.get())->promptUserOpenOrExecute(job, QStringLiteral("application/x-shellscript"));
            break;
        }
    }

    // What a job waiting on the handler hears when nobody could answer.
    QString refusal() const
    {
        return kind == Untrusted ? QStringLiteral("result(false)") : QStringLiteral("canceled");
    }

    HandlerKind kind;
    std::unique_ptr<QObject> handler;
    QStringList answers;
};

// Lets a HandlerKind travel in a QVariant, as a column of a data-driven test needs.
Q_DECLARE_METATYPE(HandlerKind)

#endif
