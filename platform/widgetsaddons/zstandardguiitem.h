#ifndef ZSTANDARDGUIITEM_H
#define ZSTANDARDGUIITEM_H

#include "brix5widgetsaddons_export.h"
#include "zguiitem.h"

/** The looks of the buttons that every dialog shares. */
namespace ZStandardGuiItem
{
BRIX5WIDGETSADDONS_EXPORT ZGuiItem ok();
BRIX5WIDGETSADDONS_EXPORT ZGuiItem cancel();
BRIX5WIDGETSADDONS_EXPORT ZGuiItem yes();
BRIX5WIDGETSADDONS_EXPORT ZGuiItem no();
/** "Continue". */
BRIX5WIDGETSADDONS_EXPORT ZGuiItem cont();
BRIX5WIDGETSADDONS_EXPORT ZGuiItem overwrite();
BRIX5WIDGETSADDONS_EXPORT ZGuiItem close();
}

#endif
