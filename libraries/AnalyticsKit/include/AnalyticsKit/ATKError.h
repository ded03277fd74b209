// The analytics tracker's error factory: every error it makes is in the
// subsystem's own domain (kATKErrorDomain) with the given code. The
// description goes under NSLocalizedDescriptionKey, a failed file's path under
// NSFilePathErrorKey and an underlying error under NSUnderlyingErrorKey. The
// ...WithFormat forms make the description printf-style, as
// NSString::stringWithFormat does (%@ takes objects, nil prints "(null)").
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSError.h"
#include "Foundation/NSString.h"

class ATKError {
public:
    ATKError() = delete;

    static std::shared_ptr<NSError> errorWithCode(long code);
    static std::shared_ptr<NSError> errorWithCode(long code, const std::string& description);
    static std::shared_ptr<NSError> errorWithCode(long code, const std::string& failedFilePath,
                                                  const std::string& description);
    static std::shared_ptr<NSError> errorWithCode(long code, const std::shared_ptr<NSError>& underlyingError,
                                                  const std::string& description);

    template <class... Args>
    static std::shared_ptr<NSError> errorWithCodeWithFormat(long code, std::string_view format, const Args&... args) {
        return errorWithCode(code, NSString::stringWithFormat(format, args...)->text());
    }
    template <class... Args>
    static std::shared_ptr<NSError> errorWithCodeWithFailedFilePathWithFormat(long code,
                                                                              const std::string& failedFilePath,
                                                                              std::string_view format,
                                                                              const Args&... args) {
        return errorWithCode(code, failedFilePath, NSString::stringWithFormat(format, args...)->text());
    }
    template <class... Args>
    static std::shared_ptr<NSError> errorWithCodeWithUnderlyingErrorWithFormat(
        long code, const std::shared_ptr<NSError>& underlyingError, std::string_view format, const Args&... args) {
        return errorWithCode(code, underlyingError, NSString::stringWithFormat(format, args...)->text());
    }
};
