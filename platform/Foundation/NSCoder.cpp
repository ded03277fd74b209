#include "Foundation/NSCoder.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"

void NSCoder::failWithError(const std::shared_ptr<NSError>& error) {
    if (!error_ && error) error_ = error;
}

void NSCoder::failWrongClass(std::string_view key, const NSObject& found) {
    failWithError(NSError::errorWithDomain(
        NSCocoaErrorDomain, NSCoderReadCorruptError,
        NSDictionary::dictionaryWithPairs(
            {{NSStr(NSLocalizedDescriptionKey), NSStr("The data couldn\u2019t be read because it isn\u2019t in the correct format.")},
             {NSStr("NSDebugDescription"),
              NSStr("value for key '" + std::string(key) + "' was of unexpected class '" + found.className() + "'")}})));
}
