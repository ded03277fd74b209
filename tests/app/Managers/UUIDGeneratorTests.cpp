// New identifiers: the canonical upper-case form, a new value at every call.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "Foundation/NSString.h"
#include "Keychain/UUIDGenerator.h"

namespace {

// Draws sixteen identifiers and matches the whole text of each against a pattern that fixes the
// version digit at 4 and the variant digit to 8, 9, A or B. The set drops repeats, so its final
// size of 16 proves that all differed.
TEST(UUIDGenerator, MakesANewCanonicalUpperCaseIdentifierEachTime) {
    const std::regex canonical("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        auto identifier = UUIDGenerator::createUniversallyUniqueIdentifier();
        ASSERT_NE(identifier, nullptr);
        EXPECT_TRUE(std::regex_match(identifier->text(), canonical)) << identifier->text();
        seen.insert(identifier->text());
    }
    EXPECT_EQ(seen.size(), 16u);
}

}  // namespace
