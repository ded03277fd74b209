// The hand-written class of Booking in the tests: the generated accessors of
// _BookingMO (from data/Travel.wmmodel), and counters of the hooks.
#pragma once

#include "_BookingMO.h"

class BookingMO : public _BookingMO {
public:
    void awakeFromInsert() override { ++inserts; }
    void awakeFromFetch() override { ++fetches; }
    void willSave() override { ++willSaves; }
    void didSave() override { ++didSaves; }

    int inserts = 0, fetches = 0, willSaves = 0, didSaves = 0;
};
