// The component managers' base: two-phase creation and the defaults, the
// service's time stamps, the kit log rule, device and executable
// identification (the Mach-O walk on the crash reporter's fixtures, the build
// id of this program), and the keychain accessors.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "CrashReporter/CRKCrashText.h"
#include "DistKit/DKKitBaseManager.h"
#include "DistKit/DKKitLog.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "KitManagerTestSupport.h"
#include "MachOFixtureExpected.h"
#include "Security/SecItem.h"
#include "ServiceAddress/ServiceAddress.h"
#include "TestSupport/Dates.h"
#include "UIKit/UIColor.h"

namespace dk_kit_base_manager_tests {

using kit_manager_test::Journal;
using kit_manager_test::kitKeychainItem;
using kit_manager_test::LogCapture;
using kit_manager_test::Recording;
using kit_manager_test::ScopedDebugLog;

// The flag passed on is the one isAppStoreEnvironment answers.
std::shared_ptr<DKKitBaseManager> makeManager(bool store = false) {
    return DKKitBaseManager::create<DKKitBaseManager>("0123456789abcdef0123456789abcdef", store);
}

TEST(KitBaseManager, InitRunsBeforeTheIdentifierAndFlagAreKeptAndSetsTheDefaults) {
    auto journal = std::make_shared<Journal>();
    auto manager = DKKitBaseManager::create<Recording<DKKitBaseManager>>("0123456789abcdef0123456789abcdef", true,
                                                                         "base", journal);
    // The journal's "nil" is the identifier as init saw it. An init override therefore cannot rely
    // on the identifier; it is in place only once create has returned.
    EXPECT_EQ(journal->events, (std::vector<std::string>{"base init nil"}));
    EXPECT_EQ(manager->appIdentifier(), "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(manager->isAppStoreEnvironment());

    EXPECT_EQ(manager->serverURL(), serviceBaseURLString(WayminderService::Distribution));
    EXPECT_EQ(manager->serverURL().back(), '/');
    // The platform behaves as a system with the version 7 interface.
    EXPECT_FALSE(manager->isPreiOS7Environment());
    EXPECT_EQ(manager->barStyle(), UIBarStyleDefault);
    EXPECT_EQ(manager->navigationBarTintColor(), nullptr);
    EXPECT_EQ(manager->modalPresentationStyle(), UIModalPresentationStyle::FormSheet);
}

TEST(KitBaseManager, ParsesServiceTimeStampsInGMTOnly) {
    const auto manager = makeManager();
    struct Case {
        std::optional<std::string> text;
        std::shared_ptr<NSDate> expected;
    };
    // Only the form with a literal "Z" is accepted. "+0000" names the same instant and is still
    // refused, and month 13 is refused rather than carried over into January 2015. Empty and
    // missing text give no date as well.
    const Case cases[] = {
        {"2014-05-06T07:08:09Z", gmtDate(2014, 5, 6, 7, 8, 9)},
        {"1999-12-31T23:59:59Z", gmtDate(1999, 12, 31, 23, 59, 59)},
        {"2014-05-06T07:08:09+02:00", nullptr},
        {"2014-05-06T07:08:09+0000", nullptr},
        {"2014-05-06T07:08:09", nullptr},
        {"2014-05-06 07:08:09Z", nullptr},
        {"2014-13-06T07:08:09Z", nullptr},
        {"", nullptr},
        {std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("nil"));
        const auto date = manager->parseRFC3339Date(c.text);
        if (c.expected) {
            ASSERT_NE(date, nullptr);
            // Compares the instants in seconds, since the two dates are separate objects.
            EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), c.expected->timeIntervalSince1970());
        } else {
            EXPECT_EQ(date, nullptr);
        }
    }
}

TEST(KitBaseManager, LogLinesFollowTheDebugSwitchWithFunctionAndLine) {
    const auto manager = makeManager();
    const auto error = NSError::errorWithDescription("DKTestDomain", 7, "The disk is full");
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug log on" : "debug log off");
        // The switch and the capture both last for one pass of the loop, so the lines of one
        // setting do not mix with those of the other.
        ScopedDebugLog switchState(debug);
        LogCapture capture;
        // These three calls produce the lines checked below in this order; a missing error still
        // logs a line, with "(null)" as its text.
        manager->reportError(error);
        manager->reportError(nullptr);
        manager->parseRFC3339Date("yesterday");
        const auto& lines = capture.lines();
        if (!debug) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // The error's description takes more lines of its own.
        ASSERT_GE(lines.size(), 3u) << ::testing::PrintToString(lines);
        // The number is matched by pattern, so moving code about in the manager does not break the
        // test.
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[DistKit\] reportError/[0-9]+ ERROR: The disk is full)")))
            << lines[0];
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[DistKit\] reportError/[0-9]+ ERROR: \(null\))")))
            << lines[1];
        // regex_match has to cover the whole entry. The pattern ends within the first line of the
        // error's description, because the lines after it are captured as entries of their own.
        EXPECT_TRUE(std::regex_match(
            lines[2],
            std::regex(
                R"(\[DistKit\] parseRFC3339Date/[0-9]+ INFO: Invalid date 'yesterday' string: Error Domain=NSCocoaErrorDomain .+)")))
            << lines[2];
    }
}

TEST(KitBaseManager, EncodedAppIdentifierEscapesForPathsAndFallsBackToTheBundleIdentifier) {
    struct Case {
        std::optional<std::string> identifier;
        std::string encoded;
    };
    // In the second row "/" becomes %2F, the space %20 and "?" %3F, so the identifier stays a
    // single path segment and cannot begin a query.
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"},
        {"a/b c?d", "a%2Fb%20c%3Fd"},
        // The program's bundle identifier.
        {std::nullopt, "com.quillfare.wayminder.kit-manager"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.value_or("nil"));
        EXPECT_EQ(DKKitBaseManager::create<DKKitBaseManager>(c.identifier, false)->encodedAppIdentifier(), c.encoded);
    }
}

TEST(KitBaseManager, DevicePlatformIsTheMachineName) {
    // The expected name is asked of the system, so the test holds on any processor.
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(makeManager()->getDevicePlatform(), name.machine);
}

// Images listed by hand: a header in memory for each.
class ListedImages : public CRKLoadedImages {
public:
    // Owns the bytes that imageHeader points into, so the list must not change while a walk over
    // it is running.
    std::vector<std::vector<uint8_t>> headers;
    size_t imageCount() const override { return headers.size(); }
    const char* imageName(size_t) const override { return "image"; }
    const void* imageHeader(size_t index) const override { return headers[index].data(); }
    intptr_t imageSlide(size_t) const override { return 0; }
};

// A file that cannot be opened gives an empty vector, which the caller's size check catches.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The four bytes from the offset on must lie within the file.
void setU32(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
    std::memcpy(&file[offset], &value, 4);  // the fixtures are little-endian
}

// The file offset of the fixture's UUID command (0x1b), from the command list the build read.
size_t uuidCommandOffset(const machofixtures::Fixture& fixture) {
    // The commands follow the Mach-O header directly, which takes 32 bytes in the 64-bit format
    // (magic 0xfeedfacf) and 28 in the 32-bit one. In a 64-bit file, two commands of 72 and 24
    // bytes ahead of the UUID command would put it at 32 + 72 + 24 = 128.
    size_t at = fixture.header.magic == 0xfeedfacf ? 32 : 28;
    for (const auto& command : fixture.commands) {
        if (command.cmd == 0x1b) return at;
        at += command.cmdsize;
    }
    // The header occupies offset 0, so 0 can stand for "no UUID command".
    return 0;
}

TEST(KitBaseManager, ExecutableUUIDWalkTakesTheFirstExecutableAndItsUUIDCommand) {
    for (const machofixtures::Fixture* fixture : machofixtures::kAll) {
        SCOPED_TRACE(fixture->name);
        const auto file = readFile(fixture->path);
        ASSERT_GT(file.size(), 4096u);
        const size_t uuidAt = uuidCommandOffset(*fixture);
        ASSERT_NE(uuidAt, 0u);

        ListedImages images;
        // An image with the ELF magic, which the walk must pass over. It is filled with zeros to
        // 64 bytes, the size of a 64-bit ELF header.
        images.headers.push_back(std::vector<uint8_t>{0x7f, 'E', 'L', 'F', 2, 1, 1, 0});
        images.headers.back().resize(64);
        // The same image as a library (file type 6) with another UUID comes first and is passed over.
        auto library = file;
        // The file type is the fourth 32-bit field of the Mach-O header, after the magic,
        // processor type and subtype, hence offset 12.
        setU32(library, 12, 6);
        // The UUID begins 8 bytes into its command, after the type and the size. Flipping its
        // first byte makes a wrong choice of image visible in the result.
        library[uuidAt + 8] ^= 0xff;
        images.headers.push_back(library);
        images.headers.push_back(file);
        EXPECT_EQ(DKKitBaseManager::executableUUIDOfImages(images), fixture->uuid);

        // Without the UUID command (its type changed) the first executable answers the empty string,
        // even when a later one has a UUID.
        auto withoutUUID = file;
        // Only the type changes; the command's size stays, so the walk can still step over it to
        // the commands behind.
        setU32(withoutUUID, uuidAt, 0x7f);
        ListedImages second;
        // Were the walk to go on to the second image, the answer would be the fixture's UUID and
        // not the empty string.
        second.headers = {withoutUUID, file};
        EXPECT_EQ(DKKitBaseManager::executableUUIDOfImages(second), "");
    }
    EXPECT_EQ(DKKitBaseManager::executableUUIDOfImages(ListedImages{}), "");
}

// The build id note of this program's file, read from its program headers: its first 16 bytes
// (zeros after a shorter id, as crash reports carry it) in hex.
std::string buildIdOfThisProgram() {
    std::ifstream file("/proc/self/exe", std::ios::binary);
    // Answers false on a short read as well, so a truncated file ends in an empty id rather than
    // in half-filled structures.
    auto read = [&file](size_t offset, void* into, size_t size) {
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
        return bool(file);
    };
    Elf64_Ehdr header;
    if (!read(0, &header, sizeof header)) return "";
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!read(header.e_phoff + i * header.e_phentsize, &segment, sizeof segment)) return "";
        if (segment.p_type != PT_NOTE) continue;
        std::vector<uint8_t> notes(segment.p_filesz);
        if (!read(segment.p_offset, notes.data(), notes.size())) return "";
        // A note starts with three 4-byte words, so at least 12 bytes must be left for another
        // one. A segment can hold several notes.
        for (size_t at = 0; at + 12 <= notes.size();) {
            Elf64_Nhdr note;
            std::memcpy(&note, &notes[at], sizeof note);
            // Name and content are each padded to a multiple of 4. For the name "GNU" with its
            // zero byte (4 bytes) and a 20-byte id, the content starts at at + 16 and the next
            // note at at + 36.
            const size_t name = at + 12, desc = name + ((note.n_namesz + 3) & ~3u);
            // Four bytes are compared, so the name's closing zero counts and a longer name that
            // begins with "GNU" does not match.
            if (note.n_type == NT_GNU_BUILD_ID && std::memcmp(&notes[name], "GNU", 4) == 0) {
                std::string hex;
                char digits[3];
                for (size_t b = 0; b < 16; ++b) {
                    // A 20-byte id loses its last 4 bytes; an 8-byte id gives 16 digits followed
                    // by 16 zeros. Either way the text has 32 digits.
                    std::snprintf(digits, sizeof digits, "%02x", b < note.n_descsz ? notes[desc + b] : 0);
                    hex += digits;
                }
                return hex;
            }
            at = desc + ((note.n_descsz + 3) & ~3u);
        }
    }
    return "";
}

TEST(KitBaseManager, ExecutableUUIDIsThisProgramsBuildId) {
    const std::string expected = buildIdOfThisProgram();
    // 16 bytes make 32 digits. An empty expectation stops the test here, so two empty strings
    // cannot pass as a match.
    ASSERT_EQ(expected.size(), 32u) << "the test program was linked without a build id";
    EXPECT_EQ(makeManager()->executableUUID(), expected);
}

// The temporary home gives these tests a keychain file of their own to write.
class KitBaseManagerKeychain : public TemporaryHomeTest {};

TEST_F(KitBaseManagerKeychain, StoresReadsAndRemovesStringsUnderTheKitServiceName) {
    auto manager = makeManager();
    EXPECT_TRUE(manager->addStringValueToKeychain("first", "shared"));
    // A second add under the same key replaces the value instead of failing or keeping the first.
    EXPECT_TRUE(manager->addStringValueToKeychain("second", "shared"));
    EXPECT_TRUE(manager->addStringValueToKeychainForThisDeviceOnly("local", "device"));
    EXPECT_EQ(manager->stringValueFromKeychainForKey("shared"), "second");
    EXPECT_EQ(manager->stringValueFromKeychainForKey("device"), "local");
    // Checked first because the lines below dereference the item.
    ASSERT_TRUE(kitKeychainItem("shared"));
    EXPECT_EQ(kitKeychainItem("shared")->value, "second");
    // The two ways of adding differ in the accessibility they store, so it is read from the raw
    // item; the manager's getter returns only the string.
    EXPECT_EQ(kitKeychainItem("shared")->accessibility, kSecAttrAccessibleWhenUnlocked);
    EXPECT_EQ(kitKeychainItem("device")->accessibility, kSecAttrAccessibleWhenUnlockedThisDeviceOnly);

    EXPECT_TRUE(manager->removeKeyFromKeychain("shared"));
    EXPECT_EQ(manager->stringValueFromKeychainForKey("shared"), std::nullopt);
    // The item itself is gone, not merely emptied.
    EXPECT_FALSE(kitKeychainItem("shared"));
    // An unknown key and a missing key give the same answer, no value.
    EXPECT_EQ(manager->stringValueFromKeychainForKey("absent"), std::nullopt);
    EXPECT_EQ(manager->stringValueFromKeychainForKey(std::nullopt), std::nullopt);
}

TEST_F(KitBaseManagerKeychain, NilValueOrKeyStoresNothing) {
    auto manager = makeManager();
    // Both ways of adding are tried with either argument missing, and each reports the refusal by
    // its result.
    EXPECT_FALSE(manager->addStringValueToKeychain(std::nullopt, "key"));
    EXPECT_FALSE(manager->addStringValueToKeychainForThisDeviceOnly(std::nullopt, "key"));
    EXPECT_FALSE(manager->addStringValueToKeychain("value", std::nullopt));
    EXPECT_FALSE(manager->addStringValueToKeychainForThisDeviceOnly("value", std::nullopt));
    // "key" is the only key these calls named, so it is the one place where a refused value could
    // have ended up.
    EXPECT_FALSE(kitKeychainItem("key"));
}

}  // namespace dk_kit_base_manager_tests
