/*
 * Keeps a browsing history as a list with the newest entry first and an index that marks the
 * current one. A new location passes through normalisation, the search for a child to select and
 * the archive check before it goes to the front, which discards the entries newer than the current
 * one. Back and forward only move the index through moveTo(), while going up is a new location
 * like any other. The list starts with one entry and is never emptied, so the index can be used
 * without a check.
 */
#include "zcoreurlnavigator.h"
#include "zcoreurlnavigator_p.h"

#include "vesk_global.h"
#include "zprotocolinfo.h"

#include <QMimeDatabase>

namespace
{
bool inheritsAny(const QMimeType &type, const QStringList &names)
{
    for (const QString &name : names) {
        if (type.inherits(name)) {
            return true;
        }
    }
    return false;
}
}

// Cuts the current path off after the first segment below the parent. With /home/user/docs as
// current and /home as the parent, minimum is 5 + 2 = 7, the next slash is at 10 and the result is
// /home/user.
QUrl ZCoreUrlNavigatorPrivate::childToSelect(const QUrl &url) const
{
    const QUrl current = history.at(historyIndex).location.adjusted(QUrl::StripTrailingSlash);
    const QUrl parent = url.adjusted(QUrl::StripTrailingSlash);
    if (!parent.isParentOf(current)) {
        return QUrl();
    }
    const QString path = current.path(QUrl::FullyDecoded);
    const QString parentPath = parent.path(QUrl::FullyDecoded);
    // The child has at least one character after the parent and its separator.
    const int minimum = parentPath == QLatin1String("/") ? parentPath.size() + 1 : parentPath.size() + 2;
    if (path.size() < minimum) {
        return QUrl();
    }
    const int slash = path.indexOf(QLatin1Char('/'), minimum);
    QUrl child = current;
    child.setPath(slash < 0 ? path : path.left(slash), QUrl::DecodedMode);
    return child;
}

void ZCoreUrlNavigatorPrivate::leaveArchiveProtocol(QUrl *url, QUrl *child)
{
    const QString scheme = url->scheme();
    if (scheme.isEmpty()) {
        return;
    }
    const QStringList archives = ZProtocolInfo::archiveMimetypes(scheme);
    if (archives.isEmpty()) {
        return;
    }
    const QMimeDatabase db;
    if (inheritsAny(db.mimeTypeForUrl(url->adjusted(QUrl::StripTrailingSlash)), archives)) {
        return;
    }
    // Looks for an archive file among the parents: a folder inside an archive has no archive type
    // itself, but one of the levels above it does.
    QUrl level = *url;
    for (;;) {
        const QUrl up = Vesk::upUrl(level);
        // An empty parent (a relative URL) counts as the top too, so the
        // walk always ends.
        if (up.isEmpty() || up == level) {
            break;
        }
        if (inheritsAny(db.mimeTypeForUrl(up.adjusted(QUrl::StripTrailingSlash)), archives)) {
            return;
        }
        level = up;
    }
    url->setScheme(QStringLiteral("file"));
    // The child has to follow, or the selection would name a URL of a different scheme than the
    // new location.
    if (child->isValid()) {
        child->setScheme(QStringLiteral("file"));
    }
}

int ZCoreUrlNavigatorPrivate::clampedIndex(int index) const
{
    if (index < 0) {
        return historyIndex;
    }
    // With three entries, 7 becomes 2, the oldest.
    return qMin(index, history.size() - 1);
}

void ZCoreUrlNavigatorPrivate::moveTo(int index)
{
    // Sent while historyIndex still names the old entry, so a receiver that calls
    // saveLocationState() here stores the state with the location being left.
    Q_EMIT q->currentUrlAboutToChange(history.at(index).location);
    historyIndex = index;
    Q_EMIT q->historyIndexChanged();
    Q_EMIT q->historyChanged();
    Q_EMIT q->currentLocationUrlChanged();
}

ZCoreUrlNavigator::ZCoreUrlNavigator(const QUrl &url, QObject *parent)
    : QObject(parent)
    , d(new ZCoreUrlNavigatorPrivate(this))
{
    d->history.append({url.adjusted(QUrl::NormalizePathSegments), QVariant()});
}

ZCoreUrlNavigator::~ZCoreUrlNavigator() = default;

QUrl ZCoreUrlNavigator::currentLocationUrl() const
{
    return d->history.at(d->historyIndex).location;
}

void ZCoreUrlNavigator::setCurrentLocationUrl(const QUrl &newUrl)
{
    if (newUrl == currentLocationUrl()) {
        return;
    }
    QUrl url = newUrl.adjusted(QUrl::NormalizePathSegments);
    QUrl child = d->childToSelect(url);
    ZCoreUrlNavigatorPrivate::leaveArchiveProtocol(&url, &child);
    // Checked again because the steps above may have turned a different spelling into the current
    // location, such as /a/../b into /b. A trailing slash makes no difference here.
    if (url.matches(currentLocationUrl(), QUrl::StripTrailingSlash)) {
        return;
    }

    Q_EMIT currentUrlAboutToChange(url);
    // Entries before the index are the newer ones left by going back. With D, C, B, A and index 2,
    // opening E drops D and C and gives E, B, A.
    if (d->historyIndex > 0) {
        d->history.erase(d->history.begin(), d->history.begin() + d->historyIndex);
        d->historyIndex = 0;
    }
    d->history.prepend({url, QVariant()});
    if (d->history.size() > ZCoreUrlNavigatorPrivate::MaxHistory) {
        d->history.erase(d->history.begin() + ZCoreUrlNavigatorPrivate::MaxHistory, d->history.end());
    }
    Q_EMIT historyIndexChanged();
    Q_EMIT historySizeChanged();
    Q_EMIT historyChanged();
    Q_EMIT currentLocationUrlChanged();
    if (child.isValid()) {
        Q_EMIT urlSelectionRequested(child);
    }
}

int ZCoreUrlNavigator::historySize() const
{
    return d->history.size();
}

int ZCoreUrlNavigator::historyIndex() const
{
    return d->historyIndex;
}

QUrl ZCoreUrlNavigator::locationUrl(int historyIndex) const
{
    return d->history.at(d->clampedIndex(historyIndex)).location;
}

void ZCoreUrlNavigator::saveLocationState(const QVariant &state)
{
    d->history[d->historyIndex].state = state;
}

QVariant ZCoreUrlNavigator::locationState(int historyIndex) const
{
    return d->history.at(d->clampedIndex(historyIndex)).state;
}

bool ZCoreUrlNavigator::goBack()
{
    if (d->historyIndex >= d->history.size() - 1) {
        return false;
    }
    d->moveTo(d->historyIndex + 1);
    return true;
}

bool ZCoreUrlNavigator::goForward()
{
    if (d->historyIndex == 0) {
        return false;
    }
    d->moveTo(d->historyIndex - 1);
    return true;
}

bool ZCoreUrlNavigator::goUp()
{
    const QUrl current = currentLocationUrl();
    const QUrl up = Vesk::upUrl(current);
    // A relative or invalid location has no parent: an empty entry would
    // be a location no view can show.
    if (up.isEmpty() || up.matches(current, QUrl::StripTrailingSlash)) {
        return false;
    }
    // The old location is still current at this point, so childToSelect() can find the folder
    // being left.
    setCurrentLocationUrl(up);
    return true;
}
