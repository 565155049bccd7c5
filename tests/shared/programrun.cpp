#include "programrun.h"
#include "vesktest.h"

#include <QProcess>

VeskTest::ProgramRun VeskTest::runProgram(const QString &program, const QStringList &arguments, const QString &folder,
                                          const QByteArray &input, const QProcessEnvironment &environment)
{
    QProcess process;
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    if (!environment.isEmpty()) {
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    ProgramRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

VeskTest::ProgramRun VeskTest::runClient(const QStringList &arguments, const QString &folder, const QByteArray &input,
                                         const QProcessEnvironment &environment)
{
    return runProgram(binDir() + QStringLiteral("/vesk"), arguments, folder, input, environment);
}
