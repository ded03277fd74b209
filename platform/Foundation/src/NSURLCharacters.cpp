#include "Foundation/NSURLCharacters.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

enum : std::uint8_t { kUnreserved = 1, kSubDelimiter = 2, kPath = 4, kQuery = 8 };

constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> table{};
    auto mark = [&](std::string_view characters, std::uint8_t bits) {
        for (char c : characters) table[static_cast<unsigned char>(c)] |= bits;
    };
    for (int c = 'a'; c <= 'z'; ++c) table[c] |= kUnreserved;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] |= kUnreserved;
    for (int c = '0'; c <= '9'; ++c) table[c] |= kUnreserved;
    mark("-._~", kUnreserved);
    mark("!$&'()*+,;=", kSubDelimiter);
    for (auto& entry : table)
        if (entry & (kUnreserved | kSubDelimiter)) entry |= kPath | kQuery;
    mark(":@/", kPath | kQuery);
    mark("?", kQuery);
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = makeTable();

}  // namespace

bool NSURLIsUnreservedCharacter(unsigned char c) { return kTable[c] & kUnreserved; }
bool NSURLIsSubDelimiter(unsigned char c) { return kTable[c] & kSubDelimiter; }
bool NSURLPathAllowsCharacter(unsigned char c) { return kTable[c] & kPath; }
bool NSURLQueryAllowsCharacter(unsigned char c) { return kTable[c] & kQuery; }
