// The device identifier: MD5 texts, the choice of the network interface and
// the identifier's dependence on the address and the bundle identifier.
#include <gtest/gtest.h>

#include <regex>

#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "UIDeviceAddition/NSString+MD5Addition.h"
#include "UIDeviceAddition/UIDevice+IdentifierAddition.h"
#include "UIKit/UIDevice.h"

namespace {

// Checks three layers that build on one another: the MD5 digest of a text, the address text chosen
// from a list of interfaces, and the identifier made from an address and a bundle identifier. The
// first three tests pass fixed inputs, so their results don't depend on the machine. The last one
// reads the real interfaces, so it takes its expected values from the same helpers and accepts a
// machine that yields no address.
std::shared_ptr<NSString> text(const char* value) { return NSString::stringWithText(value); }

TEST(StringFromMD5, DigestsTheUTF8BytesAndGivesNilForTheEmptyString) {
    // The last input is five characters but seven bytes, so a digest taken over characters or
    // another encoding would differ. The escape \x98 ends where it does only because the "s" after
    // it is no hex digit.
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"\xC3\x98stb\xC3\xB8", "12b13a90289aa033cf4338260e518e43"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto digest = stringFromMD5(*text(c.input));
        ASSERT_NE(digest, nullptr);
        EXPECT_EQ(digest->text(), c.digest);
    }
    // MD5 itself defines a digest for zero bytes; the helper answers nil instead, so callers must
    // be ready for null.
    EXPECT_EQ(stringFromMD5(*text("")), nullptr);
}

UIDeviceNetworkInterface interface(const char* name, unsigned index, std::vector<unsigned char> address,
                                   bool loopback = false) {
    // The braces follow the struct's field order, with the address last; the helper's own
    // parameters put loopback last so that it can default to false.
    return {name, index, loopback, std::move(address)};
}

TEST(UIDeviceHardwareAddress, TakesEn0ElseTheFirstRealInterfaceByIndex) {
    const std::vector<unsigned char> zero(6, 0);
    // The last byte, 0x0f, has to come out as "0F": each byte gives two upper-case digits, padded
    // with a zero.
    const std::vector<unsigned char> wlan{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0x0f};
    const std::vector<unsigned char> eth{0x02, 0x42, 0xac, 0x11, 0x00, 0x02};
    struct Case {
        const char* name;
        std::vector<UIDeviceNetworkInterface> interfaces;
        const char* address;  // nullptr: nil
    } cases[] = {
        {"only the loopback", {interface("lo", 1, zero, true)}, nullptr},
        {"nothing", {}, nullptr},
        {"lowest index wins, not list order",
         {interface("lo", 1, zero, true), interface("wlan0", 3, wlan), interface("eth0", 2, eth)},
         "02:42:AC:11:00:02"},
        {"all-zero and odd-length addresses are skipped",
         {interface("dummy0", 2, zero), interface("ib0", 3, std::vector<unsigned char>(8, 1)),
          interface("wlan0", 4, wlan)},
         "AA:BB:CC:DD:EE:0F"},
        {"a loopback with an address is skipped", {interface("lo", 1, wlan, true)}, nullptr},
        {"en0 wins whatever its index", {interface("eth0", 2, eth), interface("en0", 7, wlan)}, "AA:BB:CC:DD:EE:0F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto address = UIDeviceHardwareAddressText(c.interfaces);
        // Null in the table means that nil is expected, which differs from an empty text.
        if (c.address) {
            ASSERT_NE(address, nullptr);
            EXPECT_EQ(address->text(), c.address);
        } else {
            EXPECT_EQ(address, nullptr);
        }
    }
}

TEST(UIDeviceIdentifier, IsTheDigestOfTheAddressAndTheBundleIdentifier) {
    const std::regex digest("[0-9a-f]{32}");
    auto withAddress = UIDeviceIdentifierFor(text("AA:BB:CC:DD:EE:0F"), text("com.quillfare.wayminder"));
    auto withoutAddress = UIDeviceIdentifierFor(nullptr, text("com.quillfare.wayminder"));
    auto otherBundle = UIDeviceIdentifierFor(text("AA:BB:CC:DD:EE:0F"), text("com.quillfare.other"));
    ASSERT_TRUE(withAddress && withoutAddress && otherBundle);
    EXPECT_EQ(withAddress->text(), "44b71ab8eb0d170ac5c1403980978906");
    EXPECT_EQ(withoutAddress->text(), "6d5902b62e462221769a85065e1ead65");  // "(null)com.quillfare.wayminder"
    // Only the shape and the difference are checked here: the same address with another bundle
    // identifier must not give the same identifier.
    EXPECT_TRUE(std::regex_match(otherBundle->text(), digest));
    EXPECT_NE(otherBundle->text(), withAddress->text());
}

TEST(UIDeviceIdentifier, TheDeviceReadsItsOwnInterfacesEachTime) {
    auto device = UIDevice::currentDevice();
    auto address = macaddress(*device);
    auto expected = UIDeviceHardwareAddressText(UIDeviceNetworkInterfaces());
    if (address) {
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(address->text(), expected->text());
        EXPECT_TRUE(std::regex_match(address->text(), std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")));
        // The global identifier digests the address alone, so it is nil without one, while the
        // identifier below still exists for a null address.
        EXPECT_EQ(uniqueGlobalDeviceIdentifier(*device)->text(), stringFromMD5(*address)->text());
    } else {
        EXPECT_EQ(expected, nullptr);  // a machine with only the loopback
        EXPECT_EQ(uniqueGlobalDeviceIdentifier(*device), nullptr);
    }
    auto identifier = uniqueDeviceIdentifier(*device);
    ASSERT_NE(identifier, nullptr);
    EXPECT_EQ(identifier->text(), UIDeviceIdentifierFor(address, NSBundle::mainBundle()->bundleIdentifier())->text());
    EXPECT_EQ(uniqueDeviceIdentifier(*device)->text(), identifier->text());
}

}  // namespace
