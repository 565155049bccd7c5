#ifndef ZCOMPLETION_P_H
#define ZCOMPLETION_P_H

#include "zcompletion.h"

#include <QHash>

class ZCompletionPrivate
{
public:
    /** The ordered matches of @p string, served from the last ones when it extends their text. */
    QStringList findMatches(const QString &string);
    void order(QStringList &matches) const;
    void invalidate();
    Qt::CaseSensitivity caseSensitivity() const
    {
        return ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    }

    QStringList itemList;
    QHash<QString, uint> weights;
    ZCompletion::CompletionMode mode = ZCompletion::CompletionPopup;
    ZCompletion::CompOrder compOrder = ZCompletion::Insertion;
    ZCompletion::SorterFunction sorter;
    bool ignoreCase = false;
    bool shouldAutoSuggest = true;
    QString lastString;
    QString lastMatch;
    QStringList lastMatches;

    // Typing one more letter narrows the last matches instead of scanning
    // every item again.
    bool cacheValid = false;
    QString cacheKey;
    QStringList cacheMatches;
};

#endif
