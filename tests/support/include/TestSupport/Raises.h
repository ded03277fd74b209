// EXPECT_RAISES(name, statement): the statement raises the NSException of that
// name. EXPECT_RAISES_REASON(name, reason, statement) also checks the reason,
// given as a text (equal) or a gmock matcher (::testing::HasSubstr("...")).
// A failure says what happened instead: nothing raised, another name or reason,
// or a C++ exception that is no NSException.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace wayminder::testing {

::testing::AssertionResult raisesNamed(std::string_view name, const ::testing::Matcher<const std::string&>& reason,
                                       const char* statement, const std::function<void()>& call);

}  // namespace wayminder::testing

#define EXPECT_RAISES(name, ...) \
    EXPECT_TRUE(::wayminder::testing::raisesNamed((name), ::testing::_, #__VA_ARGS__, [&] { __VA_ARGS__; }))

#define EXPECT_RAISES_REASON(name, reason, ...) \
    EXPECT_TRUE(::wayminder::testing::raisesNamed((name), (reason), #__VA_ARGS__, [&] { __VA_ARGS__; }))
