/*
 * Defines CheckGadget in full, as code that reads its size needs.
 */
#pragma once

class CheckGadget {
public:
    int size = 0;
};
