/*
 * Keeps the one process-wide extension pointer and supplies do-nothing defaults for the two
 * clipboard hooks, so an implementation must override only the pure virtual questions.
 */
#include "jobuidelegateextension.h"

namespace
{
// Installed once at load time by a user interface library.
Vesk::JobUiDelegateExtension *s_extension = nullptr;
}

Vesk::JobUiDelegateExtension::JobUiDelegateExtension() = default;

Vesk::JobUiDelegateExtension::~JobUiDelegateExtension() = default;

QObject *Vesk::JobUiDelegateExtension::createClipboardUpdater(Vesk::Job *, ClipboardUpdaterMode)
{
    return nullptr;
}

void Vesk::JobUiDelegateExtension::updateUrlInClipboard(const QUrl &, const QUrl &)
{
}

Vesk::JobUiDelegateExtension *Vesk::defaultJobUiDelegateExtension()
{
    return s_extension;
}

void Vesk::setDefaultJobUiDelegateExtension(JobUiDelegateExtension *extension)
{
    // Passing null uninstalls it; the previous extension is not deleted.
    s_extension = extension;
}
