#ifndef VESK_EXAMPLE_GUIMODULE_H
#define VESK_EXAMPLE_GUIMODULE_H

// The commands that use the gui or widgets libraries (open, launch, apps,
// thumbnail, favicon, complete) are built into a module beside the
// client: a file command then costs the loader the core library alone,
// and only such a command, or the list of all commands, loads the rest.
//
// The module is looked for in the "vesk" folder of each QT_PLUGIN_PATH
// entry, then where it is installed or built relative to the executable.

#include "commands.h"

#include <QString>

class QCoreApplication;

namespace VeskCommands
{
// What the module hands the client through its one exported function.
struct GuiModule {
    // The client takes only a module of its own build: the two share the
    // layout of Command.
    const char *version;
    size_t commandSize;
    // The commands of the module, in the order of their files.
    const std::vector<Command> &(*commands)();
    // A widget application, on the offscreen platform when there is no
    // display.
    QCoreApplication *(*makeApplication)(int &argc, char **argv);
};

// The module, loaded on the first call; null when it cannot be loaded, with
// the reason in @p error.
const GuiModule *guiModule(QString *error = nullptr);
}

#define VESK_GUI_MODULE_ENTRY "vesk_gui_module"
#define VESK_GUI_MODULE_FILE "vesk_gui_commands.so"

#endif
