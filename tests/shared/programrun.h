#ifndef VESKTEST_PROGRAMRUN_H
#define VESKTEST_PROGRAMRUN_H

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace VeskTest
{
// What a program run by a suite left: its exit code (-1 when it crashed
// or ran over a minute and was killed) and its two outputs.
struct ProgramRun {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

/**
 * Runs @p program with @p arguments in @p folder (empty: the suite's own),
 * with @p input on its standard input, which is closed after it, and in
 * @p environment (empty: the suite's own).
 */
ProgramRun runProgram(const QString &program, const QStringList &arguments, const QString &folder = QString(),
                      const QByteArray &input = QByteArray(), const QProcessEnvironment &environment = QProcessEnvironment());

/** runProgram() of the example client, bin/vesk. */
ProgramRun runClient(const QStringList &arguments, const QString &folder = QString(), const QByteArray &input = QByteArray(),
                     const QProcessEnvironment &environment = QProcessEnvironment());
}

#endif
