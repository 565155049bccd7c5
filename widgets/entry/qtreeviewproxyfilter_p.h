#ifndef QTREEVIEWPROXYFILTER_P_H
#define QTREEVIEWPROXYFILTER_P_H

#include "veskwidgets_export.h"

#include <QSortFilterProxyModel>

/**
 * Keeps the leaves (applications) whose text contains the filter, ignoring
 * case. The filter is taken as literal text ("c++" is no pattern) when set
 * with setFilterFixedString(). Items with children are never accepted on
 * their own: with recursive filtering switched on they show exactly when
 * one of their descendants does.
 */
class VESKWIDGETS_TESTS_EXPORT QTreeViewProxyFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit QTreeViewProxyFilter(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

#endif
