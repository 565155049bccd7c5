#ifndef ZAPPLICATIONVIEW_P_H
#define ZAPPLICATIONVIEW_P_H

#include "veskwidgets_export.h"

#include <QTreeView>

#include <memory>

class QSortFilterProxyModel;
class ZApplicationModel;
class ZApplicationViewPrivate;

/**
 * The application tree of the open-with dialog. It shows a proxy over a
 * ZApplicationModel and reports applications by desktop file path and
 * Exec line: highlighted() when one becomes current (a group that becomes
 * current is expanded instead), selected() when exactly one item is
 * selected (a group with an empty Exec line).
 */
class VESKWIDGETS_TESTS_EXPORT ZApplicationView : public QTreeView
{
    Q_OBJECT

public:
    explicit ZApplicationView(QWidget *parent = nullptr);
    ~ZApplicationView() override;

    /** Shows @p proxy, which filters @p model; neither is owned. */
    void setModels(ZApplicationModel *model, QSortFilterProxyModel *proxy);
    bool currentIsGroup() const;

Q_SIGNALS:
    void selected(const QString &name, const QString &exec);
    void highlighted(const QString &name, const QString &exec);

protected Q_SLOTS:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private Q_SLOTS:
    void slotSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);

private:
    std::unique_ptr<ZApplicationViewPrivate> const d;
};

#endif
