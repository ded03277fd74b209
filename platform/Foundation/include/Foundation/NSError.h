// An error value: a domain, a code and a user-info dictionary.
#pragma once

#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSDictionary;

inline constexpr NSStringConstant NSPOSIXErrorDomain{"NSPOSIXErrorDomain"};
inline constexpr NSStringConstant NSMachErrorDomain{"NSMachErrorDomain"};
inline constexpr NSStringConstant NSCocoaErrorDomain{"NSCocoaErrorDomain"};
inline constexpr NSStringConstant NSURLErrorDomain{"NSURLErrorDomain"};

inline constexpr NSStringConstant NSLocalizedDescriptionKey{"NSLocalizedDescription"};
inline constexpr NSStringConstant NSLocalizedFailureReasonErrorKey{"NSLocalizedFailureReason"};
inline constexpr NSStringConstant NSLocalizedRecoverySuggestionErrorKey{"NSLocalizedRecoverySuggestion"};
inline constexpr NSStringConstant NSUnderlyingErrorKey{"NSUnderlyingError"};
inline constexpr NSStringConstant NSURLErrorFailingURLErrorKey{"NSErrorFailingURLKey"};
inline constexpr NSStringConstant NSURLErrorFailingURLStringErrorKey{"NSErrorFailingURLStringKey"};
inline constexpr NSStringConstant NSFilePathErrorKey{"NSFilePath"};

class NSError : public NSObject {
public:
    NSError(std::string domain, long code, std::shared_ptr<NSDictionary> userInfo);

    static std::shared_ptr<NSError> errorWithDomain(const std::string& domain, long code,
                                                    std::shared_ptr<NSDictionary> userInfo = nullptr);
    // An error whose user info holds only a localized description.
    static std::shared_ptr<NSError> errorWithDescription(const std::string& domain, long code,
                                                         const std::string& description);

    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    // Never nil: an empty dictionary when none was given.
    std::shared_ptr<NSDictionary> userInfo() const { return userInfo_; }
    // The user info's description, or "The operation couldn’t be completed. (<domain> error <code>.)".
    std::shared_ptr<NSString> localizedDescription() const;
    std::shared_ptr<NSString> localizedFailureReason() const;
    std::shared_ptr<NSString> localizedRecoverySuggestion() const;

    std::string className() const override { return "NSError"; }
    // "Error Domain=<domain> Code=<code> \"<description>\" UserInfo={...}"
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

private:
    bool equals(const NSObject& other) const override;
    std::string domain_;
    long code_;
    std::shared_ptr<NSDictionary> userInfo_;
};

// An NSCocoaErrorDomain error for data that is not in the format expected
// (property lists, strings tables, archives): the platform's description for
// reading or writing, and detail under "NSDebugDescription".
std::shared_ptr<NSError> NSDataFormatError(long code, bool writing, const std::string& detail);

// Stores error in *out when out is given, as error out-parameters do.
inline void NSSetError(std::shared_ptr<NSError>* out, std::shared_ptr<NSError> error) {
    if (out) *out = std::move(error);
}
