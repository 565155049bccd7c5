/*
 * Decodes a payload in steps, checking the stream after each read, so that a payload cut short
 * stays Unreadable; bytes after the expected fields are not looked at.
 */
#include "trashcommand.h"

#include <QDataStream>

TrashCommand TrashCommand::decode(const QByteArray &payload)
{
    TrashCommand command;
    QDataStream stream(payload);
    stream >> command.code;
    if (stream.status() != QDataStream::Ok) {
        return command;
    }
    switch (command.code) {
    case EmptyCode:
        command.kind = EmptyTrash;
        break;
    case RestoreCode:
        stream >> command.url;
        command.kind = stream.status() == QDataStream::Ok ? Restore : Unreadable;
        break;
    default:
        command.kind = Unknown;
        break;
    }
    return command;
}
