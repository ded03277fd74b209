#include "Kit/CheckPanel.h"

// Builds only where an earlier source of its batch included Kit/CheckGadget.h.
int sizeOf(const CheckGadget& gadget) { return gadget.size; }
