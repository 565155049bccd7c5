/*
 * Builds the shared button looks from a translated label, whose & marks the shortcut letter, an
 * icon name and, except for ok() and cancel(), a longer text. Nothing is kept between calls, so
 * each call translates anew.
 */
#include "zstandardguiitem.h"

#include "zlocalizedstring.h"

ZGuiItem ZStandardGuiItem::ok()
{
    return ZGuiItem(i18n("&OK"), QStringLiteral("dialog-ok"));
}

ZGuiItem ZStandardGuiItem::cancel()
{
    return ZGuiItem(i18n("&Cancel"), QStringLiteral("dialog-cancel"));
}

ZGuiItem ZStandardGuiItem::yes()
{
    return ZGuiItem(i18nc("@action:button", "&Yes"), QStringLiteral("dialog-ok"), i18n("Yes"));
}

ZGuiItem ZStandardGuiItem::no()
{
    return ZGuiItem(i18nc("@action:button", "&No"), QStringLiteral("dialog-cancel"), i18n("No"));
}

ZGuiItem ZStandardGuiItem::cont()
{
    // The shortcut is on the o, which leaves C free for Cancel beside it.
    return ZGuiItem(i18n("C&ontinue"), QStringLiteral("arrow-right"), i18n("Continue operation"));
}

ZGuiItem ZStandardGuiItem::overwrite()
{
    return ZGuiItem(i18n("&Overwrite"), QStringLiteral("document-save-as"), i18n("Overwrite the existing item"));
}

ZGuiItem ZStandardGuiItem::close()
{
    return ZGuiItem(i18n("&Close"), QStringLiteral("window-close"), i18n("Close the current window or document"));
}
