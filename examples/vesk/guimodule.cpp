/*
 * Finds, loads and checks the shared library that holds further commands, once per process. The
 * candidate paths are tried in order, and the first library whose entry function returns a
 * matching version and Command size wins. Reasons for rejected candidates are collected and reach
 * the caller only if none fits. The outcome, good or bad, is kept for later calls.
 */
#include "guimodule.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <QVector>

namespace VeskCommands
{
namespace
{
QStringList moduleCandidates()
{
    QStringList candidates;
    const QString file = QStringLiteral(VESK_GUI_MODULE_FILE);
    const QStringList pluginPaths = QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &path : pluginPaths) {
        candidates.append(QDir(path).absoluteFilePath(QStringLiteral("vesk/") + file));
    }
    // No application object exists yet to ask for its folder.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Empty when the link cannot be resolved, as without /proc; then only the plugin paths are
    // searched.
    if (!program.isEmpty()) {
        const QDir programFolder = QFileInfo(program).dir();
        for (const char *relative : {VESK_GUI_MODULE_INSTALLED_FROM_BINDIR, VESK_GUI_MODULE_BUILT_FROM_BINDIR}) {
            const QString candidate = QDir::cleanPath(programFolder.absoluteFilePath(QString::fromUtf8(relative) + QLatin1Char('/') + file));
            if (!candidates.contains(candidate)) {
                candidates.append(candidate);
            }
        }
    }
    return candidates;
}

// Each library loaded stays loaded, and referenced until the end: the
// commands' code lives in the module, and a module of another build may
// already be referenced from the libraries it brought in.
QVector<QLibrary *> &loadedLibraries()
{
    // Allocated and never deleted, so no destructor touches the list while the program exits.
    static auto *const libraries = new QVector<QLibrary *>;
    return *libraries;
}

const GuiModule *loadModule(QString &error)
{
    using Entry = const GuiModule *(*)();
    QStringList failures;
    for (const QString &candidate : moduleCandidates()) {
        if (!QFileInfo::exists(candidate)) {
            continue;
        }
        auto *library = new QLibrary(candidate);
        // Makes a missing symbol fail the load here instead of a later call into the module.
        library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        const auto entry = reinterpret_cast<Entry>(library->resolve(VESK_GUI_MODULE_ENTRY));
        // resolve() loads the library itself, so a null entry may mean a failed load or a missing
        // function; isLoaded() tells them apart.
        if (!library->isLoaded()) {
            failures.append(library->errorString());
            delete library;
            continue;
        }
        loadedLibraries().append(library);
        const GuiModule *module = entry ? entry() : nullptr;
        if (module && qstrcmp(module->version, VESK_VERSION_STRING) == 0 && module->commandSize == sizeof(Command)) {
            return module;
        }
        failures.append(module ? QStringLiteral("%1 belongs to another build of vesk").arg(candidate)
                               : QStringLiteral("%1 is no module of vesk commands").arg(candidate));
    }
    // No failure recorded means that no candidate file was found, so the message lists the paths
    // tried.
    if (failures.isEmpty()) {
        failures.append(QStringLiteral("none of %1 exists").arg(moduleCandidates().join(QStringLiteral(", "))));
    }
    error = failures.join(QStringLiteral("; "));
    return nullptr;
}
}

const GuiModule *guiModule(QString *error)
{
    // Must stand before module, whose initializer writes into it. Being static, it also serves a
    // later call that asks for the reason when the first passed null.
    static QString loadError;
    static const GuiModule *const module = loadModule(loadError);
    if (error) {
        *error = loadError;
    }
    return module;
}
}
