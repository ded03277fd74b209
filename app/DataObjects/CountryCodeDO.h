// One country of the country list, as the screens read it (not stored).
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

// Carries three texts about one country as shared pointers, without checking them or deriving one
// from another. A getter gives null until its setter has been called.
class NSString;

class CountryCodeDO : public NSObject {
public:
    std::shared_ptr<NSString> countryCode() const { return countryCode_; }
    // The pointer is moved in, not the text copied, so the caller and this object share one
    // NSString; passing null clears the field.
    void setCountryCode(std::shared_ptr<NSString> value) { countryCode_ = std::move(value); }
    std::shared_ptr<NSString> countryName() const { return countryName_; }
    void setCountryName(std::shared_ptr<NSString> value) { countryName_ = std::move(value); }
    std::shared_ptr<NSString> phonePrefix() const { return phonePrefix_; }
    void setPhonePrefix(std::shared_ptr<NSString> value) { phonePrefix_ = std::move(value); }

    std::string className() const override { return "CountryCodeDO"; }

private:
    std::shared_ptr<NSString> countryCode_, countryName_, phonePrefix_;
};
