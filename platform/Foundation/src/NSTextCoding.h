// Encoding helpers shared by Foundation's text code: UTF-8 from code points
// and from UTF-16, repair of malformed UTF-8, UTF-16 lengths, and hexadecimal
// digits. Not part of the public surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace NSTextCoding {

// Appends the UTF-8 form of a code point; a surrogate or a value past
// U+10FFFF (it has none) becomes U+FFFD.
void appendUTF8(std::string& out, char32_t c);
// UTF-8 from UTF-16 code units; a lone surrogate becomes U+FFFD.
std::string utf8FromUTF16(const char16_t* units, std::size_t length);
// UTF-16 code units from UTF-8; a malformed sequence becomes U+FFFD.
std::u16string utf16FromUTF8(std::string_view utf8);
// The bytes with every malformed UTF-8 sequence replaced by U+FFFD.
std::string wellFormedUTF8(std::string_view bytes);
// The number of UTF-16 code units of UTF-8 text, as utf16FromUTF8 gives them.
std::size_t utf16Length(std::string_view utf8);

// Appends the two hexadecimal digits of a byte.
void appendHex(std::string& out, uint8_t byte, bool uppercase);
// The value of a hexadecimal digit (either case), or -1.
int hexDigitValue(char c);

}  // namespace NSTextCoding
