// An Exec line and the URLs given to it, as a desktop file from a download
// folder and the names of the files a user opens would bring them: the
// argument list built from them, and the expander and splitter below it.
//
// Input: a flags byte (terminal, other user, temporary files, the program's
// own temporary-file option, a working folder), then lines: the Exec line,
// the service name, the terminal options, then one URL per line.

#include "desktopexecparser.h"
#include "zmacroexpander.h"
#include "zservice.h"
#include "zshell.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace
{
QString s_path;

// Every letter a macro of one word that holds what a shell would read.
class HostileExpander : public ZMacroExpanderBase
{
protected:
    int expandPercentMacro(const QString &str, int pos, QStringList &ret) override
    {
        if (pos + 1 >= str.size() || !str.at(pos + 1).isLetter()) {
            return 0;
        }
        ret << QStringLiteral("a'b\"c$(d)`e`\\f %g\n;h");
        return 2;
    }
};

QByteArray oneLine(const QByteArray &value)
{
    QByteArray line = value;
    line.replace('\r', ' ');
    return line;
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1String("/vesk-fuzz-execparser");
    QDir().mkpath(dir);
    s_path = dir + QLatin1String("/service.desktop");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t flags = data[0];
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char *>(data) + 1, int(size - 1)).split('\n');
    const QByteArray exec = lines.value(0);
    const QByteArray name = lines.value(1);
    const QByteArray terminalOptions = lines.value(2);
    QList<QUrl> urls;
    for (int i = 3; i < lines.size() && i < 40; ++i) {
        urls.append(QUrl(QString::fromUtf8(lines.at(i))));
    }

    QByteArray desktop = "[Desktop Entry]\nType=Application\nName=" + oneLine(name) + "\nExec=" + oneLine(exec) + "\nIcon=ic%on\n";
    if (flags & 1) {
        desktop += "Terminal=true\nTerminalOptions=" + oneLine(terminalOptions) + "\n";
    }
    if (flags & 2) {
        desktop += "X-Oprel-SubstituteUID=true\nX-Oprel-Username=" + oneLine(name) + "\n";
    }
    if (flags & 8) {
        desktop += "X-Oprel-HasTempFileOption=true\n";
    }
    if (flags & 16) {
        desktop += "Path=" + oneLine(name) + "\n";
    }
    {
        QFile file(s_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(desktop) != desktop.size()) {
            std::abort();
        }
    }

    const ZService service(s_path);
    Vesk::DesktopExecParser parser(service, urls);
    parser.setUrlsAreTempFiles(flags & 4);
    parser.setSuggestedFileName(QString::fromUtf8(name));
    const QStringList args = parser.resultingArguments();
    if (args.isEmpty() && parser.errorMessage().isEmpty()) {
        std::abort(); // a failure must say why
    }
    (void)Vesk::DesktopExecParser::supportedProtocols(service);
    (void)Vesk::DesktopExecParser::executableName(QString::fromUtf8(exec));

    // The expander's output must be a line the splitter can read.
    QString line = QString::fromUtf8(exec);
    HostileExpander expander;
    if (expander.expandMacrosShellQuote(line)) {
        ZShell::Errors error = ZShell::NoError;
        (void)ZShell::splitArgs(line, ZShell::TildeExpand | ZShell::AbortOnMeta, &error);
    }
    return 0;
}
