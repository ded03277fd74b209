/*
 * Makes NSError objects that share the domain kATKErrorDomain and differ in their user info. The
 * plain overload attaches none; the others start from a dictionary holding the description and may
 * add a file path or an underlying error.
 */
#include "AnalyticsKit/ATKError.h"

#include "AnalyticsKit/ATKFields.h"
#include "Foundation/NSDictionary.h"

namespace {

// Returns a fresh mutable dictionary on each call, so the overloads can add their own keys without
// affecting another error.
std::shared_ptr<NSMutableDictionary> describing(const std::string& description) {
    auto info = NSMutableDictionary::dictionary();
    info->setObjectForKey(NSStr(description), std::string(NSLocalizedDescriptionKey));
    return info;
}

}  // namespace

std::shared_ptr<NSError> ATKError::errorWithCode(long code) { return NSError::errorWithDomain(kATKErrorDomain, code); }

std::shared_ptr<NSError> ATKError::errorWithCode(long code, const std::string& description) {
    return NSError::errorWithDomain(kATKErrorDomain, code, describing(description));
}

std::shared_ptr<NSError> ATKError::errorWithCode(long code, const std::string& failedFilePath,
                                                 const std::string& description) {
    auto info = describing(description);
    info->setObjectForKey(NSStr(failedFilePath), std::string(NSFilePathErrorKey));
    return NSError::errorWithDomain(kATKErrorDomain, code, info);
}

std::shared_ptr<NSError> ATKError::errorWithCode(long code, const std::shared_ptr<NSError>& underlyingError,
                                                 const std::string& description) {
    auto info = describing(description);
    // A null cause leaves the key out, so its presence means there is a real underlying error.
    if (underlyingError) info->setObjectForKey(underlyingError, std::string(NSUnderlyingErrorKey));
    return NSError::errorWithDomain(kATKErrorDomain, code, info);
}
