#ifndef DESKTOPEXECPARSER_H
#define DESKTOPEXECPARSER_H

#include "veskcore_export.h"

#include <QList>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class ZService;

namespace Vesk
{
class DesktopExecParserPrivate;

/**
 * Turns the Exec line of a service and a list of URLs into the argument
 * list of the process to start, program first.
 *
 * The desktop-entry macros are expanded (%f, %F, %u, %U, %d, %D, %n, %N,
 * %v, %c, %i, %k, %%), the program is checked (PATH, then the framework's
 * libexec folder), and the command is wrapped for temporary files
 * ("veskexec"), terminal applications ("TerminalApplication" of the group
 * "General", "-e"), shell constructs ("/bin/sh" "-c") and other users ("su"
 * or "oprelsu"). Every file name and URL reaches the program as exactly
 * one literal argument in each of these forms. Nothing is started here.
 *
 * The service must outlive the parser.
 */
class VESKCORE_EXPORT DesktopExecParser
{
public:
    DesktopExecParser(const ZService &service, const QList<QUrl> &urls);
    ~DesktopExecParser();

    /** The URLs are temporary local files to delete after the run. */
    void setUrlsAreTempFiles(bool tempFiles);
    /** The file name that "veskexec" is to suggest. */
    void setSuggestedFileName(const QString &suggestedFileName);

    /** The argument list; empty on failure, errorMessage() then says why. */
    QStringList resultingArguments() const;
    /** The text of the last failure; a later success does not clear it. */
    QString errorMessage() const;

    /**
     * The URL schemes the service accepts itself: "X-Oprel-Protocols", or
     * ["Vesk"] (every scheme) for the framework's own programs and services
     * that are no applications, else http, https and ftp; plus the schemes
     * of its "x-scheme-handler/" types. Empty when the Exec line takes no
     * %u or %U.
     */
    static QStringList supportedProtocols(const ZService &service);
    static bool isProtocolInSupportedList(const QUrl &url, const QStringList &supportedProtocols);
    /** A helper protocol, or a scheme with a preferred scheme-handler application. */
    static bool hasSchemeHandler(const QUrl &url);
    /** The program word of an Exec line: the first word without '='; empty for shell constructs. */
    static QString executablePath(const QString &execLine);
    /** executablePath() without its folder. */
    static QString executableName(const QString &execLine);

private:
    Q_DISABLE_COPY(DesktopExecParser)
    QScopedPointer<DesktopExecParserPrivate> const d;
};
}

#endif
