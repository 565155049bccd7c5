#ifndef FORKINGPROCESSRUNNER_P_H
#define FORKINGPROCESSRUNNER_P_H

#include "zprocessrunner_p.h"

#include <QProcess>

/** The runner that starts its program as a child process of this one. */
class VESKGUI_TESTS_EXPORT ForkingProcessRunner : public ZProcessRunner
{
    Q_OBJECT

public:
    ForkingProcessRunner();

    bool waitUntilStarted(int timeout) override;

protected:
    void launchProcess() override;

protected Q_SLOTS:
    virtual void slotProcessStarted();

private Q_SLOTS:
    void slotProcessExited(int exitCode, QProcess::ExitStatus exitStatus);
    void slotProcessError(QProcess::ProcessError error);
};

#endif
