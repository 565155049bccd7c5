/*
 * Keeps a combo box list as a history, newest entry first and without duplicates. Return leads to
 * addToHistory(), which rebuilds the top of the list and then tells the completion object. Each
 * new row goes through insertRow(), so that it gets an icon whenever a provider is set.
 */
#include "zhistorycombobox.h"
#include "zpixmapprovider.h"

#include <QIcon>

class ZHistoryComboBoxPrivate
{
public:
    explicit ZHistoryComboBoxPrivate(ZHistoryComboBox *q)
        : q(q)
    {
    }
    void insertRow(int index, const QString &item)
    {
        if (provider) {
            q->insertItem(index, QIcon(provider->pixmapFor(item, q->iconSize().height())), item);
        } else {
            q->insertItem(index, item);
        }
    }

    ZHistoryComboBox *const q;
    ZPixmapProvider *provider = nullptr;
};

ZHistoryComboBox::ZHistoryComboBox(QWidget *parent)
    : ZHistoryComboBox(true, parent)
{
}

ZHistoryComboBox::ZHistoryComboBox(bool rw, QWidget *parent)
    : ZComboBox(rw, parent)
    , d(new ZHistoryComboBoxPrivate(this))
{
    // addToHistory() does the inserting; the combo box's own insertion on Return would add the
    // text a second time.
    setInsertPolicy(NoInsert);
    completionObject()->setOrder(ZCompletion::Weighted);
    connect(this, QOverload<const QString &>::of(&ZComboBox::returnPressed), this, &ZHistoryComboBox::addToHistory);
}

ZHistoryComboBox::~ZHistoryComboBox() = default;

void ZHistoryComboBox::setHistoryItems(const QStringList &items)
{
    setHistoryItems(items, false);
}

void ZHistoryComboBox::setHistoryItems(const QStringList &items, bool setCompletionList)
{
    // clear() also empties the edit field, so the text being edited is saved here and put back at
    // the end.
    const QString edited = isEditable() ? currentText() : QString();
    clear();
    QStringList kept;
    for (const QString &item : items) {
        if (!item.isEmpty() && !kept.contains(item) && kept.size() < maxCount()) {
            kept.append(item);
        }
    }
    for (int i = 0; i < kept.size(); ++i) {
        d->insertRow(i, kept.at(i));
    }
    if (setCompletionList) {
        completionObject()->setItems(kept);
    }
    if (isEditable()) {
        setEditText(edited);
    }
}

QStringList ZHistoryComboBox::historyItems() const
{
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i) {
        items.append(itemText(i));
    }
    return items;
}

void ZHistoryComboBox::setPixmapProvider(ZPixmapProvider *provider)
{
    // Kept as a bare pointer that insertRow() uses later, so the provider must outlive its use
    // here or be reset to null first.
    d->provider = provider;
    for (int i = 0; i < count(); ++i) {
        setItemIcon(i, provider ? QIcon(provider->pixmapFor(itemText(i), iconSize().height())) : QIcon());
    }
}

ZPixmapProvider *ZHistoryComboBox::pixmapProvider() const
{
    return d->provider;
}

void ZHistoryComboBox::addToHistory(const QString &item)
{
    if (item.isEmpty()) {
        return;
    }
    // Hides the steps in between from listeners; the earlier blocking state is restored
    // afterwards, not simply switched off.
    const bool wasBlocked = blockSignals(true);
    removeFromHistory(item);
    // Makes room at the oldest end: with a limit of 3, adding d to a, b, c gives d, a, b. The
    // count() > 0 test ends the loop when the limit is 0.
    while (count() >= maxCount() && count() > 0) {
        removeItem(count() - 1);
    }
    d->insertRow(0, item);
    setCurrentIndex(0);
    blockSignals(wasBlocked);
    completionObject()->addItem(item);
}

bool ZHistoryComboBox::removeFromHistory(const QString &item)
{
    bool removed = false;
    // Runs backwards so that a removal does not shift rows still to be checked.
    for (int i = count() - 1; i >= 0; --i) {
        if (itemText(i) == item) {
            removeItem(i);
            removed = true;
        }
    }
    return removed;
}

void ZHistoryComboBox::clearHistory()
{
    clear();
    completionObject()->clear();
}
