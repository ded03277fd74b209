// A telephone row of the contact screen: the market's icon suffix ("N" gives
// "icon_N.png") and the number as the traveller reads it.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class ORBContactCellDO : public NSObject {
public:
    std::string className() const override { return "ORBContactCellDO"; }

    std::shared_ptr<NSString> countryImageSuffix() const { return countryImageSuffix_; }
    void setCountryImageSuffix(const std::shared_ptr<NSString>& suffix) {
        countryImageSuffix_ = suffix ? suffix->copy() : nullptr;
    }
    std::shared_ptr<NSString> phoneNumber() const { return phoneNumber_; }
    void setPhoneNumber(const std::shared_ptr<NSString>& number) { phoneNumber_ = number ? number->copy() : nullptr; }

private:
    std::shared_ptr<NSString> countryImageSuffix_;
    std::shared_ptr<NSString> phoneNumber_;
};
