/*
 * Cuts a check-in sequence number after its first dash: "A-B-7" gives "B-7", while "012" comes
 * back as the same object.
 */
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"

#include "Foundation/NSString.h"

std::shared_ptr<NSString> CheckInInfoMO::formattedSequenceNumber() {
    auto number = checkInSequenceNumber();
    if (!number) return nullptr;
    const std::string& text = number->text();
    auto dash = text.find('-');
    return dash == std::string::npos ? number : NSStr(text.substr(dash + 1));
}
