#ifndef ZHISTORYCOMBOBOX_H
#define ZHISTORYCOMBOBOX_H

#include "brix5completion_export.h"
#include "zcombobox.h"

#include <QStringList>

class ZPixmapProvider;
class ZHistoryComboBoxPrivate;

/**
 * An editable combo box that remembers what was entered: each Return puts
 * the text at the top of the list (a text already there moves up, none is
 * listed twice), the list is capped at maxCount(), and the completion
 * object knows every entry, the most often used first.
 */
class BRIX5COMPLETION_EXPORT ZHistoryComboBox : public ZComboBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList historyItems READ historyItems WRITE setHistoryItems)

public:
    explicit ZHistoryComboBox(QWidget *parent = nullptr);
    /** Read-only when not @p rw (the history is still kept). */
    explicit ZHistoryComboBox(bool rw, QWidget *parent = nullptr);
    ~ZHistoryComboBox() override;

    /** Replaces the list (first = newest); with @p setCompletionList the completion items too. */
    void setHistoryItems(const QStringList &items, bool setCompletionList);
    void setHistoryItems(const QStringList &items);
    QStringList historyItems() const;

    /** Not owned; null: no icons. Refreshes the icons of the entries. */
    void setPixmapProvider(ZPixmapProvider *provider);
    ZPixmapProvider *pixmapProvider() const;

public Q_SLOTS:
    /** Puts @p item at the top; an empty text is not added. */
    void addToHistory(const QString &item);
    /** True when @p item was there. */
    bool removeFromHistory(const QString &item);
    void clearHistory();

private:
    friend class ZHistoryComboBoxPrivate;
    std::unique_ptr<ZHistoryComboBoxPrivate> const d;
};

#endif
