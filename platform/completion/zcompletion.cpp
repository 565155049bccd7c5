/*
 * Stores completion items and finds those that start with a typed text. The items are kept twice:
 * itemList holds their insertion order and weights has one entry for each, so the two have to
 * change together. Searches go through findMatches(), which caches its last result; a change to
 * the items, order, case rule or sorter therefore has to call invalidate(). Results are
 * post-processed as copies, then returned and, by makeCompletion(), also sent as signals.
 */
#include "zcompletion.h"
#include "zcompletion_p.h"
#include "zcompletionmatches.h"

#include <algorithm>

namespace
{
// The weighted order keeps "text:N" as one text of weight N.
void splitWeight(const QString &item, QString *text, uint *weight)
{
    // The last colon counts: "a:b:12" is "a:b" with weight 12. "a:" and "a:b" have no number after
    // it and are kept whole with weight 1, as is a number too large for uint.
    const int colon = item.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && colon < item.size() - 1) {
        bool ok = false;
        const uint value = item.midRef(colon + 1).toUInt(&ok);
        if (ok) {
            *text = item.left(colon);
            *weight = value;
            return;
        }
    }
    *text = item;
    *weight = 1;
}

// Shortens the first match against each of the others, so the result has the first one's spelling.
// "foobar", "foobaz" and "food" go from "foobar" to "fooba" to "foo". Ignoring case, "Foo" and
// "foobar" give "Foo".
QString commonStart(const QStringList &matches, Qt::CaseSensitivity cs)
{
    if (matches.isEmpty()) {
        return QString();
    }
    QString common = matches.first();
    for (int i = 1; i < matches.size() && !common.isEmpty(); ++i) {
        const QString &other = matches.at(i);
        int length = 0;
        const int limit = qMin(common.size(), other.size());
        while (length < limit && QStringRef(&common, length, 1).compare(QStringRef(&other, length, 1), cs) == 0) {
            ++length;
        }
        common.truncate(length);
    }
    return common;
}
}

QStringList ZCompletionPrivate::findMatches(const QString &string)
{
    const Qt::CaseSensitivity cs = caseSensitivity();
    // Typing on from "fo" to "foo" can only drop matches, so the cached ones are filtered and are
    // in order already. Going back to "fo" searches all items again. An empty text matches every
    // item.
    const bool narrow = cacheValid && string.startsWith(cacheKey, cs);
    const QStringList &source = narrow ? cacheMatches : itemList;
    QStringList found;
    for (const QString &item : source) {
        if (item.startsWith(string, cs)) {
            found.append(item);
        }
    }
    if (!narrow) {
        order(found);
    }
    cacheKey = string;
    cacheMatches = found;
    cacheValid = true;
    return found;
}

void ZCompletionPrivate::order(QStringList &matches) const
{
    switch (compOrder) {
    case ZCompletion::Sorted:
        if (sorter) {
            sorter(matches);
        } else {
            std::sort(matches.begin(), matches.end());
        }
        break;
    case ZCompletion::Insertion:
        break;
    case ZCompletion::Weighted:
        // The stable sort keeps items of equal weight in insertion order.
        std::stable_sort(matches.begin(), matches.end(), [this](const QString &a, const QString &b) {
            return weights.value(a) > weights.value(b);
        });
        break;
    }
}

void ZCompletionPrivate::invalidate()
{
    cacheValid = false;
    cacheKey.clear();
    cacheMatches.clear();
}

ZCompletion::ZCompletion()
    : d(new ZCompletionPrivate)
{
}

ZCompletion::~ZCompletion() = default;

QString ZCompletion::makeCompletion(const QString &string)
{
    if (d->mode == CompletionNone) {
        return QString();
    }
    d->lastString = string;
    d->lastMatches = d->findMatches(string);

    QString found;
    if (d->mode == CompletionShell) {
        found = commonStart(d->lastMatches, d->caseSensitivity());
    } else if (!d->lastMatches.isEmpty()) {
        found = d->lastMatches.first();
    }
    // Cleared before the hook runs, so postProcessMatch() is not called for a suggestion that is
    // held back.
    if (!d->shouldAutoSuggest && (d->mode == CompletionAuto || d->mode == CompletionPopupAuto)) {
        found.clear();
    }
    if (!found.isEmpty()) {
        postProcessMatch(&found);
    }
    // Stored before the signals go out, so a slot that calls lastMatch() gets the new result.
    d->lastMatch = found;

    if (d->mode == CompletionPopup || d->mode == CompletionPopupAuto) {
        QStringList all = d->lastMatches;
        postProcessMatches(&all);
        Q_EMIT matches(all);
    }
    Q_EMIT match(found);
    if (d->mode == CompletionShell && d->lastMatches.size() > 1) {
        Q_EMIT multipleMatches();
    }
    return found;
}

QStringList ZCompletion::allMatches()
{
    // Searches again instead of using the stored matches, so items added since makeCompletion()
    // are found too.
    QStringList all = d->findMatches(d->lastString);
    postProcessMatches(&all);
    return all;
}

QStringList ZCompletion::allMatches(const QString &string)
{
    QStringList all = d->findMatches(string);
    postProcessMatches(&all);
    return all;
}

ZCompletionMatches ZCompletion::allWeightedMatches()
{
    return allWeightedMatches(d->lastString);
}

ZCompletionMatches ZCompletion::allWeightedMatches(const QString &string)
{
    ZCompletionMatches result(d->compOrder == Weighted);
    const QStringList found = d->findMatches(string);
    for (const QString &item : found) {
        result.append(int(d->weights.value(item, 1)), item);
    }
    postProcessMatches(&result);
    return result;
}

QString ZCompletion::lastMatch() const
{
    return d->lastMatch;
}

QStringList ZCompletion::items() const
{
    if (d->compOrder != Weighted) {
        return d->itemList;
    }
    QStringList weighted;
    weighted.reserve(d->itemList.size());
    for (const QString &item : qAsConst(d->itemList)) {
        // setItems() in the weighted order reads this form back: "foo" with weight 3 becomes
        // "foo:3".
        weighted.append(item + QLatin1Char(':') + QString::number(d->weights.value(item)));
    }
    return weighted;
}

bool ZCompletion::isEmpty() const
{
    return d->itemList.isEmpty();
}

bool ZCompletion::hasItem(const QString &item) const
{
    return d->weights.contains(item);
}

void ZCompletion::setCompletionMode(CompletionMode mode)
{
    d->mode = mode;
}

ZCompletion::CompletionMode ZCompletion::completionMode() const
{
    return d->mode;
}

// Existing items are not read again: "foo:3" inserted under another order stays one text, so set
// the weighted order before inserting items with weights. The cache goes because its matches are
// in the old order.
void ZCompletion::setOrder(CompOrder order)
{
    d->compOrder = order;
    d->invalidate();
}

ZCompletion::CompOrder ZCompletion::order() const
{
    return d->compOrder;
}

void ZCompletion::setIgnoreCase(bool ignoreCase)
{
    d->ignoreCase = ignoreCase;
    d->invalidate();
}

bool ZCompletion::ignoreCase() const
{
    return d->ignoreCase;
}

void ZCompletion::setShouldAutoSuggest(bool shouldAutoSuggest)
{
    d->shouldAutoSuggest = shouldAutoSuggest;
}

bool ZCompletion::shouldAutoSuggest() const
{
    return d->shouldAutoSuggest;
}

void ZCompletion::setSorterFunction(SorterFunction sortFunc)
{
    d->sorter = std::move(sortFunc);
    d->invalidate();
}

void ZCompletion::setItems(const QStringList &itemList)
{
    d->itemList.clear();
    d->weights.clear();
    insertItems(itemList);
}

void ZCompletion::insertItems(const QStringList &items)
{
    d->invalidate();
    d->itemList.reserve(d->itemList.size() + items.size());
    d->weights.reserve(d->weights.size() + items.size());
    const bool weighted = d->compOrder == Weighted;
    for (const QString &item : items) {
        QString text = item;
        uint weight = 1;
        if (weighted) {
            splitWeight(item, &text, &weight);
        }
        // Repeated items add up in the weighted order, so "foo:2" and "foo:3" give one "foo" of
        // weight 5; in the other orders the first weight stays.
        auto it = d->weights.find(text);
        if (it == d->weights.end()) {
            d->weights.insert(text, weight);
            d->itemList.append(text);
        } else if (weighted) {
            *it += weight;
        }
    }
}

void ZCompletion::addItem(const QString &item)
{
    addItem(item, 1);
}

void ZCompletion::addItem(const QString &item, uint weight)
{
    d->invalidate();
    auto it = d->weights.find(item);
    if (it == d->weights.end()) {
        d->weights.insert(item, weight);
        d->itemList.append(item);
    } else if (d->compOrder == Weighted) {
        *it += weight;
    }
}

void ZCompletion::removeItem(const QString &item)
{
    // Texts are unique in both containers, so one removal from the list is enough. An unknown item
    // leaves the cache valid.
    if (d->weights.remove(item)) {
        d->itemList.removeOne(item);
        d->invalidate();
    }
}

void ZCompletion::clear()
{
    // The last text is kept, so allMatches() without an argument completes it against items added
    // later.
    d->itemList.clear();
    d->weights.clear();
    d->lastMatches.clear();
    d->lastMatch.clear();
    d->invalidate();
}

// The default hooks change nothing. An override works on a copy, so its edits do not reach the
// cache or the items.
void ZCompletion::postProcessMatch(QString *) const
{
}

void ZCompletion::postProcessMatches(QStringList *) const
{
}

void ZCompletion::postProcessMatches(ZCompletionMatches *) const
{
}
