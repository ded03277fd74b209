/*
 * Runs a call and turns its outcome into a gtest assertion result. It succeeds only if the call
 * raises an NSExceptionError with exactly the given name and a reason the matcher accepts. A wrong
 * name, a wrong reason, another C++ exception and a normal return each get their own failure text.
 */
#include "TestSupport/Raises.h"

#include <exception>
#include <sstream>

#include "Foundation/NSException.h"

namespace wayminder::testing {

::testing::AssertionResult raisesNamed(std::string_view name, const ::testing::Matcher<const std::string&>& reason,
                                       const char* statement, const std::function<void()>& call) {
    try {
        call();
    } catch (const NSExceptionError& e) {
        if (e.name() != name)
            return ::testing::AssertionFailure()
                   << statement << "\n  raised " << e.name() << " (" << e.reason() << ")\n  expected " << name;
        ::testing::StringMatchResultListener listener;
        // The reason is judged only once the name is right, so a failure here is about the reason
        // alone.
        if (!reason.MatchAndExplain(e.reason(), &listener)) {
            std::ostringstream expected;
            reason.DescribeTo(&expected);
            return ::testing::AssertionFailure()
                   << statement << "\n  raised " << e.name() << " with reason \"" << e.reason()
                   << "\"\n  expected a reason that " << expected.str() << listener.str();
        }
        return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
        // Something thrown that is not derived from std::exception is not caught here and passes
        // on to the caller.
        return ::testing::AssertionFailure()
               << statement << "\n  threw a C++ exception that is no NSException: " << e.what() << "\n  expected "
               << name;
    }
    return ::testing::AssertionFailure() << statement << "\n  raised nothing\n  expected " << name;
}

}  // namespace wayminder::testing
