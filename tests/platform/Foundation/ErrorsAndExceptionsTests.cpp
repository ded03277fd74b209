#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"

namespace {

// ---------------------------------------------------------------------------
// Exceptions

// Raised exceptions travel as NSExceptionError and are told apart by name: the
// platform's own names and the names the app's libraries make up.
TEST(Exception, RaisedExceptionsAreCaughtByName) {
    const std::string names[] = {NSInvalidArgumentException, NSInternalInconsistencyException, NSRangeException,
                                 NSMallocException,          NSUndefinedKeyException,          NSGenericException,
                                 "InvalidResourceException", "IllegalArgumentException",       "TKListenerPushLoop",
                                 "InconsistentException"};
    for (const auto& name : names) {
        auto info = NSDictionary::dictionaryWithPairs({{NSStr("element"), NSNum(3)}});
        try {
            NSException::raise(name, "reason for " + name, info);
            FAIL() << name << " was not raised";
        } catch (const NSExceptionError& error) {
            EXPECT_EQ(error.name(), name);
            EXPECT_EQ(error.reason(), "reason for " + name);
            EXPECT_EQ(std::string(error.what()), name + ": reason for " + name);
            ASSERT_TRUE(error.exception()->userInfo());
            EXPECT_TRUE(error.exception()->userInfo()->isEqual(info));
            EXPECT_EQ(error.exception()->descriptionText(), "reason for " + name);
        }
    }
    EXPECT_EQ(NSUndefinedKeyException, "NSUnknownKeyException");
}

// An exception object raised again is the same object, so a handler that
// catches, looks and re-raises passes the original on.
TEST(Exception, RaisingAnExistingExceptionKeepsItsIdentity) {
    auto exception = NSException::exceptionWithName("ContainerAlreadyLoadedException", "loaded twice");
    EXPECT_FALSE(exception->userInfo());
    try {
        exception->raise();
        FAIL() << "not raised";
    } catch (const NSExceptionError& error) {
        EXPECT_EQ(error.exception(), exception);
    }
}

TEST(Exception, CallStackAddressesAndSymbolsDescribeTheSameFrames) {
    auto exception = NSException::exceptionWithName(NSRangeException, "deep");
    const auto& addresses = exception->callStackReturnAddresses();
    ASSERT_GE(addresses.size(), 3u);
    auto symbols = exception->callStackSymbols();
    ASSERT_EQ(symbols->count(), addresses.size());
    bool sawLibrary = false;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        std::string line = as<NSString>(symbols->objectAtIndex(i))->text();
        SCOPED_TRACE(line);
        // "<index> <image> 0x<address> <function> + <offset>", split at white space.
        std::istringstream in(line);
        std::vector<std::string> pieces;
        for (std::string piece; in >> piece;) pieces.push_back(piece);
        ASSERT_EQ(pieces.size(), 6u);
        EXPECT_EQ(pieces[0], std::to_string(i));
        EXPECT_EQ(line.compare(0, 4, (pieces[0] + "    ").substr(0, 4)), 0);  // the index is padded to 4
        char address[32];
        std::snprintf(address, sizeof address, "0x%016llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(addresses[i])));
        EXPECT_EQ(pieces[2], address);
        EXPECT_FALSE(pieces[3].empty());
        EXPECT_EQ(pieces[4], "+");
        EXPECT_EQ(pieces[5].find_first_not_of("0123456789"), std::string::npos);
        if (pieces[1].find(".so") != std::string::npos) sawLibrary = true;
    }
    // The frames below the tests reach into the shared C++ and C libraries, whose functions have names.
    EXPECT_TRUE(sawLibrary);
}

// The process-wide handler is read and replaced; a library that installs its own
// keeps the one it found and calls it after its own work, and puts it back when
// it is removed, but only while its own is still the installed one.
std::vector<std::string> handled;
void firstHandler(NSException* exception) { handled.push_back("first:" + exception->name()); }

NSUncaughtExceptionHandler savedBeforeChaining = nullptr;
void chainingHandler(NSException* exception) {
    handled.push_back("chaining:" + exception->name());
    if (savedBeforeChaining) savedBeforeChaining(exception);
}
void installChaining() {
    if (NSGetUncaughtExceptionHandler() == chainingHandler) return;
    savedBeforeChaining = NSGetUncaughtExceptionHandler();
    NSSetUncaughtExceptionHandler(chainingHandler);
}
void uninstallChaining() {
    if (NSGetUncaughtExceptionHandler() == chainingHandler) NSSetUncaughtExceptionHandler(savedBeforeChaining);
}

TEST(Exception, UncaughtExceptionHandlerCanBeReadReplacedAndChained) {
    auto original = NSGetUncaughtExceptionHandler();
    handled.clear();

    NSSetUncaughtExceptionHandler(firstHandler);
    EXPECT_EQ(NSGetUncaughtExceptionHandler(), firstHandler);
    installChaining();
    installChaining();  // a second installation keeps the first one's saved handler
    EXPECT_EQ(NSGetUncaughtExceptionHandler(), chainingHandler);
    EXPECT_EQ(savedBeforeChaining, firstHandler);

    auto exception = NSException::exceptionWithName(NSInvalidArgumentException, "bad");
    NSGetUncaughtExceptionHandler()(exception.get());
    EXPECT_EQ(handled,
              (std::vector<std::string>{"chaining:NSInvalidArgumentException", "first:NSInvalidArgumentException"}));

    uninstallChaining();
    EXPECT_EQ(NSGetUncaughtExceptionHandler(), firstHandler);
    // Someone else installed after us: removing ours must not take theirs away.
    installChaining();
    NSSetUncaughtExceptionHandler(firstHandler);
    uninstallChaining();
    EXPECT_EQ(NSGetUncaughtExceptionHandler(), firstHandler);

    NSSetUncaughtExceptionHandler(nullptr);
    EXPECT_EQ(NSGetUncaughtExceptionHandler(), nullptr);
    NSSetUncaughtExceptionHandler(original);
}

void printingHandler(NSException* exception) {
    std::fprintf(stderr, "handler saw %s / %s\n", exception->name().c_str(), exception->reason().c_str());
}

// An exception that nobody catches on a thread reaches the installed handler,
// then ends the process with the platform's last words.
TEST(ExceptionDeathTest, UncaughtExceptionOnAThreadCallsTheHandlerThenTerminates) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            NSSetUncaughtExceptionHandler(printingHandler);
            NSThread::detachNewThread([] { NSException::raise("IllegalStateException", "not now"); });
            NSThread::sleepForTimeInterval(30);
        },
        "handler saw IllegalStateException / not now\n.*\\*\\*\\* Terminating app due to uncaught exception "
        "'IllegalStateException', reason: 'not now'");
}

// An exception that escapes the main thread (here, a function that may not throw) reaches
// std::terminate, whose handler sends it down the same road.
TEST(ExceptionDeathTest, AnExceptionThatReachesTerminateCallsTheHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            NSSetUncaughtExceptionHandler(printingHandler);
            []() noexcept { NSException::raise("EscapedException", "out of main"); }();
        },
        "handler saw EscapedException / out of main\n.*\\*\\*\\* Terminating app due to uncaught exception "
        "'EscapedException', reason: 'out of main'");
}

// ---------------------------------------------------------------------------
// Errors

TEST(Error, UserInfoKeysAndTheirAccessors) {
    // The keys are the platform's strings: errors are archived and logged with them.
    EXPECT_EQ(NSLocalizedDescriptionKey, "NSLocalizedDescription");
    EXPECT_EQ(NSLocalizedFailureReasonErrorKey, "NSLocalizedFailureReason");
    EXPECT_EQ(NSLocalizedRecoverySuggestionErrorKey, "NSLocalizedRecoverySuggestion");
    EXPECT_EQ(NSUnderlyingErrorKey, "NSUnderlyingError");
    EXPECT_EQ(NSURLErrorFailingURLErrorKey, "NSErrorFailingURLKey");
    EXPECT_EQ(NSURLErrorFailingURLStringErrorKey, "NSErrorFailingURLStringKey");
    EXPECT_EQ(NSPOSIXErrorDomain, "NSPOSIXErrorDomain");
    EXPECT_EQ(NSMachErrorDomain, "NSMachErrorDomain");

    auto underlying = NSError::errorWithDomain(NSPOSIXErrorDomain, 2);
    auto url = NSURL::URLWithString("https://example.com/a?b=1");
    ASSERT_TRUE(url);
    auto error = NSError::errorWithDomain(
        "ORBErrorDomain", 404,
        NSDictionary::dictionaryWithPairs({{NSStr(NSLocalizedDescriptionKey), NSStr("Not found")},
                                           {NSStr(NSLocalizedRecoverySuggestionErrorKey), NSStr("{\"error\":1}")},
                                           {NSStr(NSUnderlyingErrorKey), underlying},
                                           {NSStr(NSURLErrorFailingURLErrorKey), url},
                                           {NSStr(NSURLErrorFailingURLStringErrorKey), url->absoluteString()}}));
    EXPECT_EQ(error->domain(), "ORBErrorDomain");
    EXPECT_EQ(error->code(), 404);
    EXPECT_EQ(error->localizedDescription()->text(), "Not found");
    EXPECT_EQ(error->localizedRecoverySuggestion()->text(), "{\"error\":1}");
    EXPECT_FALSE(error->localizedFailureReason());
    auto info = error->userInfo();
    EXPECT_EQ(info->objectForKey(std::string_view(NSUnderlyingErrorKey)), underlying);
    EXPECT_EQ(info->objectForKey(std::string_view(NSURLErrorFailingURLErrorKey)), url);
    EXPECT_EQ(as<NSString>(info->objectForKey(std::string_view(NSURLErrorFailingURLStringErrorKey)))->text(),
              "https://example.com/a?b=1");
}

TEST(Error, WithoutUserInfo) {
    auto error = NSError::errorWithDomain(NSMachErrorDomain, -308);
    ASSERT_TRUE(error->userInfo());  // never nil
    EXPECT_EQ(error->userInfo()->count(), 0u);
    EXPECT_EQ(error->localizedDescription()->text(),
              "The operation couldn\u2019t be completed. (NSMachErrorDomain error -308.)");
    EXPECT_FALSE(error->localizedRecoverySuggestion());
    EXPECT_EQ(error->descriptionText(),
              "Error Domain=NSMachErrorDomain Code=-308 \"The operation couldn\u2019t be completed. (NSMachErrorDomain "
              "error -308.)\"");
}

TEST(Error, KeepsACopyOfItsUserInfoAndComparesByValue) {
    auto info = NSMutableDictionary::dictionary();
    info->setObjectForKey(NSStr("first"), NSStr(NSLocalizedDescriptionKey));
    auto error = NSError::errorWithDomain(NSPOSIXErrorDomain, 13, info);
    info->setObjectForKey(NSStr("changed"), NSStr(NSLocalizedDescriptionKey));
    EXPECT_EQ(error->localizedDescription()->text(), "first");

    EXPECT_TRUE(error->isEqual(NSError::errorWithDescription(NSPOSIXErrorDomain, 13, "first")));
    EXPECT_FALSE(error->isEqual(NSError::errorWithDescription(NSPOSIXErrorDomain, 14, "first")));
    EXPECT_FALSE(error->isEqual(NSError::errorWithDescription(NSMachErrorDomain, 13, "first")));
    EXPECT_FALSE(error->isEqual(NSError::errorWithDescription(NSPOSIXErrorDomain, 13, "other")));
    EXPECT_EQ(error->descriptionText().rfind("Error Domain=NSPOSIXErrorDomain Code=13 \"first\" UserInfo=", 0), 0u);
}

}  // namespace
