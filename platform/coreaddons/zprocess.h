#ifndef ZPROCESS_H
#define ZPROCESS_H

#include "brix5coreaddons_export.h"

#include <QProcess>
#include <QStringList>

/**
 * A QProcess for programs that run on their own beside the application:
 * they write to the application's standard output and error, and read
 * from nothing (their standard input is the null device), so that a
 * program never waits for input the application will not give.
 *
 * The program is set as a word list (program first), as a program with
 * arguments, or as a shell command line that "/bin/sh" "-c" runs.
 */
class BRIX5COREADDONS_EXPORT ZProcess : public QProcess
{
    Q_OBJECT

public:
    explicit ZProcess(QObject *parent = nullptr);
    ~ZProcess() override;

    using QProcess::setProgram;
    /** Runs @p exe with @p args; @p exe is looked up on PATH when it has no folder. */
    void setProgram(const QString &exe, const QStringList &args);
    /** Runs argv.first() with the rest as arguments; an empty list clears the program. */
    void setProgram(const QStringList &argv);
    /** Runs @p cmd through "/bin/sh" "-c", so the shell's syntax applies. */
    void setShellCommand(const QString &cmd);

private:
    Q_DISABLE_COPY(ZProcess)
};

#endif
