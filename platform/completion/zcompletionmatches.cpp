/*
 * Holds completion matches as pairs of weight and text in the order they were added. Sorting
 * happens on a copy in list(), so the stored order and the indexes stay as they are. Element
 * access goes straight to the list, without range checks of its own, so callers keep indexes below
 * count().
 */
#include "zcompletionmatches.h"

#include <QSet>

#include <algorithm>

ZCompletionMatches::ZCompletionMatches(bool sort)
    : m_sorting(sort)
{
}

ZCompletionMatches::ZCompletionMatches(const QStringList &matches, bool sort)
    : m_sorting(sort)
{
    m_entries.reserve(matches.size());
    for (const QString &match : matches) {
        m_entries.append(Entry(1, match));
    }
}

void ZCompletionMatches::append(int weight, const QString &text)
{
    m_entries.append(Entry(weight, text));
}

QStringList ZCompletionMatches::list(bool sort) const
{
    QList<Entry> entries = m_entries;
    // Both flags must be set: an unsorted object keeps its order even though the argument defaults
    // to true.
    if (sort && m_sorting) {
        // A stable sort keeps ties in order: (1, a), (3, b), (1, c) gives b, a, c.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.first > b.first;
        });
    }
    QStringList texts;
    texts.reserve(entries.size());
    for (const Entry &entry : qAsConst(entries)) {
        texts.append(entry.second);
    }
    return texts;
}

bool ZCompletionMatches::sorting() const
{
    return m_sorting;
}

void ZCompletionMatches::removeDuplicates()
{
    QSet<QString> seen;
    QList<Entry> kept;
    kept.reserve(m_entries.size());
    for (const Entry &entry : qAsConst(m_entries)) {
        // The first entry wins along with its weight, even when a later one is heavier: (1, a),
        // (5, a) leaves (1, a).
        if (!seen.contains(entry.second)) {
            seen.insert(entry.second);
            kept.append(entry);
        }
    }
    m_entries = kept;
}

int ZCompletionMatches::count() const
{
    return m_entries.count();
}

int ZCompletionMatches::size() const
{
    return m_entries.size();
}

bool ZCompletionMatches::isEmpty() const
{
    return m_entries.isEmpty();
}

ZCompletionMatches::Entry &ZCompletionMatches::operator[](int index)
{
    return m_entries[index];
}

const ZCompletionMatches::Entry &ZCompletionMatches::operator[](int index) const
{
    return m_entries[index];
}

const ZCompletionMatches::Entry &ZCompletionMatches::at(int index) const
{
    return m_entries.at(index);
}

ZCompletionMatches::iterator ZCompletionMatches::begin()
{
    return m_entries.begin();
}

ZCompletionMatches::iterator ZCompletionMatches::end()
{
    return m_entries.end();
}

ZCompletionMatches::const_iterator ZCompletionMatches::begin() const
{
    return m_entries.begin();
}

ZCompletionMatches::const_iterator ZCompletionMatches::end() const
{
    return m_entries.end();
}
