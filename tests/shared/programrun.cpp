/*
 * Runs a program to its end with its standard streams redirected and collects its exit code and
 * outputs; runClient() only adds the path of the client to the same run.
 */
#include "programrun.h"
#include "vesktest.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

VeskTest::ProgramRun VeskTest::runProgram(const QString &program, const QStringList &arguments, const QString &folder,
                                          const QByteArray &input, const QProcessEnvironment &environment)
{
    // The outputs go to files, not pipes: programs the run starts inherit
    // them and may keep them open after it has ended.
    QTemporaryDir outputs;
    const QString outputFile = outputs.filePath(QStringLiteral("out"));
    const QString errorFile = outputs.filePath(QStringLiteral("err"));
    QProcess process;
    process.setStandardOutputFile(outputFile);
    process.setStandardErrorFile(errorFile);
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    if (!environment.isEmpty()) {
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    // QProcess buffers the input while the program starts, and closes the channel only once all of
    // it is written.
    process.write(input);
    process.closeWriteChannel();
    ProgramRun run;
    // A program that cannot start ends up here as well. The result keeps its defaults, exit code
    // -1 and no output, even when the program had already written something.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    auto contents = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    run.exitCode = process.exitCode();
    // Both files are read before returning, because outputs deletes its folder on leaving.
    run.output = contents(outputFile);
    run.errors = contents(errorFile);
    return run;
}

VeskTest::ProgramRun VeskTest::runClient(const QStringList &arguments, const QString &folder, const QByteArray &input,
                                         const QProcessEnvironment &environment)
{
    return runProgram(binDir() + QStringLiteral("/vesk"), arguments, folder, input, environment);
}
