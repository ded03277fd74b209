/*
 * Wraps an NSException in an NSExceptionError, the C++ type that both raise forms throw. The
 * static form builds the object first, while the member form throws the existing one. The call
 * stack is recorded at construction, so it shows where the exception was made rather than where it
 * was raised. The uncaught handler is one process-wide atomic slot, null until set.
 */
#include "Foundation/NSException.h"

#include <execinfo.h>

#include <atomic>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"

const std::string NSGenericException = "NSGenericException";
const std::string NSInvalidArgumentException = "NSInvalidArgumentException";
const std::string NSInternalInconsistencyException = "NSInternalInconsistencyException";
const std::string NSRangeException = "NSRangeException";
const std::string NSMallocException = "NSMallocException";
// The text differs from the constant's name, so compare with the constant rather than a retyped
// string.
const std::string NSUndefinedKeyException = "NSUnknownKeyException";

NSException::NSException(std::string name, std::string reason, std::shared_ptr<NSDictionary> userInfo)
    : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)) {
    void* frames[64];
    int n = backtrace(frames, 64);
    callStack_.assign(frames, frames + (n > 0 ? n : 0));
}

std::shared_ptr<NSException> NSException::exceptionWithName(const std::string& name, const std::string& reason,
                                                            std::shared_ptr<NSDictionary> userInfo) {
    return std::make_shared<NSException>(name, reason, std::move(userInfo));
}

void NSException::raise(const std::string& name, const std::string& reason, std::shared_ptr<NSDictionary> userInfo) {
    throw NSExceptionError(exceptionWithName(name, reason, std::move(userInfo)));
}

void NSException::raise() {
    // self() needs the exception to be owned by a shared_ptr already; one on the stack cannot be
    // raised this way.
    throw NSExceptionError(std::static_pointer_cast<NSException>(self()));
}

std::shared_ptr<NSString> NSException::description() const { return NSString::stringWithText(reason_); }

// what_ reads the member because the parameter has been moved from, so exception_ must be declared
// before what_ and must not be null.
NSExceptionError::NSExceptionError(std::shared_ptr<NSException> exception)
    : exception_(std::move(exception)), what_(exception_->name() + ": " + exception_->reason()) {}

namespace {
std::atomic<NSUncaughtExceptionHandler> uncaughtHandler{nullptr};
}

NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler() { return uncaughtHandler.load(); }
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler) { uncaughtHandler.store(handler); }
