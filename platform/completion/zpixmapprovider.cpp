/*
 * Supplies an out-of-line destructor and a hook that does nothing.
 */
#include "zpixmapprovider.h"

ZPixmapProvider::~ZPixmapProvider() = default;

void ZPixmapProvider::virtual_hook(int, void *)
{
}
