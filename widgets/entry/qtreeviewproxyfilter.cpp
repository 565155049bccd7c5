#include "qtreeviewproxyfilter_p.h"

#include <QRegularExpression>

QTreeViewProxyFilter::QTreeViewProxyFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool QTreeViewProxyFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!index.isValid() || sourceModel()->hasChildren(index)) {
        return false;
    }
    const QString text = sourceModel()->data(index, filterRole()).toString();

    // The dialog hands over what the user typed; compare it as text so that
    // names like "C++ IDE" or "a.out" are found by what they contain.
    const QRegExp legacy = filterRegExp();
    if (legacy.patternSyntax() == QRegExp::FixedString) {
        return text.contains(legacy.pattern(), Qt::CaseInsensitive);
    }
    const QRegularExpression expression = filterRegularExpression();
    return QRegularExpression(expression.pattern(), expression.patternOptions() | QRegularExpression::CaseInsensitiveOption).match(text).hasMatch();
}
