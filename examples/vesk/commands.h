#ifndef VESK_EXAMPLE_COMMANDS_H
#define VESK_EXAMPLE_COMMANDS_H

// What the sub-commands of the example client share: the command table, to
// which each source file of the client adds its own through a static
// Registrar, and the reading of arguments.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <initializer_list>
#include <vector>

class ZJob;

namespace VeskCommands
{
// The command line as the program got it: names of local files are bytes.
using Arguments = QList<QByteArray>;

struct Command {
    const char *name;
    const char *arguments;
    const char *description;
    // Number of arguments after the command name; -1 when makeJob checks them.
    int argumentCount;
    // Makes the job from the arguments, or returns null after printing why not.
    std::function<ZJob *(const Arguments &arguments)> makeJob;
    // Runs on a widget application (the offscreen platform without a display).
    bool needsGui = false;
};

// Adds commands to the table; a registered command replaces a built-in one
// of the same name.
class Registrar
{
public:
    Registrar(std::initializer_list<Command> commands);
};

const std::vector<Command> &registeredCommands();

QString textOf(const QByteArray &argument);
void printError(const QString &text);
// The current folder as the kernel names it.
QByteArray currentFolder();
// A URL, or a local path (relative ones to the current folder).
QUrl urlFromArgument(const QByteArray &argument);
}

#endif
