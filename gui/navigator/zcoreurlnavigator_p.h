#ifndef ZCOREURLNAVIGATOR_P_H
#define ZCOREURLNAVIGATOR_P_H

#include <QList>
#include <QUrl>
#include <QVariant>

class ZCoreUrlNavigator;

class ZCoreUrlNavigatorPrivate
{
public:
    struct Entry {
        QUrl location;
        QVariant state;
    };

    static constexpr int MaxHistory = 100;

    explicit ZCoreUrlNavigatorPrivate(ZCoreUrlNavigator *navigator)
        : q(navigator)
    {
    }

    // The child of the current location to select when @p url is one of
    // its parents; invalid otherwise.
    QUrl childToSelect(const QUrl &url) const;
    // Switches @p url and @p child to "file" when @p url is of an archive
    // protocol but lies in no archive file.
    static void leaveArchiveProtocol(QUrl *url, QUrl *child);
    int clampedIndex(int index) const;
    // Moves to the entry at @p index of the existing history.
    void moveTo(int index);

    ZCoreUrlNavigator *const q;
    QList<Entry> history;
    int historyIndex = 0;
};

#endif
