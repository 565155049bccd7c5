/*
 * Holds the one definition of the switch that the header declares extern.
 */
#include "resolvelocalurls.h"

bool vesk_resolve_local_urls = true;
