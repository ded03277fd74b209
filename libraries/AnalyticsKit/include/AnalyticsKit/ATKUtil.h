// Descriptions of errors and exceptions for log lines and error values.
#pragma once

#include <memory>

#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

class ATKUtil {
public:
    ATKUtil() = delete;

    // The exception's name and trace (ATKExceptionParser), at most 150 characters; nil for none.
    static std::shared_ptr<NSString> descriptionFromException(const std::shared_ptr<NSException>& exception);
    // "<domain> <code>: <localized description>"; nil for none.
    static std::shared_ptr<NSString> descriptionFromError(const std::shared_ptr<NSError>& error);
};
