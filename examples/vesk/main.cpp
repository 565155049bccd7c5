// vesk: file operations from the command line, each one job of the core
// library run to its result. Arguments are URLs or local paths (relative
// ones to the current folder); a local path and its "file" URL are the
// same thing here.
//
//   vesk mkdir URL            make a folder
//   vesk rm URL               delete a file
//   vesk rmdir URL            remove an empty folder
//   vesk mv SRC DEST          rename on one worker
//   vesk ln -s TARGET LINK    make a symbolic link holding TARGET as given
//   vesk chmod MODE URL       set the permissions (octal MODE)
//
// Nothing is printed on success. A failed job prints its error text and
// the program exits with 1; a wrong command line prints the usage and
// exits with 2.

#include "mkdirjob.h"
#include "simplejob.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace
{
struct Command {
    const char *name;
    const char *arguments;
    const char *description;
    // Number of arguments after the command name.
    int argumentCount;
    // Makes the job from the arguments, or returns null after printing why not.
    std::function<ZJob *(const QStringList &arguments)> makeJob;
};

void printError(const QString &text)
{
    std::fprintf(stderr, "vesk: %s\n", qPrintable(text));
}

QUrl urlFromArgument(const QString &argument)
{
    return QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile);
}

ZJob *makeChmod(const QStringList &arguments)
{
    bool ok = false;
    const int mode = arguments.at(0).toInt(&ok, 8);
    if (!ok || mode < 0 || mode > 07777) {
        printError(QStringLiteral("invalid mode '%1': expected an octal number up to 7777").arg(arguments.at(0)));
        return nullptr;
    }
    return Vesk::chmod(urlFromArgument(arguments.at(1)), mode);
}

ZJob *makeSymlink(const QStringList &arguments)
{
    if (arguments.at(0) != QLatin1String("-s")) {
        printError(QStringLiteral("only symbolic links can be made: use 'ln -s TARGET LINK'"));
        return nullptr;
    }
    // The target is stored as it is written, relative or not.
    return Vesk::symlink(arguments.at(1), urlFromArgument(arguments.at(2)));
}

const Command s_commands[] = {
    {"mkdir", "URL", "make a folder", 1, [](const QStringList &a) { return Vesk::mkdir(urlFromArgument(a.at(0))); }},
    {"rm", "URL", "delete a file", 1, [](const QStringList &a) { return Vesk::file_delete(urlFromArgument(a.at(0))); }},
    {"rmdir", "URL", "remove an empty folder", 1, [](const QStringList &a) { return Vesk::rmdir(urlFromArgument(a.at(0))); }},
    {"mv", "SRC DEST", "rename SRC to DEST", 2, [](const QStringList &a) { return Vesk::rename(urlFromArgument(a.at(0)), urlFromArgument(a.at(1))); }},
    {"ln", "-s TARGET LINK", "make LINK a symbolic link to TARGET", 3, makeSymlink},
    {"chmod", "MODE URL", "set the permissions to the octal MODE", 2, makeChmod},
};

void printUsage()
{
    std::fprintf(stderr, "usage: vesk COMMAND ARGUMENTS...\n\ncommands:\n");
    for (const Command &command : s_commands) {
        const QString synopsis = QStringLiteral("%1 %2").arg(QLatin1String(command.name), QLatin1String(command.arguments));
        std::fprintf(stderr, "  %-24s %s\n", qPrintable(synopsis), command.description);
    }
}

const Command *findCommand(const QString &name)
{
    for (const Command &command : s_commands) {
        if (name == QLatin1String(command.name)) {
            return &command;
        }
    }
    return nullptr;
}

int runJob(ZJob *job)
{
    if (job->exec()) {
        return 0;
    }
    printError(job->errorString());
    return 1;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        printUsage();
        return 2;
    }
    const QString name = arguments.takeFirst();
    const Command *command = findCommand(name);
    if (!command) {
        printError(QStringLiteral("unknown command '%1'").arg(name));
        printUsage();
        return 2;
    }
    if (arguments.size() != command->argumentCount) {
        std::fprintf(stderr, "usage: vesk %s %s\n", command->name, command->arguments);
        return 2;
    }
    ZJob *job = command->makeJob(arguments);
    if (!job) {
        return 2;
    }
    return runJob(job);
}
