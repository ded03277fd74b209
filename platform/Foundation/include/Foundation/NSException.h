// Named exceptions. NSException::raise throws an NSExceptionError, the C++
// exception that carries the NSException; catch it and test name() to catch by name.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSArray;
class NSDictionary;

inline constexpr NSStringConstant NSGenericException{"NSGenericException"};
inline constexpr NSStringConstant NSInvalidArgumentException{"NSInvalidArgumentException"};
inline constexpr NSStringConstant NSInternalInconsistencyException{"NSInternalInconsistencyException"};
inline constexpr NSStringConstant NSRangeException{"NSRangeException"};
inline constexpr NSStringConstant NSMallocException{"NSMallocException"};
inline constexpr NSStringConstant NSUndefinedKeyException{"NSUnknownKeyException"};

class NSException : public NSObject {
public:
    NSException(std::string name, std::string reason, std::shared_ptr<NSDictionary> userInfo = nullptr);

    static std::shared_ptr<NSException> exceptionWithName(const std::string& name, const std::string& reason,
                                                          std::shared_ptr<NSDictionary> userInfo = nullptr);
    // Throws an NSExceptionError carrying a new exception.
    [[noreturn]] static void raise(const std::string& name, const std::string& reason,
                                   std::shared_ptr<NSDictionary> userInfo = nullptr);
    // Throws this exception.
    [[noreturn]] void raise();

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    std::shared_ptr<NSDictionary> userInfo() const { return userInfo_; }
    // Return addresses of the stack where the exception was created.
    const std::vector<void*>& callStackReturnAddresses() const { return callStack_; }
    // The same frames as NSString lines "<index> <image> 0x<address> <function> + <offset>":
    // the image's file name, the return address in hex, and the function's name
    // (demangled, without its parameter list, with no white space in it) with the
    // offset into it. A frame whose function has no exported name shows the image's
    // load address in its place and the offset into the image.
    std::shared_ptr<NSArray> callStackSymbols() const;

    std::string className() const override { return "NSException"; }
    std::shared_ptr<NSString> description() const override;

private:
    std::string name_;
    std::string reason_;
    std::shared_ptr<NSDictionary> userInfo_;
    std::vector<void*> callStack_;
};

// The C++ exception that carries a raised NSException.
class NSExceptionError : public std::exception {
public:
    explicit NSExceptionError(std::shared_ptr<NSException> exception);
    const char* what() const noexcept override { return what_.c_str(); }
    const std::shared_ptr<NSException>& exception() const { return exception_; }
    const std::string& name() const { return exception_->name(); }
    const std::string& reason() const { return exception_->reason(); }

private:
    std::shared_ptr<NSException> exception_;
    std::string what_;
};

// The process-wide handler for exceptions nobody caught.
using NSUncaughtExceptionHandler = void (*)(NSException*);
NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler();
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler);
