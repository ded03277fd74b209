/*
 * A pointer member needs only the forward declaration, so CheckGadget stays incomplete here.
 */
#pragma once

class CheckGadget;

struct CheckForward {
    CheckGadget* gadget = nullptr;
};
