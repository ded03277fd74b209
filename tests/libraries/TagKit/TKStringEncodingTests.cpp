/*
 * Checks the text codecs in both directions: known vectors for the standard alphabets, lower-case
 * and look-alike characters, refused input, and the rules for building a codec from an alphabet.
 * Three small helpers turn codec calls into plain string comparisons, with "<nil>" standing for
 * input that was refused. Padding and ignored characters are settings of a single codec object, so
 * the tests take a fresh one where an earlier setting would interfere and make such changes only
 * after the checks that need the default.
 */
#include <gtest/gtest.h>

#include <string>

#include "Foundation/NSException.h"
#include "TKTestValues.h"
#include "TagKit/TKStringEncoding.h"
#include "TestSupport/Raises.h"

using namespace tagkit_tests;

namespace {

// Keeps refused input ("<nil>") apart from input that decodes to no bytes (an empty string). The
// result is built from pointer and length, so zero bytes inside the data survive.
std::string decoded(const TKStringEncoding& codec, const std::string& input) {
    const auto data = codec.decode(text(input));
    if (!data) return "<nil>";
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

std::string encoded(const TKStringEncoding& codec, const std::string& input) {
    return codec.encode(NSData::dataWithString(input))->text();
}

// Derives the unpadded form from the padded one: "Zg==" becomes "Zg", while "666F" stays as it is.
std::string withoutPadding(std::string s) {
    while (!s.empty() && s.back() == '=') s.pop_back();
    return s;
}

// RFC 4648 section 10, both ways, with padding on and off.
TEST(TKStringEncoding, RFC4648TestVectors) {
    // Lengths 0 to 6 leave every possible remainder for groups of three bytes (base64) and of five
    // (base32), so each amount of padding occurs. The entry outputs[i] belongs to inputs[i].
    const std::string inputs[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
    struct Codec {
        const char* name;
        // A factory rather than a codec, so that each case starts with default settings and
        // setDoPad() below cannot reach the next one.
        std::shared_ptr<TKStringEncoding> (*make)();
        std::string outputs[7];
    };
    const Codec codecs[] = {
        {"base64",
         TKStringEncoding::rfc4648Base64StringEncoding,
         {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"}},
        {"base64 websafe",
         TKStringEncoding::rfc4648Base64WebsafeStringEncoding,
         {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"}},
        {"base32",
         TKStringEncoding::rfc4648Base32StringEncoding,
         {"", "MY======", "MZXQ====", "MZXW6===", "MZXW6YQ=", "MZXW6YTB", "MZXW6YTBOI======"}},
        {"base32hex",
         TKStringEncoding::rfc4648Base32HexStringEncoding,
         {"", "CO======", "CPNG====", "CPNMU===", "CPNMUOG=", "CPNMUOJ1", "CPNMUOJ1E8======"}},
        {"base16",
         TKStringEncoding::hexStringEncoding,
         {"", "66", "666F", "666F6F", "666F6F62", "666F6F6261", "666F6F626172"}},
    };
    for (const auto& c : codecs) {
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(std::string(c.name) + " \"" + inputs[i] + "\"");
            auto padded = c.make();
            EXPECT_EQ(encoded(*padded, inputs[i]), c.outputs[i]);
            EXPECT_EQ(decoded(*padded, c.outputs[i]), inputs[i]);
            auto plain = c.make();
            plain->setDoPad(false);
            EXPECT_EQ(encoded(*plain, inputs[i]), withoutPadding(c.outputs[i]));
            // Decoding ignores the padding setting.
            EXPECT_EQ(decoded(*plain, withoutPadding(c.outputs[i])), inputs[i]);
            EXPECT_EQ(decoded(*plain, c.outputs[i]), inputs[i]);
        }
    }
    // Each factory call makes a codec of its own.
    auto a = TKStringEncoding::rfc4648Base64StringEncoding();
    // Made before the setting of a is changed: if the factory handed out one shared codec, b would
    // lose its padding too.
    auto b = TKStringEncoding::rfc4648Base64StringEncoding();
    a->setDoPad(false);
    EXPECT_TRUE(b->doPad());
}

TEST(TKStringEncoding, SynonymsAndSmallAlphabets) {
    auto hex = TKStringEncoding::hexStringEncoding();
    // Lower-case digits are accepted when decoding, but encoding writes the upper-case ones of the
    // alphabet.
    EXPECT_EQ(decoded(*hex, "abcdef"), "\xAB\xCD\xEF");
    EXPECT_EQ(encoded(*hex, "\xAB\xCD\xEF"), "ABCDEF");

    auto crockford = TKStringEncoding::crockfordBase32StringEncoding();
    // "O" and "o" decode as 0; "I", "i", "L", "l" as 1 (eight characters: 40 bits, five bytes).
    EXPECT_EQ(decoded(*crockford, "oOiIlL01"), decoded(*crockford, "00111101"));
    EXPECT_NE(decoded(*crockford, "00111101"), "<nil>");
    EXPECT_EQ(decoded(*crockford, "zz"), "<nil>");  // spare bits of "ZZ" are not zero
    // W is 28, binary 11100, so the two bits left over after the first byte are zero and the input
    // is valid in either case.
    EXPECT_EQ(decoded(*crockford, "zw"), decoded(*crockford, "ZW"));
    EXPECT_EQ(decoded(*crockford, "U"), "<nil>");  // not in the alphabet

    auto binary = TKStringEncoding::binaryStringEncoding();
    EXPECT_EQ(encoded(*binary, "A"), "01000001");
    // Sixteen digits of one bit each make two bytes, 01000001 for "A" and 01000010 for "B".
    EXPECT_EQ(decoded(*binary, "0100000101000010"), "AB");

    EXPECT_EQ(hex->description()->text(), "<Base16 StringEncoder: 0123456789ABCDEF>");
    EXPECT_EQ(encoded(*TKStringEncoding::rfc4648Base64StringEncoding(), ""), "");
    EXPECT_EQ(hex->stringByDecoding(text("4869"))->text(), "Hi");
    EXPECT_EQ(hex->stringByDecoding(text("FF")), nullptr);  // not UTF-8
    EXPECT_EQ(hex->encodeString(text("Hi"))->text(), "4869");
}

TEST(TKStringEncoding, BadInputGivesNothing) {
    auto base64 = TKStringEncoding::rfc4648Base64StringEncoding();
    const char* inputs[] = {
        "Zm9v\xC3\xA9",  // not ASCII
        "Zg==Zg==",      // digits after padding
        "Zh==",          // "h" leaves non-zero spare bits after "f"
        "Zm 9v",         // a space is not ignored unless asked
        "Zm9v*",         // not in the alphabet
    };
    for (const char* input : inputs) EXPECT_EQ(decoded(*base64, input), "<nil>") << input;
    // Any number of padding characters at the end is accepted.
    EXPECT_EQ(decoded(*base64, "Zg"), "f");
    EXPECT_EQ(decoded(*base64, "Zg==="), "f");

    // Changes the codec for good, so it comes after the loop that expects "Zm 9v" to be refused.
    base64->ignoreCharacters(text(" \n"));
    EXPECT_EQ(decoded(*base64, "Zm 9\nv"), "foo");
    // "A" is already a digit of this alphabet and cannot be ignored as well, so the call raises.
    EXPECT_RAISES_REASON(NSInternalInconsistencyException, "Character already mapped",
                         base64->ignoreCharacters(text("A")));
}

TEST(TKStringEncoding, InvalidAlphabetsGiveNoCodec) {
    // The lengths 0, 1, 3, 7 and 33 are no usable powers of two, "0120" has the right length but
    // repeats a digit, and one entry is not ASCII.
    const char* alphabets[] = {"", "0", "012", "0123456", "0120", "01\xC3\xA9", "ABCDEFGHIJKLMNOPQRSTUVWXYZ2345677"};
    for (const char* alphabet : alphabets) {
        EXPECT_EQ(TKStringEncoding::stringEncodingWithString(text(alphabet)), nullptr) << alphabet;
    }
    EXPECT_EQ(TKStringEncoding::stringEncodingWithString(nullptr), nullptr);
    std::string ascii128;
    // Character c has the value c, so encoded text can be worked out by hand. The first one is a
    // zero character, which is why the string is built one by one and not from a literal.
    for (int c = 0; c < 128; ++c) ascii128.push_back(static_cast<char>(c));
    auto widest = TKStringEncoding::stringEncodingWithString(text(ascii128));
    ASSERT_NE(widest, nullptr);
    // Seven bits per character: the byte 0xFF is "\x7F" then "\x40".
    EXPECT_EQ(encoded(*widest, "\xFF"), std::string("\x7F\x40"));
    EXPECT_EQ(decoded(*widest, std::string("\x7F\x40")), "\xFF");
}

}  // namespace
