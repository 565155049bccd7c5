#ifndef ZGUIITEM_H
#define ZGUIITEM_H

#include "brix5widgetsaddons_export.h"

#include <QIcon>
#include <QSharedDataPointer>
#include <QString>

class QPushButton;
class ZGuiItemPrivate;

/**
 * The look of one button: its text (with an accelerator marked by "&"),
 * icon, tool tip and what's-this help. A cheap value; message boxes and
 * dialogs take their buttons as items and apply them with assign().
 */
class BRIX5WIDGETSADDONS_EXPORT ZGuiItem
{
public:
    ZGuiItem();
    explicit ZGuiItem(const QString &text,
                      const QString &iconName = QString(),
                      const QString &toolTip = QString(),
                      const QString &whatsThis = QString());
    ZGuiItem(const QString &text, const QIcon &icon, const QString &toolTip = QString(), const QString &whatsThis = QString());
    ZGuiItem(const ZGuiItem &other);
    ZGuiItem &operator=(const ZGuiItem &other);
    ~ZGuiItem();

    QString text() const;
    /** The text without its accelerator marks ("&&" stays one "&"). */
    QString plainText() const;
    /** The icon given as object, else the theme icon of iconName(), else a null icon. */
    QIcon icon() const;
    QString iconName() const;
    bool hasIcon() const;
    QString toolTip() const;
    QString whatsThis() const;
    bool isEnabled() const;

    void setText(const QString &text);
    /** Also clears the icon name: the object wins from now on. */
    void setIcon(const QIcon &icon);
    /** Also clears an icon object given before. */
    void setIconName(const QString &iconName);
    void setToolTip(const QString &toolTip);
    void setWhatsThis(const QString &whatsThis);
    void setEnabled(bool enabled);

    /** Gives @p button the text, icon, tool tip and what's-this of @p item; null does nothing. */
    static void assign(QPushButton *button, const ZGuiItem &item);

private:
    QSharedDataPointer<ZGuiItemPrivate> d;
};

#endif
