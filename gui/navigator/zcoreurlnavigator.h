#ifndef ZCOREURLNAVIGATOR_H
#define ZCOREURLNAVIGATOR_H

#include "veskgui_export.h"

#include <QObject>
#include <QUrl>
#include <QVariant>

#include <memory>

class ZCoreUrlNavigatorPrivate;

/**
 * The model behind a location bar, without widgets: the current location,
 * a browsing history (newest first, at most 100 entries) with back and
 * forward, going up one level, and a saved view state per entry.
 *
 * New locations have their path segments normalised. A location of an
 * archive protocol that lies in no archive file is switched to "file".
 * After going up, urlSelectionRequested() names the child folder the view
 * came from, so that it can be selected.
 *
 * When the location changes, the signals come in this order:
 * currentUrlAboutToChange(), historyIndexChanged(), historySizeChanged()
 * (only for a new location), historyChanged(), currentLocationUrlChanged()
 * and, after going up, urlSelectionRequested().
 */
class VESKGUI_EXPORT ZCoreUrlNavigator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl currentLocationUrl READ currentLocationUrl WRITE setCurrentLocationUrl NOTIFY currentLocationUrlChanged)
    Q_PROPERTY(int historySize READ historySize NOTIFY historySizeChanged)
    Q_PROPERTY(int historyIndex READ historyIndex NOTIFY historyIndexChanged)

public:
    explicit ZCoreUrlNavigator(const QUrl &url = QUrl(), QObject *parent = nullptr);
    ~ZCoreUrlNavigator() override;

    QUrl currentLocationUrl() const;
    void setCurrentLocationUrl(const QUrl &url);

    /** The number of entries in the history; never 0. */
    int historySize() const;
    /** The position of the current entry; 0 is the newest. */
    int historyIndex() const;

    /**
     * The location of the entry at @p historyIndex: the current one when
     * negative, the oldest one when past the end.
     */
    Q_INVOKABLE QUrl locationUrl(int historyIndex = -1) const;
    /** Keeps @p state (a view's scroll position, say) with the current entry. */
    Q_INVOKABLE void saveLocationState(const QVariant &state);
    /** The state saved with an entry (indexes as for locationUrl()); invalid until saved. */
    Q_INVOKABLE QVariant locationState(int historyIndex = -1) const;

    /** Moves to the next older entry; false when there is none. */
    Q_INVOKABLE bool goBack();
    /** Moves to the next newer entry; false when there is none. */
    Q_INVOKABLE bool goForward();
    /**
     * Moves to the parent location; false at the top, or when the current
     * location has no parent at all (a relative or invalid URL).
     */
    Q_INVOKABLE bool goUp();

Q_SIGNALS:
    void currentLocationUrlChanged();
    void currentUrlAboutToChange(const QUrl &newUrl);
    void historySizeChanged();
    void urlSelectionRequested(const QUrl &url);
    void historyIndexChanged();
    void historyChanged();

private:
    std::unique_ptr<ZCoreUrlNavigatorPrivate> const d;
};

#endif
