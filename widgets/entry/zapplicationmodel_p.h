#ifndef ZAPPLICATIONMODEL_P_H
#define ZAPPLICATIONMODEL_P_H

#include "veskwidgets_export.h"

#include <QAbstractItemModel>

#include <memory>

class ZApplicationModelPrivate;

/**
 * The installed applications as a tree of the registry's application
 * groups, for the open-with dialog.
 *
 * The whole tree is read in the constructor, every group included, so a
 * filter finds applications in groups nobody has expanded. Within a group,
 * subgroups come first, then applications, each by text ignoring case;
 * equal texts keep the registry's order. Hidden applications and groups,
 * and groups without entries, are left out. Later registry changes are not
 * followed.
 */
class VESKWIDGETS_TESTS_EXPORT ZApplicationModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit ZApplicationModel(QObject *parent = nullptr);
    ~ZApplicationModel() override;

    QModelIndex index(int row, int column = 0, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    /** Display: the name or caption; decoration: the theme icon; tool tip: the generic name when it differs from the name. */
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool canFetchMore(const QModelIndex &parent) const override;

    /** The application's desktop file path, or the group's path in the registry; empty for an invalid index. */
    QString entryPathAt(const QModelIndex &index) const;
    /** The application's Exec line; empty for a group or an invalid index. */
    QString execAt(const QModelIndex &index) const;
    bool isGroupAt(const QModelIndex &index) const;

private:
    friend class ZApplicationModelPrivate;
    std::unique_ptr<ZApplicationModelPrivate> const d;
};

#endif
