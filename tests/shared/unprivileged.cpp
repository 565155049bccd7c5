/*
 * Tells whether the process runs as root, and runs one test function of this same executable again
 * in a child that gives up those rights, taking the child's exit as the verdict.
 */
#include "unprivileged.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

bool VeskTest::runsAsRoot()
{
    return ::geteuid() == 0;
}

bool VeskTest::passesUnprivileged(const char *function, const char *dataTag, QByteArray *output)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        if (output) {
            *output = "setpriv is not installed";
        }
        return false;
    }
    QString testCase = QString::fromLatin1(function);
    // QtTest reads "function:tag" as a single data row; without a tag the function runs with all
    // its rows.
    if (dataTag && *dataTag) {
        testCase += QLatin1Char(':') + QString::fromUtf8(dataTag);
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child's own test set-up gives it a fresh home; the parent's is
    // root's and closed to it.
    child.setWorkingDirectory(QStringLiteral("/"));
    child.start(setpriv,
                {QStringLiteral("--reuid=65534"),
                 QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"),
                 QCoreApplication::applicationFilePath(),
                 testCase});
    const bool finished = child.waitForFinished(240000);
    const QByteArray printed = child.readAll();
    if (output) {
        *output = printed;
    }
    // Also reached at once when the child could not start. A child still running after 240 seconds
    // is killed and reaped here, before its QProcess is destroyed.
    if (!finished) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}
