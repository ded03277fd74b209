// What a traveller cell of the check-in list tells its screen.
#pragma once

#include <memory>

class TravellerBeforeCheckin;

class ORBCheckinTravelerCellDelegate {
public:
    virtual ~ORBCheckinTravelerCellDelegate() = default;
    // The check box of the row's cell now shows `checked`.
    virtual void checkedStateChanged(bool checked, const std::shared_ptr<TravellerBeforeCheckin>& traveller) = 0;
};
