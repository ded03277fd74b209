/*
 * Defines a null pointer, for which a forward declaration of CheckGadget is enough.
 */
#include "Kit/CheckForward.h"

CheckGadget* forwarded = nullptr;
