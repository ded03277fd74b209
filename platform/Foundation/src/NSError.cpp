/*
 * Models an error as a domain, a numeric code and a dictionary of details. The factories fill that
 * dictionary with text under well-known keys, and the localized accessors look the text up again
 * through textFor. Only the main description has a generated fallback, and description() builds on
 * it.
 */
#include "Foundation/NSError.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"

// Copying userInfo shields the error from later changes to a mutable dictionary passed in. Null
// becomes an empty dictionary, so the other methods dereference userInfo_ without checking.
NSError::NSError(std::string domain, long code, std::shared_ptr<NSDictionary> userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(userInfo ? userInfo->copy() : NSDictionary::dictionary()) {}

std::shared_ptr<NSError> NSError::errorWithDomain(const std::string& domain, long code,
                                                  std::shared_ptr<NSDictionary> userInfo) {
    return std::make_shared<NSError>(domain, code, std::move(userInfo));
}

std::shared_ptr<NSError> NSError::errorWithDescription(const std::string& domain, long code,
                                                       const std::string& description) {
    return errorWithDomain(domain, code,
                           NSDictionary::dictionaryWithPairs({{NSStr(NSLocalizedDescriptionKey), NSStr(description)}}));
}

// The writing flag selects only the wording; the code is taken as given. The detail text appears
// in description() through the UserInfo part, not in localizedDescription().
std::shared_ptr<NSError> NSDataFormatError(long code, bool writing, const std::string& detail) {
    const char* description = writing ? "The data couldn\u2019t be written because it isn\u2019t in the correct format."
                                      : "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
    return NSError::errorWithDomain(
        NSCocoaErrorDomain, code,
        NSDictionary::dictionaryWithPairs(
            {{NSStr(NSLocalizedDescriptionKey), NSStr(description)}, {NSStr("NSDebugDescription"), NSStr(detail)}}));
}

namespace {
std::shared_ptr<NSString> textFor(const NSDictionary& info, const std::string& key) {
    return as<NSString>(info.objectForKey(std::string_view(key)));
}
}  // namespace

std::shared_ptr<NSString> NSError::localizedDescription() const {
    if (auto text = textFor(*userInfo_, NSLocalizedDescriptionKey)) return text;
    // Domain D with code 4 ends in "(D error 4.)".
    return NSStr("The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)");
}

// Gives null when no reason was supplied; unlike localizedDescription, nothing is generated.
std::shared_ptr<NSString> NSError::localizedFailureReason() const {
    return textFor(*userInfo_, NSLocalizedFailureReasonErrorKey);
}

std::shared_ptr<NSString> NSError::localizedRecoverySuggestion() const {
    return textFor(*userInfo_, NSLocalizedRecoverySuggestionErrorKey);
}

std::shared_ptr<NSString> NSError::description() const {
    std::string out =
        "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription()->text() + "\"";
    // An empty dictionary is left out of the text altogether.
    if (userInfo_->count()) out += " UserInfo=" + userInfo_->descriptionText();
    return NSStr(out);
}

bool NSError::equals(const NSObject& other) const {
    auto* e = dynamic_cast<const NSError*>(&other);
    return e && e->code_ == code_ && e->domain_ == domain_ && e->userInfo_->isEqual(userInfo_.get());
}

// Equality also compares userInfo, which the hash leaves out. Equal errors still hash alike, since
// they share domain and code; errors differing only in userInfo collide.
std::size_t NSError::hash() const { return std::hash<std::string>()(domain_) ^ static_cast<std::size_t>(code_); }
