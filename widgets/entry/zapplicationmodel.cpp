/*
 * Turns the registry's groups into a tree of nodes and serves it as a one-column item model. The
 * constructor fills the root, then walks down through canFetchMore() and fetchMore(), with
 * fillNode() reading one group at a time. Each index carries its node's address, and an invalid
 * index stands for the root, so nodes must stay allocated as long as the model lives. The fetched
 * flag keeps a group from being read, and its children added, twice.
 */
#include "zapplicationmodel_p.h"
#include "veskwidgetsdebug.h"

#include <zlocalizedstring.h>
#include <zservice.h>
#include <zservicegroup.h>

#include <QIcon>

#include <algorithm>

// One group or application. A node owns its children, so deleting it deletes the whole subtree;
// copying is disabled because two copies would delete the same children.
class ZApplicationModelNode
{
public:
    ZApplicationModelNode() = default;
    ~ZApplicationModelNode()
    {
        qDeleteAll(children);
    }
    Q_DISABLE_COPY(ZApplicationModelNode)

    int row() const
    {
        // Searches the parent's list, so the cost grows with the number of siblings. The root,
        // having no parent, gives 0.
        return parent ? parent->children.indexOf(const_cast<ZApplicationModelNode *>(this)) : 0;
    }

    QString icon;
    QString text;
    QString genericName;
    QString entryPath;
    QString exec;
    bool isGroup = false;
    // Not owned; null just for the root.
    ZApplicationModelNode *parent = nullptr;
    // Set once a group has been read, even if that produced no children.
    bool fetched = false;
    QList<ZApplicationModelNode *> children;
};

class ZApplicationModelPrivate
{
public:
    explicit ZApplicationModelPrivate(ZApplicationModel *model)
        : q(model)
    {
    }

    void fillNode(const QString &entryPath, ZApplicationModelNode *node);
    void fetchAll(const QModelIndex &parent);

    ZApplicationModelNode *nodeAt(const QModelIndex &index) const
    {
        // The root has no index of its own, so callers that must not treat an invalid index as the
        // root check for it first.
        return index.isValid() ? static_cast<ZApplicationModelNode *>(index.internalPointer()) : const_cast<ZApplicationModelNode *>(&root);
    }

    ZApplicationModel *const q;
    ZApplicationModelNode root;
};

void ZApplicationModelPrivate::fillNode(const QString &entryPath, ZApplicationModelNode *node)
{
    // A group that can't be found leaves the node without children, and fetchMore() still marks it
    // as fetched.
    const ZServiceGroup::Ptr group = ZServiceGroup::group(entryPath);
    if (!group || !group->isValid()) {
        return;
    }

    const ZRegicacheEntry::List entries = group->entries(false);
    for (const ZRegicacheEntry::Ptr &entry : entries) {
        if (const ZService::Ptr service = ZService::fromEntry(entry)) {
            if (service->noDisplay()) {
                continue;
            }
            auto *child = new ZApplicationModelNode;
            child->icon = service->icon();
            child->text = service->name();
            // Left empty when it equals the name, so that data() offers no tool tip repeating the
            // visible text.
            if (service->genericName() != child->text) {
                child->genericName = service->genericName();
            }
            child->exec = service->exec();
            child->entryPath = service->entryPath();
            child->parent = node;
            node->children.append(child);
        } else if (const ZServiceGroup::Ptr subGroup = ZServiceGroup::fromEntry(entry)) {
            if (subGroup->noDisplay() || subGroup->childCount() == 0) {
                continue;
            }
            auto *child = new ZApplicationModelNode;
            child->icon = subGroup->icon();
            child->text = subGroup->caption();
            child->entryPath = subGroup->entryPath();
            child->isGroup = true;
            child->parent = node;
            node->children.append(child);
        } else {
            qCWarning(veskWidgetsLog) << "ZServiceGroup: Unexpected object in list!";
        }
    }

    // Groups "office" and "Games" with applications "Zip" and "archiver" end up as Games, office,
    // archiver, Zip. Being stable, the sort leaves equal texts in the order they were appended.
    std::stable_sort(node->children.begin(), node->children.end(), [](const ZApplicationModelNode *a, const ZApplicationModelNode *b) {
        if (a->isGroup != b->isGroup) {
            return a->isGroup;
        }
        return a->text.compare(b->text, Qt::CaseInsensitive) < 0;
    });
}

void ZApplicationModelPrivate::fetchAll(const QModelIndex &parent)
{
    // Counting once is enough: fetching a row adds children below that row and never siblings to
    // it.
    const int rows = q->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = q->index(row, 0, parent);
        if (q->canFetchMore(index)) {
            q->fetchMore(index);
            fetchAll(index);
        }
    }
}

ZApplicationModel::ZApplicationModel(QObject *parent)
    : QAbstractItemModel(parent)
    , d(new ZApplicationModelPrivate(this))
{
    // The root is filled directly because fetchMore() ignores an invalid index. This must come
    // before fetchAll(), which starts from the root's children.
    d->fillNode(QString(), &d->root);
    d->root.fetched = true;
    d->fetchAll(QModelIndex());
}

ZApplicationModel::~ZApplicationModel() = default;

QModelIndex ZApplicationModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0) {
        return QModelIndex();
    }
    ZApplicationModelNode *node = d->nodeAt(parent);
    if (row >= node->children.count()) {
        return QModelIndex();
    }
    return createIndex(row, 0, node->children.at(row));
}

QModelIndex ZApplicationModel::parent(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return QModelIndex();
    }
    ZApplicationModelNode *parentNode = d->nodeAt(index)->parent;
    // Top-level nodes report an invalid parent, since the root is never exposed as an index.
    if (!parentNode || parentNode == &d->root) {
        return QModelIndex();
    }
    return createIndex(parentNode->row(), 0, parentNode);
}

int ZApplicationModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return d->nodeAt(parent)->children.count();
}

int ZApplicationModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool ZApplicationModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        return true;
    }
    // True for a group even when all its entries were left out and rowCount() is 0. A filter that
    // accepts rows without children therefore doesn't mistake an empty group for an application.
    return d->nodeAt(parent)->isGroup;
}

QVariant ZApplicationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return QVariant();
    }
    const ZApplicationModelNode *node = d->nodeAt(index);
    switch (role) {
    case Qt::DisplayRole:
        return node->text;
    case Qt::DecorationRole:
        if (!node->icon.isEmpty()) {
            return QIcon::fromTheme(node->icon);
        }
        // A node without an icon name falls through to the empty QVariant, as does one without a
        // generic name below.
        break;
    case Qt::ToolTipRole:
        if (!node->genericName.isEmpty()) {
            return node->genericName;
        }
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant ZApplicationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return i18n("Known Applications");
    }
    return QVariant();
}

void ZApplicationModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid()) {
        return;
    }
    ZApplicationModelNode *node = d->nodeAt(parent);
    if (!node->isGroup || node->fetched) {
        return;
    }
    // Indexes handed out earlier keep pointing at valid nodes, because fillNode() adds and sorts
    // children of this node alone, and it had none before.
    Q_EMIT layoutAboutToBeChanged();
    d->fillNode(node->entryPath, node);
    // Set before layoutChanged() so that a slot reacting to the signal already sees canFetchMore()
    // return false for this group.
    node->fetched = true;
    Q_EMIT layoutChanged();
}

bool ZApplicationModel::canFetchMore(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        return false;
    }
    const ZApplicationModelNode *node = d->nodeAt(parent);
    return node->isGroup && !node->fetched;
}

QString ZApplicationModel::entryPathAt(const QModelIndex &index) const
{
    // Without the check, nodeAt() would answer for the root.
    return index.isValid() ? d->nodeAt(index)->entryPath : QString();
}

QString ZApplicationModel::execAt(const QModelIndex &index) const
{
    return index.isValid() ? d->nodeAt(index)->exec : QString();
}

bool ZApplicationModel::isGroupAt(const QModelIndex &index) const
{
    return index.isValid() && d->nodeAt(index)->isGroup;
}
