/*
 * Carries an exception object through C++ throw and records where it was created. The constructor
 * stores raw return addresses, and callStackSymbols turns them into text only when asked, so
 * raising does not pay for symbol lookup. Both raise forms wrap the object in NSExceptionError,
 * which is the type a catch clause sees. The process-wide uncaught handler is kept separately in
 * an atomic.
 */
#include "Foundation/NSException.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "NSConcurrencyInternal.h"

NSException::NSException(std::string name, std::string reason, std::shared_ptr<NSDictionary> userInfo)
    : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)) {
    // At most 64 frames are kept, and they reflect construction: raising an existing exception
    // later does not refresh them.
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

// The thrown wrapper shares ownership of this same object, so name, reason and call stack are
// preserved.
void NSException::raise() { throw NSExceptionError(std::static_pointer_cast<NSException>(self())); }

namespace {

// A function's readable name as one word: demangled when it is a C++ name,
// without the return type a template function's name starts with, cut before
// its parameter list, white space left out.
std::string functionName(const char* symbol) {
    int status = -1;
    char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    // Plain C names do not demangle, in which case the symbol is used as it stands.
    std::string full = status == 0 && demangled ? demangled : symbol;
    std::free(demangled);
    std::string name;
    int depth = 0;  // inside template arguments or a lambda's braces
    for (char c : full) {
        if (c == '<' || c == '{') ++depth;
        if (c == '>' || c == '}') --depth;
        // Parentheses right after "operator" belong to the name. In "Foo::operator()(int)" the
        // first "(" is kept and the second one ends the name, giving "Foo::operator()". For "void
        // foo<int>(int)" the space discards "void", and the result is "foo<int>".
        bool afterOperator = name.size() >= 8 && name.compare(name.size() - 8, 8, "operator") == 0;
        if (c == '(' && depth == 0 && !name.empty() && !afterOperator) break;
        if (c == ' ' && depth == 0 && !afterOperator) name.clear();  // what came before was the return type
        if (c != ' ' && c != '\t') name += c;
    }
    return name;
}

}  // namespace

std::shared_ptr<NSArray> NSException::callStackSymbols() const {
    std::vector<id> lines;
    lines.reserve(callStack_.size());
    for (std::size_t i = 0; i < callStack_.size(); ++i) {
        auto address = reinterpret_cast<uintptr_t>(callStack_[i]);
        Dl_info info{};
        bool known = dladdr(callStack_[i], &info) != 0;
        std::string image = "???";
        if (known && info.dli_fname && *info.dli_fname) {
            const char* slash = std::strrchr(info.dli_fname, '/');
            image = slash ? slash + 1 : info.dli_fname;
        }
        std::string function;
        uintptr_t start = 0;
        if (known && info.dli_sname && info.dli_saddr) {
            function = functionName(info.dli_sname);
            start = reinterpret_cast<uintptr_t>(info.dli_saddr);
        } else {
            // Without a symbol the offset is counted from the image's load address: base 0x1000
            // and address 0x1234 print as "0x1000 + 564". If the image is unknown too, the base is
            // 0.
            start = known ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
            char base[24];
            std::snprintf(base, sizeof base, "0x%llx", static_cast<unsigned long long>(start));
            function = base;
        }
        char head[64];
        std::snprintf(head, sizeof head, "%-4zu", i);
        char tail[64];
        std::snprintf(tail, sizeof tail, " 0x%016llx ", static_cast<unsigned long long>(address));
        // Short image names are padded to 35 characters to align the columns; longer ones are kept
        // whole and shift the rest of the line.
        std::string padded = image.size() < 35 ? image + std::string(35 - image.size(), ' ') : image;
        lines.push_back(NSStr(std::string(head) + padded + tail + function + " + " + std::to_string(address - start)));
    }
    return NSArray::arrayWithObjects(std::move(lines));
}

std::shared_ptr<NSString> NSException::description() const { return NSString::stringWithText(reason_); }

// The text is read through exception_, because the parameter has already been moved from. This
// needs exception_ to be declared before what_, and the exception must not be null.
NSExceptionError::NSExceptionError(std::shared_ptr<NSException> exception)
    : exception_(std::move(exception)), what_(exception_->name() + ": " + exception_->reason()) {}

namespace {
std::atomic<NSUncaughtExceptionHandler> uncaughtHandler{nullptr};
}

NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler() { return uncaughtHandler.load(); }
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler) {
    // The handler is stored before the terminate hook is installed, so the hook cannot run ahead
    // of it. Passing null clears the handler but does not uninstall the hook.
    uncaughtHandler.store(handler);
    // An exception that escapes main or a callout of the main run loop reaches std::terminate.
    if (handler) NSInstallTerminateHandler();
}
