/*
 * Builds the argument list that starts a service's Exec line on a set of URLs, and works out which
 * URL schemes a service accepts. resultingArguments() checks the program first, then expands the
 * line in two passes, service macros before URL macros, splits it into words, and puts a terminal,
 * a shell or a user-switching command around it where needed. The order counts: a temp-file
 * wrapper is given the line between the passes, with its URL macros still in place. Failures come
 * back as an empty list, with the reason kept in the private object for errorMessage(). The
 * protocol functions reuse the first pass only to learn whether the line takes URLs.
 */
#include "desktopexecparser.h"
#include "desktopexecparser_p.h"

#include "veskcoredebug.h"
#include "zapplicationtrader.h"
#include "zconfiggroup.h"
#include "zdesktopfile.h"
#include "zlibexec.h"
#include "zlocalizedstring.h"
#include "zmacroexpander.h"
#include "zprotocolinfo.h"
#include "zservice.h"
#include "zsharedconfig.h"
#include "zshell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef VESK_INSTALL_LIBEXECDIR
#define VESK_INSTALL_LIBEXECDIR "/usr/lib/libexec"
#endif

using namespace Vesk;

namespace
{
// Any object of this library: its address tells where the library lies.
const char s_libraryMarker[] = "libexec/brix5";

// Protects text put in by the first pass from the second, which turns "%%" back into "%". A
// service named "100%free" goes in as "100%%free" and comes out unchanged; undoubled, its "%f"
// would be replaced by a file name.
QString doubledPercent(QString text)
{
    return text.replace(QLatin1Char('%'), QLatin1String("%%"));
}

// The framework's helper programs: "libexec/brix5" beside this library
// first (a build tree, a relocated installation), then the installation's.
QString frameworkLibexecFile(const QString &name)
{
    // The marker is used twice: its text is the relative path to look for, its address the library
    // to look beside.
    const QStringList folders{
        ZLibexec::pathFromAddress(QString::fromLatin1(s_libraryMarker), const_cast<char *>(s_libraryMarker)),
        QStringLiteral(VESK_INSTALL_LIBEXECDIR "/brix5"),
    };
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    // Found in neither folder, a path is returned all the same, so a result is no proof that the
    // file exists. Callers that depend on it have to test it.
    return folders.first() + QLatin1Char('/') + name;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // Directories usually carry the execute bit too, as the right to enter them, so the permission
    // alone doesn't make a program.
    return info.isExecutable() && !info.isDir();
}

// "NAME=value": to the shell a variable assignment, not the program.
bool isAssignment(const QString &word)
{
    const int equals = word.indexOf(QLatin1Char('='));
    // Covers both a word without '=' (-1) and one with nothing before it, such as "=x" (0).
    if (equals <= 0) {
        return false;
    }
    for (int i = 0; i < equals; ++i) {
        const ushort u = word.at(i).unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
        // Digits are allowed except in first place: "A1=x" is an assignment, "1A=x" is not. Only
        // ASCII counts, hence no QChar::isLetter() here.
        if (!letter && (i == 0 || u < '0' || u > '9')) {
            return false;
        }
    }
    return true;
}

// The first pass: service macros, and which URL macros the line uses.
class ZRunMX1 : public ZMacroExpanderBase
{
public:
    explicit ZRunMX1(const ZService &service)
        : ZMacroExpanderBase(QLatin1Char('%'))
        , service(service)
    {
    }

    // Set by %u and %U only, while fileMacroSeen is set by those and by the other URL macros.
    // supportedProtocols() needs the first, resultingArguments() the second. Neither is ever
    // reset, so use one expander per line.
    bool urlMacroSeen = false;
    bool fileMacroSeen = false;

protected:
    int expandPercentMacro(const QString &str, int pos, QStringList &ret) override;

private:
    // Only a reference: the service has to outlive the expander.
    const ZService &service;
};

int ZRunMX1::expandPercentMacro(const QString &str, int pos, QStringList &ret)
{
    if (pos + 1 >= str.size()) {
        return 0;
    }
    const QChar option = str.at(pos + 1);
    switch (option.unicode()) {
    case 'c':
        ret << doubledPercent(service.name());
        break;
    case 'k':
        ret << doubledPercent(service.entryPath());
        break;
    case 'i':
        // Two list entries, so the option and the icon name become two separate words.
        ret << QStringLiteral("--icon") << doubledPercent(service.icon());
        break;
    case 'm':
        qCWarning(VESK_CORE_LOG) << "-miniicon isn't supported anymore (service" << service.name() << ")";
        break;
    case 'u':
    case 'U':
        urlMacroSeen = true;
        Q_FALLTHROUGH();
    case 'f':
    case 'F':
    case 'n':
    case 'N':
    case 'd':
    case 'D':
    case 'v':
        fileMacroSeen = true;
        // A negative result skips these two characters and leaves them in the line, where ZRunMX2
        // finds them.
        return -2;
    default:
        // "%%" has to survive this pass as well. Reduced here, "%%f" would become "%f" and the
        // second pass would take it for a file macro. A '%' before anything but a letter or
        // another '%' is no macro (0).
        return option.isLetter() || option == QLatin1Char('%') ? -2 : 0;
    }
    // The length of what was replaced: the '%' and its letter.
    return 2;
}

// The second pass: the URLs.
class ZRunMX2 : public ZMacroExpanderBase
{
public:
    explicit ZRunMX2(const QList<QUrl> &urls)
        : ZMacroExpanderBase(QLatin1Char('%'))
        , urls(urls)
    {
    }

protected:
    int expandPercentMacro(const QString &str, int pos, QStringList &ret) override;

private:
    // Adds the value of one URL for a lower-case macro; the upper-case forms call it once per URL.
    static void substitute(QChar option, const QUrl &url, QStringList &ret);
    const QList<QUrl> &urls;
};

void ZRunMX2::substitute(QChar option, const QUrl &url, QStringList &ret)
{
    switch (option.unicode()) {
    case 'u':
        ret << (url.isLocalFile() && url.query().isNull() && url.fragment().isNull() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString());
        break;
    case 'd':
        // The folder keeps its trailing slash: /home/u/a.txt gives /home/u/.
        ret << url.adjusted(QUrl::RemoveFilename).path(QUrl::FullyDecoded);
        break;
    case 'f':
        ret << QDir::toNativeSeparators(url.toLocalFile());
        break;
    case 'n':
        ret << url.fileName(QUrl::FullyDecoded);
        break;
    case 'v':
        // Here the URL is itself a desktop file, whose "Dev" entry is wanted. If it isn't an
        // existing local file, the macro expands to nothing.
        if (url.isLocalFile() && QFile::exists(url.toLocalFile())) {
            ret << ZDesktopFile(url.toLocalFile()).desktopGroup().readEntry("Dev", QString());
        }
        break;
    }
}

int ZRunMX2::expandPercentMacro(const QString &str, int pos, QStringList &ret)
{
    if (pos + 1 >= str.size()) {
        return 0;
    }
    const QChar option = str.at(pos + 1);
    switch (option.unicode()) {
    case 'f':
    case 'u':
    case 'n':
    case 'd':
    case 'v':
        // With no URL the macro simply vanishes. With several it vanishes too, after a warning,
        // rather than picking one of them.
        if (urls.size() == 1) {
            substitute(option, urls.first(), ret);
        } else if (urls.size() > 1 && VESK_CORE_LOG().isWarningEnabled()) {
            qCWarning(VESK_CORE_LOG) << urls.size() << "URLs supplied to single-URL service" << str;
        }
        break;
    case 'F':
    case 'U':
    case 'N':
    case 'D':
        // One entry per URL, each quoted as a word of its own: %F with three files gives three
        // arguments.
        for (const QUrl &url : urls) {
            substitute(option.toLower(), url, ret);
        }
        break;
    case '%':
        // Undoes doubledPercent() as well as a "%%" written in the Exec line itself.
        ret << QStringLiteral("%");
        break;
    default:
        return option.isLetter() ? -2 : 0;
    }
    return 2;
}

QString veskexecPath()
{
    // A copy in the application's own folder wins over the framework's helper folders.
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1String("/veskexec");
    return QFileInfo::exists(beside) ? beside : frameworkLibexecFile(QStringLiteral("veskexec"));
}
}

DesktopExecParser::DesktopExecParser(const ZService &service, const QList<QUrl> &urls)
    : d(new DesktopExecParserPrivate(service, urls))
{
}

DesktopExecParser::~DesktopExecParser() = default;

// Read by resultingArguments(), so it has to be set before that call; the same goes for the
// suggested file name.
void DesktopExecParser::setUrlsAreTempFiles(bool tempFiles)
{
    d->urlsAreTempFiles = tempFiles;
}

// Used only when the command is handed to veskexec as a temp-file run; otherwise it has no effect.
void DesktopExecParser::setSuggestedFileName(const QString &suggestedFileName)
{
    d->suggestedFileName = suggestedFileName;
}

// Meaningful after resultingArguments() has returned an empty list. A later successful call
// doesn't clear it.
QString DesktopExecParser::errorMessage() const
{
    return d->errorMessage;
}

// The first item is the program to start, the rest its arguments, already split. An empty list
// means failure.
QStringList DesktopExecParser::resultingArguments() const
{
    const ZService &service = d->service;
    const QString exec = service.exec();
    if (exec.isEmpty()) {
        d->errorMessage = i18n("No Exec field in %1", service.entryPath());
        qCWarning(VESK_CORE_LOG) << "No Exec field in" << service.entryPath();
        return QStringList();
    }

    // Is the program there and runnable?
    const QString program = executablePath(exec);
    QString fullPath;
    // Empty when the line needs a shell or is badly quoted. The check is then left out and
    // fullPath stays empty, so no later step replaces a word by it.
    if (!program.isEmpty()) {
        const bool relative = QDir::isRelativePath(program);
        if (relative) {
            fullPath = QStandardPaths::findExecutable(program);
            if (fullPath.isEmpty()) {
                // Not on the PATH: it may be one of the framework's helpers. The path may not
                // exist either, which the test below finds out.
                fullPath = frameworkLibexecFile(program);
            }
        } else {
            fullPath = program;
        }
        // The run has failed at this point; what follows only picks the message, telling a missing
        // program from one without execute permission.
        if (!isExecutableFile(fullPath)) {
            QString candidate;
            const QFileInfo programInfo(program);
            if (programInfo.exists() && !programInfo.isExecutable()) {
                candidate = program;
            } else {
                // findExecutable() passes over files that aren't executable, so the PATH is walked
                // by hand to find such a file and name it in the message.
                const QStringList folders = QString::fromLocal8Bit(qgetenv("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
                for (const QString &folder : folders) {
                    const QString path = folder + QLatin1Char('/') + program;
                    const QFileInfo info(path);
                    if (!info.exists()) {
                        continue;
                    }
                    if (!info.isExecutable()) {
                        candidate = path;
                        break;
                    }
                    qWarning() << "Internal program error. QStandardPaths::findExecutable couldn't find" << program << "but our own logic found it at"
                               << path << ". Please report a bug to the framework's maintainers.";
                }
            }
            if (candidate.isEmpty()) {
                d->errorMessage = i18n("Could not find the program '%1'", program);
            } else if (relative) {
                d->errorMessage = i18n("The program '%1' was found at '%2' but it is missing executable permissions.", program, candidate);
            } else {
                d->errorMessage = i18n("The program '%1' is missing executable permissions.", candidate);
            }
            return QStringList();
        }
    }

    // The expander changes its argument in place; exec keeps the original text for the log.
    QString line = exec;
    ZRunMX1 mx1(service);
    if (!mx1.expandMacrosShellQuote(line)) {
        d->errorMessage = i18n("Syntax error in command %1 coming from %2", line, service.entryPath());
        qCWarning(VESK_CORE_LOG) << "Syntax error in command" << exec << ", service" << service.name();
        return QStringList();
    }

    if (d->urlsAreTempFiles) {
        const bool hasTempFileOption = service.property(QStringLiteral("X-Oprel-HasTempFileOption")).toBool();
        if (!hasTempFileOption && !d->urls.isEmpty()) {
            QStringList result{veskexecPath(), QStringLiteral("--tempfiles"), line};
            if (!d->suggestedFileName.isEmpty()) {
                result << QStringLiteral("--suggestedfilename") << d->suggestedFileName;
            }
            result += QUrl::toStringList(d->urls);
            return result;
        }
        if (hasTempFileOption) {
            // The service declares that it takes this option, so the program is started directly.
            // The space matters, as the text is joined to the last word of the line.
            line += QLatin1String(" --tempfile");
        }
    }

    if (!mx1.fileMacroSeen) {
        // A line that names no URL macro still gets the file as its last argument: "prog" becomes
        // "prog %f". Without URLs this expands to nothing. The flag is valid only once the first
        // pass has run.
        line += QLatin1String(" %f");
    }

    // Pass 1 left the URL macros in place; one that stands where no quoting
    // keeps a name literal (inside "..." after $HOME, in a comment) would
    // otherwise reach the program as "%f".
    const QString beforeUrls = line;
    ZRunMX2 mx2(d->urls);
    if (!mx2.expandMacrosShellQuote(line)) {
        d->errorMessage = i18n("Syntax error in command %1 coming from %2", beforeUrls, service.entryPath());
        qCWarning(VESK_CORE_LOG) << "Syntax error in command" << exec << ", service" << service.name();
        return QStringList();
    }

    QStringList result;
    if (service.terminal()) {
        const ZConfigGroup general(ZSharedConfig::openConfig(), QStringLiteral("General"));
        const QString configured = general.readPathEntry("TerminalApplication", QStringLiteral("tervo"));
        // Compared with the whole setting: one that adds arguments of its own, such as "tervo -x",
        // doesn't count and gets none of the options below.
        const bool isTervo = configured == QLatin1String("tervo");
        QStringList words = ZShell::splitArgs(configured);
        // An empty setting gives no words and ends in the same error as a missing terminal, so
        // words[0] is valid further down.
        const QString terminalPath = words.isEmpty() ? QString() : QStandardPaths::findExecutable(words.first());
        if (terminalPath.isEmpty()) {
            d->errorMessage = i18n("Terminal %1 not found while trying to run %2", configured, service.entryPath());
            qCWarning(VESK_CORE_LOG) << "Terminal" << configured << "not found, service" << service.name();
            return QStringList();
        }
        words[0] = terminalPath;
        QString terminal = ZShell::joinArgs(words);
        if (isTervo) {
            // Every text put in is one quoted word with its '%' doubled:
            // macros then expand neither inside a folder's name nor in the
            // title, which is the service's name exactly.
            const QString workingDirectory = service.workingDirectory();
            if (!workingDirectory.isEmpty()) {
                terminal += QLatin1String(" --workdir ") + ZShell::quoteArg(doubledPercent(workingDirectory));
            }
            terminal += QLatin1String(" -qwindowtitle ") + ZShell::quoteArg(doubledPercent(service.name()));
            if (!service.icon().isEmpty()) {
                terminal += QLatin1String(" -qwindowicon ") + ZShell::quoteArg(doubledPercent(service.icon()));
            }
        }
        // Added unquoted, unlike the texts above, so that it can hold several words and macros.
        terminal += QLatin1Char(' ') + service.terminalOptions();

        // The terminal's line goes through the same two passes. A folder "/data/50%" goes in as
        // "/data/50%%", is left alone by the first pass and is "/data/50%" after the second.
        ZRunMX1 terminalMx1(service);
        if (!terminalMx1.expandMacrosShellQuote(terminal)) {
            d->errorMessage = i18n("Syntax error in command %1 while trying to run %2", terminal, service.entryPath());
            qCWarning(VESK_CORE_LOG) << "Syntax error in command" << terminal << ", service" << service.name();
            return QStringList();
        }
        ZRunMX2 terminalMx2(d->urls);
        if (!terminalMx2.expandMacrosShellQuote(terminal)) {
            d->errorMessage = i18n("Syntax error in command %1 while trying to run %2", terminal, service.entryPath());
            qCWarning(VESK_CORE_LOG) << "Syntax error in command" << terminal << ", service" << service.name();
            return QStringList();
        }
        result = ZShell::splitArgs(terminal);
        // Has to come last: the command to run inside the terminal is appended after it.
        result << QStringLiteral("-e");
    }

    ZShell::Errors error = ZShell::NoError;
    QStringList words = ZShell::splitArgs(line, ZShell::TildeExpand | ZShell::AbortOnMeta, &error);
    if (error == ZShell::BadQuoting) {
        d->errorMessage = i18n("Syntax error in command %1 coming from %2", line, service.entryPath());
        qCWarning(VESK_CORE_LOG) << "Syntax error in command" << exec << ", service" << service.name();
        return QStringList();
    }
    // A pipe, a redirection or a variable outside quotes: only a shell can run this. The words are
    // not used then; the expanded line is passed on whole.
    bool useShell = error == ZShell::FoundMeta;

    if (!useShell && !words.isEmpty() && isAssignment(words.first())) {
        // "FOO=1 prog x": the shell sets FOO for prog; replacing "FOO=1" by
        // prog's path would run prog without it and with a stray argument.
        QString shellLine;
        int i = 0;
        for (; i < words.size() && isAssignment(words.at(i)); ++i) {
            const QString &word = words.at(i);
            const int equals = word.indexOf(QLatin1Char('='));
            // Only the value is quoted, since a quoted name or '=' would no longer be an
            // assignment. B="x y" was split into the word B=x y and goes back as B='x y'.
            shellLine += word.left(equals + 1) + ZShell::quoteArg(word.mid(equals + 1)) + QLatin1Char(' ');
        }
        QStringList command = words.mid(i);
        // A line of assignments alone leaves no command, and there is no first word to replace.
        if (!command.isEmpty() && !fullPath.isEmpty()) {
            command[0] = fullPath;
        }
        line = shellLine + ZShell::joinArgs(command);
        useShell = true;
    } else if (!fullPath.isEmpty() && !words.isEmpty()) {
        // Starts the very file that was checked above instead of searching for the name again.
        words[0] = fullPath;
    }

    // The result may already hold the terminal and its "-e"; the command is appended to that.
    if (!service.substituteUid()) {
        if (useShell) {
            result << QStringLiteral("/bin/sh") << QStringLiteral("-c") << line;
        } else {
            result += words;
        }
        return result;
    }

    // In a terminal su can ask for the password itself. Outside one oprelsu is used, which takes
    // the user name after "-u".
    if (service.terminal()) {
        result << QStringLiteral("su");
    } else {
        QString su = frameworkLibexecFile(QStringLiteral("oprelsu"));
        // frameworkLibexecFile() returns a path even when it finds nothing, hence the test before
        // turning to the PATH.
        if (!QFile::exists(su)) {
            su = QStandardPaths::findExecutable(QStringLiteral("oprelsu"));
        }
        if (su.isEmpty() || !QFile::exists(su)) {
            // Only the bare name is returned, without the command, and no error message is set.
            result << QStringLiteral("oprelsu");
            return result;
        }
        result << su << QStringLiteral("-u");
    }
    // "-c" takes the whole command as one argument, so the words are joined and quoted again
    // below.
    result << service.username() << QStringLiteral("-c");
    if (useShell) {
        // The line is parsed twice, by the user's shell and by /bin/sh, and the quoting protects
        // it from the first: "a | b" is passed as /bin/sh -c 'a | b'.
        result << QLatin1String("/bin/sh -c ") + ZShell::quoteArg(line);
    } else {
        result << ZShell::joinArgs(words);
    }
    return result;
}

// Gives the program as written in the line, without searching for it: "FOO=1 prog x" gives "prog".
QString DesktopExecParser::executablePath(const QString &execLine)
{
    ZShell::Errors error = ZShell::NoError;
    const QStringList words = ZShell::splitArgs(execLine, ZShell::TildeExpand | ZShell::AbortOnMeta, &error);
    // Shell syntax counts as an error here too: for "a | b" the result is empty, as no single
    // program stands for the line.
    if (error != ZShell::NoError) {
        return QString();
    }
    for (const QString &word : words) {
        if (!word.contains(QLatin1Char('='))) {
            return word;
        }
    }
    return QString();
}

QString DesktopExecParser::executableName(const QString &execLine)
{
    const QString path = executablePath(execLine);
    // Without a slash lastIndexOf() is -1, so mid(0) keeps the whole name; "/usr/bin/prog" gives
    // "prog".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringList DesktopExecParser::supportedProtocols(const ZService &service)
{
    QStringList protocols = service.property(QStringLiteral("X-Oprel-Protocols")).toStringList();
    ZRunMX1 mx1(service);
    QString exec = service.exec();
    // The expansion serves only to set urlMacroSeen; its text is dropped. If the line can't be
    // expanded, nothing is known about its macros and the declared or default protocols are used.
    if (mx1.expandMacrosShellQuote(exec) && !mx1.urlMacroSeen) {
        if (!protocols.isEmpty()) {
            qCWarning(VESK_CORE_LOG).noquote() << service.entryPath()
                                               << "contains a X-Oprel-Protocols line but doesn't use %u or %U in its Exec line! This is inconsistent.";
        }
        // An empty list leaves local files only, which isProtocolInSupportedList() accepts
        // regardless of the list.
        return QStringList();
    }
    if (protocols.isEmpty()) {
        if (service.property(QStringLiteral("Categories")).toStringList().contains(QLatin1String("Oprel")) || !service.isApplication()
            || service.entryPath().isEmpty()) {
            // This entry stands for every scheme, see isProtocolInSupportedList(). Other
            // applications that declare nothing are given the common web schemes instead.
            protocols.append(QStringLiteral("Vesk"));
        } else {
            protocols << QStringLiteral("http") << QStringLiteral("https") << QStringLiteral("ftp");
        }
    }
    const QLatin1String handlerPrefix("x-scheme-handler/");
    const QStringList types = service.serviceTypes();
    // Added to declared and default protocols alike: "x-scheme-handler/mailto" adds "mailto".
    for (const QString &type : types) {
        if (type.startsWith(handlerPrefix)) {
            protocols.append(type.mid(handlerPrefix.size()));
        }
    }
    return protocols;
}

bool DesktopExecParser::isProtocolInSupportedList(const QUrl &url, const QStringList &supportedProtocols)
{
    // The scheme is compared without regard to case because QUrl stores it in lower case while a
    // desktop file may spell it "HTTP". "Vesk" has to match exactly.
    return url.isLocalFile() || supportedProtocols.contains(QLatin1String("Vesk")) || supportedProtocols.contains(url.scheme(), Qt::CaseInsensitive);
}

bool DesktopExecParser::hasSchemeHandler(const QUrl &url)
{
    // A helper protocol settles the question without asking for a preferred application.
    if (ZProtocolInfo::isHelperProtocol(url)) {
        return true;
    }
    const ZService::Ptr service = ZApplicationTrader::preferredService(QLatin1String("x-scheme-handler/") + url.scheme());
    if (service) {
        qCDebug(VESK_CORE_LOG) << QLatin1String("preferred service for x-scheme-handler/") + url.scheme() << service->desktopEntryName();
    }
    return bool(service);
}
