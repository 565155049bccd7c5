#include "commands.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace VeskCommands
{
static std::vector<Command> &table()
{
    static std::vector<Command> commands;
    return commands;
}

Registrar::Registrar(std::initializer_list<Command> commands, const char *source)
{
    // Static objects of different files are made in no set order.
    auto position = std::find_if(table().begin(), table().end(), [source](const Command &command) {
        return std::strcmp(command.source, source) > 0;
    });
    for (Command command : commands) {
        command.source = source;
        position = table().insert(position, std::move(command)) + 1;
    }
}

const std::vector<Command> &registeredCommands()
{
    return table();
}

QString textOf(const QByteArray &argument)
{
    return QString::fromLocal8Bit(argument);
}

void printError(const QString &text)
{
    std::fprintf(stderr, "vesk: %s\n", qPrintable(text));
}

QByteArray currentFolder()
{
    QByteArray folder(PATH_MAX, Qt::Uninitialized);
    if (::getcwd(folder.data(), size_t(folder.size()))) {
        return QByteArray(folder.constData());
    }
    return QFile::encodeName(QDir::currentPath());
}

QUrl urlFromArgument(const QByteArray &argument)
{
    if (argument.isEmpty()) {
        return QUrl();
    }
    const QString text = textOf(argument);
    if (!argument.startsWith('/') && !QUrl(text).isRelative()) {
        return QUrl::fromUserInput(text, QDir::currentPath(), QUrl::AssumeLocalFile);
    }
    // Not through the URL input helper: it trims white space, which would
    // name another file ("a " is not "a").
    const QByteArray path = argument.startsWith('/') ? argument : currentFolder() + '/' + argument;
    if (QFile::encodeName(QFile::decodeName(path)) == path) {
        return QUrl::fromLocalFile(QFile::decodeName(path));
    }
    // Bytes that are no text in the locale's encoding would come back as
    // other bytes; percent-encoded, the worker takes them as they are.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
}
}
