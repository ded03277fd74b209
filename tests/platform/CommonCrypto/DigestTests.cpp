/*
 * Checks five digest functions and two hex formatters against known answers, byte-level inputs and
 * null arguments. A table pairs each function with its digest length, and the tests either pick an
 * entry by position or loop over the whole table. Known answers go through hexDigest, which runs
 * the function on a guarded buffer and gives lower-case hex to compare. The argument checks call
 * the functions directly, because there the returned pointer is what matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommonCrypto/CommonDigest.h"

namespace {

using DigestFunction = unsigned char* (*)(const void*, CC_LONG, unsigned char*);

struct Algorithm {
    const char* name;
    DigestFunction function;
    std::size_t length;
};

// The vectors refer to these entries by position, 0 for MD5 up to 4 for SHA-512. An entry put in
// the middle would pair the later vectors with the wrong function.
const Algorithm algorithms[] = {
    {"MD5", CC_MD5, CC_MD5_DIGEST_LENGTH},           {"SHA-1", CC_SHA1, CC_SHA1_DIGEST_LENGTH},
    {"SHA-256", CC_SHA256, CC_SHA256_DIGEST_LENGTH}, {"SHA-384", CC_SHA384, CC_SHA384_DIGEST_LENGTH},
    {"SHA-512", CC_SHA512, CC_SHA512_DIGEST_LENGTH},
};

std::string hexDigest(const Algorithm& algorithm, const std::string& input) {
    // For MD5 this makes 17 bytes: the digest fills 0 to 15 and byte 16 must still hold 0xEE
    // afterwards.
    std::vector<unsigned char> md(algorithm.length + 1, 0xEE);  // one guard byte past the digest
    unsigned char* result = algorithm.function(input.data(), static_cast<CC_LONG>(input.size()), md.data());
    EXPECT_EQ(result, md.data()) << algorithm.name;
    EXPECT_EQ(md.back(), 0xEE) << algorithm.name << " wrote past its digest length";
    return CCHexLowerCase(md.data(), algorithm.length);
}

}  // namespace

// The published test vectors (RFC 1321, FIPS 180-2).
TEST(CommonDigest, StandardVectors) {
    const std::string abc = "abc";
    // These 56 bytes, one padding byte and an 8-byte length make 65, one more than a 64-byte
    // block, so SHA-1 and SHA-256 need a second block.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    struct Case {
        std::size_t algorithm;
        std::string input;
        const char* hex;
    } cases[] = {
        {0, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {0, abc, "900150983cd24fb0d6963f7d28e17f72"},
        {0, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {1, abc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {1, twoBlocks, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {2, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {2, abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {2, twoBlocks, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {3, abc, "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {3, "", "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
        {4, abc,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce"
         "80e2a9ac94fa54ca49f"},
        {4, "",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417"
         "a81a538327af927da3e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexDigest(algorithms[c.algorithm], c.input), c.hex)
            << algorithms[c.algorithm].name << " of \"" << c.input << "\"";
    }
}

TEST(CommonDigest, MillionTimesA) {
    // A million bytes are exactly 15625 blocks of 64, so the padding falls in a block of its own.
    const std::string input(1000000, 'a');
    EXPECT_EQ(hexDigest(algorithms[0], input), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(hexDigest(algorithms[1], input), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(hexDigest(algorithms[2], input), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(CommonDigest, UTF8TextAndBinaryBytes) {
    // Digests are over bytes: the UTF-8 form of the text, embedded zero bytes included.
    EXPECT_EQ(hexDigest(algorithms[0], "M\xC3\xBCller"), "e35bc0a78f1c870124dfc1bbbd23721f");
    std::vector<unsigned char> md(CC_SHA256_DIGEST_LENGTH);
    // The length counts bytes, not letters: ü takes two in UTF-8, which makes 7 for a six-letter
    // word.
    CC_SHA256("M\xC3\xBCller", 7, md.data());
    EXPECT_EQ(CCHexUpperCase(md.data(), md.size()), "A78429899BB825CE667D25D92E2CDE488F8A7D6871BB2BE7365601CAD6B0A8F2");
    // The explicit length 3 keeps the zero byte and the b; built from the bare literal, the string
    // would end after the a.
    EXPECT_NE(hexDigest(algorithms[0], std::string("a\0b", 3)), hexDigest(algorithms[0], "a"));
    EXPECT_EQ(hexDigest(algorithms[0], std::string("\0", 1)), "93b885adfe0da089cdf634904fd59f71");
}

TEST(CommonDigest, HexFormsAndBadArguments) {
    // The bytes 0x00 and 0x0f show that each byte gives two digits, with a leading zero where
    // needed.
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
    EXPECT_EQ(CCHexLowerCase(bytes, sizeof bytes), "000fa0ff5c");
    EXPECT_EQ(CCHexUpperCase(bytes, sizeof bytes), "000FA0FF5C");
    EXPECT_EQ(CCHexUpperCase(bytes, 0), "");

    // Sized for SHA-512, the longest digest in the table, so that one buffer serves each
    // algorithm.
    unsigned char md[CC_SHA512_DIGEST_LENGTH];
    for (const auto& algorithm : algorithms) {
        EXPECT_EQ(algorithm.function("abc", 3, nullptr), nullptr) << algorithm.name;
        EXPECT_EQ(algorithm.function(nullptr, 3, md), nullptr) << algorithm.name;
        // No bytes at all is the empty message.
        ASSERT_EQ(algorithm.function(nullptr, 0, md), md) << algorithm.name;
        unsigned char expected[CC_SHA512_DIGEST_LENGTH];
        algorithm.function("", 0, expected);
        // Only the algorithm's own length is compared, since the rest of both buffers is not
        // written by the shorter digests.
        EXPECT_EQ(CCHexUpperCase(md, algorithm.length), CCHexUpperCase(expected, algorithm.length)) << algorithm.name;
    }
}
