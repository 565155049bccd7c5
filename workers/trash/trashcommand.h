#ifndef VESK_TRASH_TRASHCOMMAND_H
#define VESK_TRASH_TRASHCOMMAND_H

#include <QByteArray>
#include <QUrl>

/**
 * A special command to the trash worker, read from its payload: a qint32
 * sub-command written with a Qt data stream, followed for a restore by the
 * trash URL of the item.
 */
struct TrashCommand {
    enum Kind {
        /** The payload cannot be read. */
        Unreadable,
        /** A sub-command this worker does not know; code() tells which. */
        Unknown,
        EmptyTrash,
        Restore,
    };

    static constexpr qint32 EmptyCode = 1;
    static constexpr qint32 RestoreCode = 3;

    static TrashCommand decode(const QByteArray &payload);

    Kind kind = Unreadable;
    qint32 code = 0;
    /** For Restore: the item to restore. */
    QUrl url;
};

#endif
