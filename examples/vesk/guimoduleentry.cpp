// The one way into the module of the commands that use the gui or widgets
// libraries; the client resolves it after loading the module.

#include "guimodule.h"

#include <QApplication>

namespace
{
QCoreApplication *makeApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return new QApplication(argc, argv);
}

const VeskCommands::GuiModule s_module{VESK_VERSION_STRING, sizeof(VeskCommands::Command), VeskCommands::registeredCommands, makeApplication};
}

extern "C" Q_DECL_EXPORT const VeskCommands::GuiModule *vesk_gui_module()
{
    return &s_module;
}
