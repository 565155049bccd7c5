/*
 * Defines the destructor out of line, which ties the vtable to this library.
 */
#include "thumbcreatorv2.h"

ThumbCreatorV2::~ThumbCreatorV2() = default;
