/*
 * Turns changes of the current item and of the selection into signals that carry an entry path and
 * an Exec line. setModels() comes first: while either guarded model pointer is null, the two
 * handlers emit nothing and currentIsGroup() is false. Indexes from the view belong to the proxy,
 * so they are mapped to the source model before it is asked about them.
 */
#include "zapplicationview_p.h"
#include "zapplicationmodel_p.h"

#include <QHeaderView>
#include <QPointer>
#include <QSortFilterProxyModel>

class ZApplicationViewPrivate
{
public:
    // Guarded: the dialog owns the models through the view, but a caller
    // of setModels() may delete them first.
    QPointer<ZApplicationModel> appModel;
    QPointer<QSortFilterProxyModel> proxyModel;
};

ZApplicationView::ZApplicationView(QWidget *parent)
    : QTreeView(parent)
    , d(new ZApplicationViewPrivate)
{
    setHeaderHidden(true);
}

ZApplicationView::~ZApplicationView() = default;

void ZApplicationView::setModels(ZApplicationModel *model, QSortFilterProxyModel *proxy)
{
    if (d->appModel && selectionModel()) {
        disconnect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ZApplicationView::slotSelectionChanged);
    }

    setModel(proxy);
    d->appModel = model;
    d->proxyModel = proxy;

    // setModel() gives the view a new selection model, so the connection is made again here; the
    // old one had to be cut before that call, while selectionModel() still returned the old
    // object.
    if (d->appModel && selectionModel()) {
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ZApplicationView::slotSelectionChanged);
    }
}

bool ZApplicationView::currentIsGroup() const
{
    if (!d->appModel || !d->proxyModel || !selectionModel()) {
        return false;
    }
    const QModelIndex current = selectionModel()->currentIndex();
    return d->appModel->isGroupAt(d->proxyModel->mapToSource(current));
}

void ZApplicationView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);

    if (!d->appModel || !d->proxyModel) {
        return;
    }
    const QModelIndex source = d->proxyModel->mapToSource(current);
    if (d->appModel->isGroupAt(source)) {
        // The view knows only proxy indexes, so this takes the unmapped one.
        expand(current);
        return;
    }
    const QString exec = d->appModel->execAt(source);
    if (!exec.isEmpty()) {
        Q_EMIT highlighted(d->appModel->entryPathAt(source), exec);
    }
}

void ZApplicationView::slotSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    if (!d->appModel || !d->proxyModel) {
        return;
    }
    const QModelIndexList indexes = d->proxyModel->mapSelectionToSource(selected).indexes();
    // Counts only what this change added, one index per column: a row with two columns would give
    // two and emit nothing.
    if (indexes.count() == 1) {
        const QModelIndex source = indexes.first();
        // The parameter hides the signal of the same name, hence the explicit this.
        Q_EMIT this->selected(d->appModel->entryPathAt(source), d->appModel->execAt(source));
    }
}
