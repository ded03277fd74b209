/*
 * Keeps the first error reported and ignores later ones, so a follow-on failure cannot hide its
 * cause, and doubles a leading '$' in keys, so "$top" becomes "$$top".
 */
#include "Foundation/NSCoder.h"

#include "Foundation/NSError.h"

void NSCoder::failWithError(const std::shared_ptr<NSError>& error) {
    if (!error_ && error) error_ = error;
}

void NSCoder::failWrongClass(std::string_view key, const NSObject& found) {
    failWithError(NSDataFormatError(NSCoderReadCorruptError, false,
                                    "value for key '" + std::string(key) + "' was of unexpected class '" + found.className() + "'"));
}

std::string NSCoder::archiveKey(std::string_view key) {
    std::string out;
    if (!key.empty() && key[0] == '$') out += '$';
    out += key;
    return out;
}
