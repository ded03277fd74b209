// Errors of the app's own domain, built from a result code and messages.
#pragma once

#include <cstdint>
#include <memory>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSError;
class NSURL;

inline constexpr NSStringConstant ORBErrorDomain{"ORBErrorDomain"};
// The user-info key of the list of messages an error was built from.
inline constexpr NSStringConstant ORBErrorDictionaryMessageKey{"ORBErrorDictionaryMessageKey"};

class ORBErrorHelper : public NSObject {
public:
    // An error with `code`. A non-empty `messages` list (of texts) is kept under
    // ORBErrorDictionaryMessageKey, and the localised description is every
    // message followed by a line break, the last one too; without messages the
    // error has neither. `cause` goes under the underlying-error key.
    static std::shared_ptr<NSError> errorWithDescriptionForErrorCode(int32_t code,
                                                                     const std::shared_ptr<NSArray>& messages,
                                                                     const std::shared_ptr<NSError>& cause);
    // An error with `code`, the message as its localised description and the
    // URL under the failing-URL keys, each when given.
    static std::shared_ptr<NSError> ORBErrorWithCode(int32_t code, const std::shared_ptr<NSString>& message,
                                                     const std::shared_ptr<NSURL>& url);

    std::string className() const override { return "ORBErrorHelper"; }
};
