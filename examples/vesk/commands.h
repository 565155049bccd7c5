#ifndef VESK_EXAMPLE_COMMANDS_H
#define VESK_EXAMPLE_COMMANDS_H

// What the sub-commands of the example client share: the command table, to
// which each source file of the client adds its own through a static
// Registrar, and the reading of arguments. The commands that use the gui
// or widgets libraries live in a module of their own, which the client
// loads only when one of them is asked for (see guimodule.h), so that a
// plain file command loads the core library alone.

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
    // The source file that registered it, set by the Registrar: the command
    // list shows the files' commands in the order of their names, whichever
    // binary holds them.
    const char *source = "";
};

// Adds commands to the table; a registered command replaces a built-in one
// of the same name (one of the gui module replaces none: the module is not
// loaded for a name the program itself knows).
class Registrar
{
public:
    Registrar(std::initializer_list<Command> commands, const char *source = __builtin_FILE());
};

// The commands registered in this binary, in the order of their files.
const std::vector<Command> &registeredCommands();

QString textOf(const QByteArray &argument);
void printError(const QString &text);
// The current folder as the kernel names it.
QByteArray currentFolder();
// A URL, or a local path (relative ones to the current folder).
QUrl urlFromArgument(const QByteArray &argument);
}

#endif
