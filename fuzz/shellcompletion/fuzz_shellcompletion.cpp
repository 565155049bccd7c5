// A command line as a user types it and a file name as a folder holds it:
// the line is split and unquoted, and the name, quoted as a completion,
// must read back through the shell's word splitter as that one name with
// no shell syntax found in it.
//
// Input: the line, a NUL byte, then the name (the rest).

#include "zshellcompletion.h"
#include "zshell.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int split = input.indexOf('\0');
    const QString line = QString::fromUtf8(split < 0 ? input : input.left(split));
    QString name = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    QString front;
    QString word;
    ZShellCompletion::splitLine(line, &front, &word);
    if (front + word != line) {
        abort();
    }
    const QString unquoted = ZShellCompletion::removeQuoting(word);
    if (unquoted.size() > word.size()) {
        abort();
    }

    // A file name holds neither NUL nor '/' except a folder's last one.
    name.remove(QChar(0));
    const bool folder = name.endsWith(QLatin1Char('/'));
    name.remove(QLatin1Char('/'));
    if (name.isEmpty()) {
        return 0;
    }
    if (folder) {
        name += QLatin1Char('/');
    }
    const QString quoted = ZShellCompletion::quoteMatch(name, folder);
    ZShell::Errors error = ZShell::NoError;
    const QStringList words = ZShell::splitArgs(quoted, ZShell::AbortOnMeta, &error);
    // A newline splits the shell's words only outside quotes; inside them
    // it is part of the name.
    if (error != ZShell::NoError || words.size() != 1 || words.first() != name) {
        abort();
    }
    return 0;
}
