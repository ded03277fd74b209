// Declares its own CheckGadget and creates one, so it needs no header.
struct CheckGadget {};

CheckGadget own;
