#ifndef ZCOMPLETIONMATCHES_H
#define ZCOMPLETIONMATCHES_H

#include "brix5completion_export.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

/**
 * The matches of one completion with their weights (an item's weight is
 * how often it was added in the weighted order, 1 otherwise). A cheap,
 * implicitly shared value; completion subclasses rewrite the texts in
 * place in postProcessMatches().
 */
class BRIX5COMPLETION_EXPORT ZCompletionMatches
{
public:
    typedef QPair<int, QString> Entry;
    typedef QList<Entry>::iterator iterator;
    typedef QList<Entry>::const_iterator const_iterator;

    /** @p sort: list() orders by weight, heaviest first. */
    explicit ZCompletionMatches(bool sort = true);
    /** The texts of @p matches, each of weight 1, in their order. */
    explicit ZCompletionMatches(const QStringList &matches, bool sort = false);

    void append(int weight, const QString &text);
    /** The texts, by weight when sorting() (equal weights keep their order). */
    QStringList list(bool sort = true) const;
    bool sorting() const;
    /** Drops later entries whose text was seen before. */
    void removeDuplicates();

    int count() const;
    int size() const;
    bool isEmpty() const;
    Entry &operator[](int index);
    const Entry &operator[](int index) const;
    const Entry &at(int index) const;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

private:
    QList<Entry> m_entries;
    bool m_sorting;
};

#endif
