// The analytics tracker's error factory: the subsystem's domain, the code, and
// the user-info keys of each form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AnalyticsKit/ATKError.h"
#include "AnalyticsKit/ATKFields.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"

namespace {

// A missing key reads as "(none)", which keeps it apart from an empty text. The error must not be
// null here.
std::string textFor(const std::shared_ptr<NSError>& error, std::string_view key) {
    const id value = error->userInfo()->objectForKey(std::string(key));
    return value ? value->descriptionText() : "(none)";
}

TEST(ATKError, EachFormMakesAnErrorOfTheSubsystem) {
    // Shared by the rows that capture by reference; it is declared before the table and so
    // outlives its lambdas.
    auto underlying = NSError::errorWithDescription("NSSQLiteErrorDomain", 11, "malformed");
    struct Case {
        const char* form;
        // Delays the making of the error until the loop runs the row, when the trace already names
        // the form.
        std::function<std::shared_ptr<NSError>()> make;
        long code;
        std::string description, path;
        bool hasUnderlying;
    };
    // The typed null pointer in "no underlying" selects the overload that takes an error, which
    // then leaves the key out. In the formatted rows %@ takes an object and prints "(null)" for
    // nullptr, while the other specifiers take plain values: 2 and "2000" give "2 hits over 2000".
    const std::vector<Case> cases = {
        {"code", [] { return ATKError::errorWithCode(3); }, 3, "(none)", "(none)", false},
        {"description", [] { return ATKError::errorWithCode(-1, "no store"); }, -1, "no store", "(none)", false},
        {"file path", [] { return ATKError::errorWithCode(4, "/tmp/a.sql", "cannot open"); }, 4, "cannot open",
         "/tmp/a.sql", false},
        {"underlying", [&] { return ATKError::errorWithCode(5, underlying, "read failed"); }, 5, "read failed",
         "(none)", true},
        {"no underlying", [] { return ATKError::errorWithCode(5, std::shared_ptr<NSError>(), "read failed"); }, 5,
         "read failed", "(none)", false},
        {"format", [] { return ATKError::errorWithCodeWithFormat(6, "%d hits over %@", 2, NSStr("2000")); }, 6,
         "2 hits over 2000", "(none)", false},
        {"file path and format",
         [] { return ATKError::errorWithCodeWithFailedFilePathWithFormat(7, "/tmp/b.sql", "cannot open %@", nullptr); },
         7, "cannot open (null)", "/tmp/b.sql", false},
        {"underlying and format",
         [&] { return ATKError::errorWithCodeWithUnderlyingErrorWithFormat(8, underlying, "%s: %.1f", "ratio", 0.5); },
         8, "ratio: 0.5", "(none)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        auto error = c.make();
        // Stops the test here, since the checks below dereference the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), kATKErrorDomain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(textFor(error, NSLocalizedDescriptionKey), c.description);
        EXPECT_EQ(textFor(error, NSFilePathErrorKey), c.path);
        // Without an underlying error the lookup must give a null id: the key is absent, not
        // present with NSNull.
        EXPECT_EQ(error->userInfo()->objectForKey(std::string(NSUnderlyingErrorKey)),
                  c.hasUnderlying ? id(underlying) : id());
    }
}

}  // namespace
