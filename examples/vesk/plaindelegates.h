#ifndef VESK_EXAMPLE_PLAINDELEGATES_H
#define VESK_EXAMPLE_PLAINDELEGATES_H

namespace VeskCommands
{
/**
 * Makes every job's default UI delegate a plain ZJobUiDelegate and clears
 * the default extension, so that no command reaches a widget: a linked
 * widgets library installs dialogs at load. Call right after making the
 * application object; a command that wants to ask sets its own delegate.
 */
void installPlainJobUiDelegates();
}

#endif
