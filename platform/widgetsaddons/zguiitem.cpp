/*
 * Stores a button's text, icon, help texts and enabled state in an implicitly shared object, so
 * copies are cheap and a setter detaches before it writes. The icon comes either from an object or
 * from a theme name, and the setters keep only one of the two active. assign() reads the item
 * through its getters and copies the result onto a real button.
 */
#include "zguiitem.h"

#include <QPushButton>
#include <QSharedData>

class ZGuiItemPrivate : public QSharedData
{
public:
    QString text;
    QString iconName;
    QIcon icon;
    // Tells which icon source counts. It is set even for a null QIcon object, so such an item has
    // no icon and does not fall back to a name.
    bool hasIconObject = false;
    QString toolTip;
    QString whatsThis;
    bool enabled = true;
};

ZGuiItem::ZGuiItem()
    : d(new ZGuiItemPrivate)
{
}

ZGuiItem::ZGuiItem(const QString &text, const QString &iconName, const QString &toolTip, const QString &whatsThis)
    : d(new ZGuiItemPrivate)
{
    d->text = text;
    d->iconName = iconName;
    d->toolTip = toolTip;
    d->whatsThis = whatsThis;
}

ZGuiItem::ZGuiItem(const QString &text, const QIcon &icon, const QString &toolTip, const QString &whatsThis)
    : d(new ZGuiItemPrivate)
{
    d->text = text;
    d->icon = icon;
    d->hasIconObject = true;
    d->toolTip = toolTip;
    d->whatsThis = whatsThis;
}

ZGuiItem::ZGuiItem(const ZGuiItem &other) = default;
ZGuiItem &ZGuiItem::operator=(const ZGuiItem &other) = default;
ZGuiItem::~ZGuiItem() = default;

QString ZGuiItem::text() const
{
    return d->text;
}

// Drops each "&" and copies the character after it unexamined, so "&Save && E&xit" becomes "Save &
// Exit". A lone "&" at the end is dropped.
QString ZGuiItem::plainText() const
{
    QString plain;
    plain.reserve(d->text.size());
    for (int i = 0; i < d->text.size(); ++i) {
        if (d->text.at(i) == QLatin1Char('&')) {
            ++i;
            if (i == d->text.size()) {
                break;
            }
        }
        plain += d->text.at(i);
    }
    return plain;
}

QIcon ZGuiItem::icon() const
{
    if (d->hasIconObject) {
        return d->icon;
    }
    if (d->iconName.isEmpty()) {
        return QIcon();
    }
    return QIcon::fromTheme(d->iconName);
}

QString ZGuiItem::iconName() const
{
    return d->iconName;
}

// For a name this tests only that one is set; icon() can still be null if the theme lacks it.
bool ZGuiItem::hasIcon() const
{
    return d->hasIconObject ? !d->icon.isNull() : !d->iconName.isEmpty();
}

QString ZGuiItem::toolTip() const
{
    return d->toolTip;
}

QString ZGuiItem::whatsThis() const
{
    return d->whatsThis;
}

bool ZGuiItem::isEnabled() const
{
    return d->enabled;
}

void ZGuiItem::setText(const QString &text)
{
    d->text = text;
}

void ZGuiItem::setIcon(const QIcon &icon)
{
    d->icon = icon;
    d->hasIconObject = true;
    d->iconName.clear();
}

void ZGuiItem::setIconName(const QString &iconName)
{
    d->iconName = iconName;
    d->icon = QIcon();
    d->hasIconObject = false;
}

void ZGuiItem::setToolTip(const QString &toolTip)
{
    d->toolTip = toolTip;
}

void ZGuiItem::setWhatsThis(const QString &whatsThis)
{
    d->whatsThis = whatsThis;
}

void ZGuiItem::setEnabled(bool enabled)
{
    d->enabled = enabled;
}

// Overwrites the enabled state too, and an item without an icon or tool tip clears the button's
// own.
void ZGuiItem::assign(QPushButton *button, const ZGuiItem &item)
{
    if (!button) {
        return;
    }
    button->setText(item.text());
    button->setIcon(item.icon());
    button->setToolTip(item.toolTip());
    button->setWhatsThis(item.whatsThis());
    button->setEnabled(item.isEnabled());
}
