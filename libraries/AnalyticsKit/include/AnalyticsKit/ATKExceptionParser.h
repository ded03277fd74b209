// Short descriptions of exceptions for exception hits.
#pragma once

#include <cstddef>
#include <memory>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

class ATKExceptionParser {
public:
    ATKExceptionParser() = delete;

    // The exception's name, then, from the third call-stack symbol on, "\nTrace:"
    // and one "\n<symbol>" per frame that names one; cut to maxLength characters
    // (UTF-16 units) when maxLength is not 0. nil for no exception.
    static std::shared_ptr<NSString> exceptionDescription(const std::shared_ptr<NSException>& exception,
                                                          std::size_t maxLength);
    // The function of one symbol line "<index> <image> 0x<address> <function> + <offset>":
    // nil with fewer than four segments and for frames of NSException itself
    // (its functions and the templates that make one);
    // the fourth segment alone when the fifth is "+" or missing, else the fourth
    // and fifth joined by a blank.
    static std::shared_ptr<NSString> symbolFromStackFrame(const std::shared_ptr<NSString>& frame);
};
