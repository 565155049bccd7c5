#include "widgetsopenorexecutefilehandler.h"

#include "executablefileopendialog_p.h"
#include "widgetshandlerquestion_p.h"
#include "zconfiggroup.h"
#include "zsharedconfig.h"

#include <QMimeDatabase>
#include <QPointer>
#include <QWidget>

using namespace Vesk;

namespace
{
ZConfigGroup executableSettings()
{
    return ZConfigGroup(ZSharedConfig::openConfig(QStringLiteral("veskrc"), ZConfig::FullConfig, QStandardPaths::GenericConfigLocation),
                        QStringLiteral("Executable scripts"));
}

const QString s_behaviourKey = QStringLiteral("behaviourOnLaunch");
}

class Vesk::WidgetsOpenOrExecuteFileHandlerPrivate
{
public:
    // Guarded: an application may delete its window before the handler.
    QPointer<QWidget> window;
};

WidgetsOpenOrExecuteFileHandler::WidgetsOpenOrExecuteFileHandler(QObject *parent)
    : OpenOrExecuteFileInterface(parent)
    , d(new WidgetsOpenOrExecuteFileHandlerPrivate)
{
}

WidgetsOpenOrExecuteFileHandler::~WidgetsOpenOrExecuteFileHandler() = default;

void WidgetsOpenOrExecuteFileHandler::promptUserOpenOrExecute(ZJob *job, const QString &mimeType)
{
    // A kept choice needs no dialog, so it holds even where none can be shown.
    const QString behaviour = executableSettings().readEntry(s_behaviourKey, QStringLiteral("alwaysAsk"));
    if (behaviour != QLatin1String("alwaysAsk")) {
        Q_EMIT executeFile(behaviour == QLatin1String("execute"));
        return;
    }

    if (!WidgetsHandlerQuestion::canShowDialogs("the open-or-execute question")) {
        Q_EMIT canceled();
        return;
    }

    // Only a text file (a script) can also be opened to be read.
    const bool isText = QMimeDatabase().mimeTypeForName(mimeType).inherits(QStringLiteral("text/plain"));
    auto *dialog = new ExecutableFileOpenDialog(isText ? ExecutableFileOpenDialog::OpenAndExecute : ExecutableFileOpenDialog::ExecuteOnly,
                                                WidgetsHandlerQuestion::window(job, d->window));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    QPointer<ExecutableFileOpenDialog> guard(dialog);
    WidgetsHandlerQuestion::watch(
        dialog,
        job,
        this,
        [this, guard](int code) {
            if (code == QDialog::Rejected) {
                Q_EMIT canceled();
                return;
            }
            const bool execute = code == ExecutableFileOpenDialog::ExecuteChosen;
            // Kept before the answer goes out: the job that hears it may
            // delete this handler with its delegate.
            if (guard && guard->isDontAskAgainChecked()) {
                ZConfigGroup group = executableSettings();
                group.writeEntry(s_behaviourKey, execute ? QStringLiteral("execute") : QStringLiteral("open"));
                group.sync();
            }
            Q_EMIT executeFile(execute);
        },
        [this]() {
            Q_EMIT canceled();
        });
    dialog->show();
}

void WidgetsOpenOrExecuteFileHandler::setWindow(QWidget *window)
{
    d->window = window;
}
