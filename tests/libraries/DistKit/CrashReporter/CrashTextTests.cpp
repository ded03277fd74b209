// The crash-log texts of hand-made reports: the distribution kit's text
// (DKCrashReportTextFormatter) and the crash reporter's own variant
// (CRKReportTextFormatter), against golden texts, and the selector hint against
// a laid-out Objective-C fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CrashReporter/CRKCrashText.h"
#include "CrashReporter/CRKMachOHeaderWalk.h"
#include "CrashReporter/CRKReport.h"
#include "CrashReporter/CRKReportTextFormatter.h"
#include "DistKit/DKCrashReportTextFormatter.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSUUID.h"
#include "MachOTestSupport.h"
#include "TestSupport/Environment.h"

namespace {

using Frames = CRKReportStackFrames;
using Registers = std::vector<std::shared_ptr<CRKReportRegisterInfo>>;
using Images = std::vector<std::shared_ptr<CRKReportBinaryImageInfo>>;
using Threads = std::vector<std::shared_ptr<CRKReportThreadInfo>>;

// A null symbol name gives a frame without symbol info. The expected texts then show the frame as
// image base plus offset, or as 0x0 + 0 when no image holds the pc.
std::shared_ptr<CRKReportStackFrameInfo> frame(uint64_t pc, const char* symbol = nullptr, uint64_t start = 0) {
    return std::make_shared<CRKReportStackFrameInfo>(
        pc, symbol ? std::make_shared<CRKReportSymbolInfo>(symbol, start, 0) : nullptr);
}

// The UUID is derived from the base so that expected texts can be worked out by hand: the lowest
// byte of base >> 12 is the first byte, and the rest count up from it. Base 0x190001000 gives 01
// 02 ... 10, while 0x100000000 and 0x180000000 both give 00 01 ... 0f. Images whose bases agree in
// that byte therefore share a UUID.
std::shared_ptr<CRKReportBinaryImageInfo> image(uint64_t base, uint64_t size, const std::string& name,
                                                uint64_t type = 0x100000c, uint64_t subtype = 0, bool withUUID = true) {
    // The vector always holds 16 bytes; withUUID only decides whether the image gets them or a
    // null pointer, which the texts show as question marks between the angle brackets.
    std::vector<uint8_t> uuid(16);
    for (size_t i = 0; i < 16; ++i) uuid[i] = static_cast<uint8_t>(base >> 12) + static_cast<uint8_t>(i);
    return std::make_shared<CRKReportBinaryImageInfo>(std::make_shared<CRKReportProcessorInfo>(1, type, subtype), base,
                                                      size, name, withUUID ? &uuid : nullptr);
}

// Values are 0x1000 times the position counted from one, so x0 is 0x1000 and x4 is 0x5000. The
// count must not exceed the six names in the table, because the loop would index past its end.
Registers registers(size_t count) {
    static const char* names[] = {"x0", "x1", "x2", "x3", "x4", "x5"};
    Registers list;
    for (size_t i = 0; i < count; ++i)
        list.push_back(std::make_shared<CRKReportRegisterInfo>(names[i], 0x1000 * (i + 1)));
    return list;
}

// The inputs of makeReport that the tests vary. The defaults describe a complete report without
// threads or images, so a test sets just the members whose effect it checks.
struct ReportParts {
    // In the expected texts, operating system 1 is printed as iPhone OS and architecture 6 as
    // ARM-64.
    int32_t operatingSystem = 1;
    int32_t architecture = 6;
    // 1425737109 seconds after 1970 is 14:05:09 UTC on 7 March 2015, the moment both golden texts
    // spell out in their own date formats. A null timestamp is allowed and shows as question
    // marks.
    std::shared_ptr<NSDate> timestamp = NSDate::dateWithTimeIntervalSince1970(1425737109);
    std::string processPath;
    bool withProcess = true;
    bool withMachine = true;
    Threads threads;
    Images images;
    std::shared_ptr<CRKReportExceptionInfo> exception;
};

// Builds the report from the parts and fixes everything else: versions, application identifier,
// signal and report UUID. Golden texts repeat these fixed values, so changing one here means
// changing it in the expected strings too.
std::shared_ptr<CRKReport> makeReport(const ReportParts& parts) {
    NSUUID::Bytes uuid;
    // The bytes 00 to 0F make the incident identifier 00010203-0405-0607-0809-0A0B0C0D0E0F in the
    // expected texts.
    for (size_t i = 0; i < 16; ++i) uuid[i] = static_cast<uint8_t>(i);
    return std::make_shared<CRKReport>(
        std::make_shared<CRKReportSystemInfo>(parts.operatingSystem, "7.1", std::string("11D167"), parts.architecture,
                                              parts.timestamp),
        parts.withMachine
            ? std::make_shared<CRKReportMachineInfo>(std::string("iPhone6,1"),
                                                     std::make_shared<CRKReportProcessorInfo>(1, 0x100000c, 1), 2, 2)
            : nullptr,
        std::make_shared<CRKReportApplicationInfo>("com.example.app", "2.3"),
        parts.withProcess ? std::make_shared<CRKReportProcessInfo>(std::string("Wayminder"), 42, parts.processPath,
                                                                   nullptr, std::string("launchd"), 1, true)
                          : nullptr,
        std::make_shared<CRKReportSignalInfo>("SIGSEGV", "SEGV_MAPERR", 0x10), nullptr, parts.threads, parts.images,
        parts.exception, NSUUID::initWithUUIDBytes(uuid));
}

class CrashText : public TemporaryHomeTest {
protected:
    // An app in the home folder with a framework beside it, a system library and two libraries
    // of sizes 0 and 1; two threads, the first crashed with 5 registers.
    ReportParts typical() const {
        ReportParts parts;
        // The app lies under the temporary home, so its path differs from run to run. Expected
        // texts must either build it from home() or rely on the kit's replacement of that prefix
        // by /Users/USER.
        const std::string app = home() + "/Containers/Bundle/Application/ABC/Wayminder.app";
        parts.processPath = app + "/Wayminder";
        // The images are deliberately not in address order: the system library at 0x180000000
        // comes first, yet both texts list the app at 0x100000000 first. The processor types and
        // subtypes vary so that the architecture column shows several names. Sizes 0 and 1 both
        // print an end equal to the start, whereas 0x8000 prints base + 0x7fff.
        parts.images = {
            image(0x180000000, 0x10000, "/usr/lib/libobjc.A.dylib", 0x100000c, 13),
            image(0x100000000, 0x8000, app + "/Wayminder"),
            image(0x100100000, 0x1000, app + "/Frameworks/Kit.framework/Kit"),
            image(0x190000000, 0, "/usr/lib/empty.dylib", 12, 9, false),
            image(0x190001000, 1, "/usr/lib/one.dylib", 7, 3),
        };
        // The frames cover the cases of symbolication: a system library with a symbol, the app
        // with a symbol, a framework without one, and a pc of 0x5000 that lies in no image. Five
        // registers are one more than fits a line of four, which forces a second line.
        parts.threads = {
            std::make_shared<CRKReportThreadInfo>(0,
                                                  Frames{frame(0x180000010, "_objc_msgSend", 0x180000000),
                                                         frame(0x100000200, "_main", 0x100000100), frame(0x100100040)},
                                                  true, registers(5)),
            std::make_shared<CRKReportThreadInfo>(1, Frames{frame(0x5000)}, false, Registers{}),
        };
        return parts;
    }
};

TEST_F(CrashText, KitTextHasEveryRowOfATypicalReport) {
    // HOME must name the fixture's folder while the text is made, since the kit's text is expected
    // to show that prefix as /Users/USER.
    ScopedEnvironment environment("HOME", home().c_str());
    auto report = makeReport(typical());
    const std::string text = DKCrashReportTextFormatter::stringValueForCrashReport(*report, "key-1");
    // The app's frame drops its symbol here and is given as an offset from the image, 0x100000200
    // - 0x100000000 = 512, while the system library keeps objc_msgSend without its leading
    // underscore. The question marks are escaped because two of them followed by an angle bracket
    // form a trigraph under older language standards.
    const std::string expected =
        "Incident Identifier: 00010203-0405-0607-0809-0A0B0C0D0E0F\n"
        "CrashReporter Key:   key-1\n"
        "Hardware Model:      iPhone6,1\n"
        "Process:         Wayminder [42]\n"
        "Path:            /Users/USER/Containers/Bundle/Application/ABC/Wayminder.app/Wayminder\n"
        "Identifier:      com.example.app\n"
        "Version:         2.3\n"
        "Code Type:       ARM-64\n"
        "Parent Process:  launchd [1]\n"
        "\n"
        "Date/Time:       2015-03-07T14:05:09Z\n"
        "OS Version:      iPhone OS 7.1 (11D167)\n"
        "Report Version:  104\n"
        "\n"
        "Exception Type:  SIGSEGV\n"
        "Exception Codes: SEGV_MAPERR at 0x10\n"
        "Crashed Thread:  0\n"
        "\n"
        "Thread 0 Crashed:\n"
        "0   libobjc.A.dylib                      0x0000000180000010 objc_msgSend + 16\n"
        "1   Wayminder                            0x0000000100000200 0x100000000 + 512\n"
        "2   Kit                                  0x0000000100100040 0x100100000 + 64\n"
        "\n"
        "Thread 1:\n"
        "0   ???                                  0x0000000000005000 0x0 + 0\n"
        "\n"
        "Thread 0 crashed with ARM-64 Thread State:\n"
        "    x0: 0x0000000000001000     x1: 0x0000000000002000     x2: 0x0000000000003000     x3: "
        "0x0000000000004000 \n"
        "    x4: 0x0000000000005000 \n"
        "\n"
        "Binary Images:\n"
        "       0x100000000 -        0x100007fff +Wayminder arm64  <000102030405060708090a0b0c0d0e0f> "
        "/Users/USER/Containers/Bundle/Application/ABC/Wayminder.app/Wayminder\n"
        "       0x100100000 -        0x100100fff +Kit arm64  <000102030405060708090a0b0c0d0e0f> "
        "/Users/USER/Containers/Bundle/Application/ABC/Wayminder.app/Frameworks/Kit.framework/Kit\n"
        "       0x180000000 -        0x18000ffff  libobjc.A.dylib arm64  <000102030405060708090a0b0c0d0e0f> "
        "/usr/lib/libobjc.A.dylib\n"
        "       0x190000000 -        0x190000000  empty.dylib armv7  <\?\?\?> /usr/lib/empty.dylib\n"
        "       0x190001000 -        0x190001000  one.dylib i386  <0102030405060708090a0b0c0d0e0f10> "
        "/usr/lib/one.dylib\n";
    EXPECT_EQ(text, expected);

    // The three images under /usr/lib are left out. The app and the framework have the same UUID
    // text, because the lowest byte of base >> 12 is 0 for both, so it is the last member that
    // tells the two entries apart.
    const std::vector<DKAppImageUUID> uuids = {{"000102030405060708090a0b0c0d0e0f", "arm64", "app"},
                                               {"000102030405060708090a0b0c0d0e0f", "arm64", "framework"}};
    EXPECT_EQ(DKCrashReportTextFormatter::arrayOfAppUUIDsForCrashReport(*report), uuids);
}

TEST_F(CrashText, ReporterTextDiffersWhereItsFormatterSays) {
    // HOME is set exactly as in the kit's test, which shows that this formatter leaves the path
    // whole even though the home folder is known.
    ScopedEnvironment environment("HOME", home().c_str());
    ReportParts parts = typical();
    // A second crashed thread: its registers are shown, the first is named.
    parts.threads.push_back(std::make_shared<CRKReportThreadInfo>(2, Frames{}, true, registers(1)));
    auto report = makeReport(parts);
    const std::string path = home() + "/Containers/Bundle/Application/ABC/Wayminder.app";
    const std::string text = CRKReportTextFormatter::stringValueForCrashReport(*report, 7);
    // Compared with the kit's text, the key is a fixed word, the date is written differently, and
    // the image column is one narrower. The app's own frame keeps its symbol, main + 256 from
    // 0x100000200 - 0x100000100. The framework has no plus sign, and subtype 13 reads armv8 where
    // the kit says arm64.
    const std::string expected =
        "Incident Identifier: 00010203-0405-0607-0809-0A0B0C0D0E0F\n"
        "CrashReporter Key:   TODO\n"
        "Hardware Model:      iPhone6,1\n"
        "Process:         Wayminder [42]\n"
        "Path:            " +
        path +
        "/Wayminder\n"
        "Identifier:      com.example.app\n"
        "Version:         2.3\n"
        "Code Type:       ARM-64\n"
        "Parent Process:  launchd [1]\n"
        "\n"
        "Date/Time:       2015-03-07 14:05:09 +0000\n"
        "OS Version:      iPhone OS 7.1 (11D167)\n"
        "Report Version:  104\n"
        "\n"
        "Exception Type:  SIGSEGV\n"
        "Exception Codes: SEGV_MAPERR at 0x10\n"
        "Crashed Thread:  0\n"
        "\n"
        "Thread 0 Crashed:\n"
        "0   libobjc.A.dylib                     0x0000000180000010 objc_msgSend + 16\n"
        "1   Wayminder                           0x0000000100000200 main + 256\n"
        "2   Kit                                 0x0000000100100040 0x100100000 + 64\n"
        "\n"
        "Thread 1:\n"
        "0   ???                                 0x0000000000005000 0x0 + 0\n"
        "\n"
        "Thread 2 Crashed:\n"
        "\n"
        "Thread 2 crashed with ARM-64 Thread State:\n"
        "    x0: 0x0000000000001000 \n"
        "\n"
        "Binary Images:\n"
        "       0x100000000 -        0x100007fff +Wayminder arm64  <000102030405060708090a0b0c0d0e0f> " +
        path +
        "/Wayminder\n"
        "       0x100100000 -        0x100100fff  Kit arm64  <000102030405060708090a0b0c0d0e0f> " +
        path +
        "/Frameworks/Kit.framework/Kit\n"
        "       0x180000000 -        0x18000ffff  libobjc.A.dylib armv8  <000102030405060708090a0b0c0d0e0f> "
        "/usr/lib/libobjc.A.dylib\n"
        "       0x190000000 -        0x190000000  empty.dylib armv7  <\?\?\?> /usr/lib/empty.dylib\n"
        "       0x190001000 -        0x190001000  one.dylib i386  <0102030405060708090a0b0c0d0e0f10> "
        "/usr/lib/one.dylib\n";
    EXPECT_EQ(text, expected);
    // Any text format gives the same text, and the bytes are its UTF-8 form.
    EXPECT_EQ(CRKReportTextFormatter::stringValueForCrashReport(*report, 0), text);
    // The instance method is a second way to the same text, so its bytes are compared with the
    // string from the static method rather than with another golden text.
    auto bytes = CRKReportTextFormatter(0, NSUTF8StringEncoding).formatReport(*report, nullptr);
    // The pointer must be checked with an assertion that ends the test, because the next line
    // dereferences it.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->bytes(), bytes->bytes() + bytes->length()), text);
}

TEST_F(CrashText, LeavesOutConditionalRowsAndFallsBackToQuestionMarks) {
    ReportParts parts;
    // Without process info the name, number, path and parent fall back to question marks, but the
    // rows themselves stay. The identifier and version come from the application info and are not
    // affected.
    parts.withProcess = false;
    parts.withMachine = false;
    parts.timestamp = nullptr;
    parts.architecture = 4;  // no image decides: the architecture does, with 64-bit widths
    // The only thread has not crashed, so the expected text has neither a row naming the crashed
    // thread nor a block of registers.
    parts.threads = {std::make_shared<CRKReportThreadInfo>(3, Frames{frame(0x10)}, false, Registers{})};
    // An exception adds two blocks: the line with its name and reason, and its own backtrace
    // before the threads. The first frame keeps its symbol although no image holds it: 0x20 - 0x18
    // gives CFThrow + 8.
    parts.exception = std::make_shared<CRKReportExceptionInfo>("NSRangeException", "index 9",
                                                               Frames{frame(0x20, "_CFThrow", 0x18), frame(0x30)});
    auto report = makeReport(parts);
    // No key is passed here, which prints question marks in the key's row, unlike a key that is
    // given.
    const std::string text = DKCrashReportTextFormatter::stringValueForCrashReport(*report, std::nullopt);
    // The row of the crashed thread is missing altogether rather than filled with question marks.
    // The heading of the binary images is still printed with nothing below it.
    const std::string expected =
        "Incident Identifier: 00010203-0405-0607-0809-0A0B0C0D0E0F\n"
        "CrashReporter Key:   \?\?\?\n"
        "Hardware Model:      \?\?\?\n"
        "Process:         \?\?\? [\?\?\?]\n"
        "Path:            \?\?\?\n"
        "Identifier:      com.example.app\n"
        "Version:         2.3\n"
        "Code Type:       Unknown (4)\n"
        "Parent Process:  \?\?\? [\?\?\?]\n"
        "\n"
        "Date/Time:       \?\?\?\n"
        "OS Version:      iPhone OS 7.1 (11D167)\n"
        "Report Version:  104\n"
        "\n"
        "Exception Type:  SIGSEGV\n"
        "Exception Codes: SEGV_MAPERR at 0x10\n"
        "\n"
        "Application Specific Information:\n"
        "*** Terminating app due to uncaught exception 'NSRangeException', reason: 'index 9'\n"
        "\n"
        "Last Exception Backtrace:\n"
        "0   ???                                  0x0000000000000020 CFThrow + 8\n"
        "1   ???                                  0x0000000000000030 0x0 + 0\n"
        "\n"
        "Thread 3:\n"
        "0   ???                                  0x0000000000000010 0x0 + 0\n"
        "\n"
        "Binary Images:\n";
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(DKCrashReportTextFormatter::arrayOfAppUUIDsForCrashReport(*report).empty());
}

// A thread's name stands above its frames; a thread that did not stop for the report says so, and a
// report without names (as older ones are) shows none.
TEST_F(CrashText, NamesThreadsAndThoseThatDidNotStop) {
    ScopedEnvironment environment("HOME", home().c_str());
    ReportParts parts = typical();
    // Three kinds of thread: named and crashed, named but not stopped and so without frames, and
    // one built without the name arguments, which stands for a report that has no names.
    parts.threads = {
        std::make_shared<CRKReportThreadInfo>(0, Frames{frame(0x100000200, "_main", 0x100000100)}, true, registers(1),
                                              std::string("Wayminder")),
        std::make_shared<CRKReportThreadInfo>(1, Frames{}, false, Registers{}, std::string("worker-03"), true),
        std::make_shared<CRKReportThreadInfo>(2, Frames{frame(0x5000)}, false, Registers{}),
    };
    auto report = makeReport(parts);
    // Both formatters are held to the same fragments. The fragments stop before the padding of the
    // image column, because its width differs between the two texts.
    for (const std::string& text : {DKCrashReportTextFormatter::stringValueForCrashReport(*report, std::nullopt),
                                    CRKReportTextFormatter::stringValueForCrashReport(*report, 0)}) {
        EXPECT_NE(text.find("\n\nThread 0 name:  Wayminder\nThread 0 Crashed:\n0   Wayminder"), std::string::npos)
            << text;
        // The blank line directly after the heading of thread 1 shows that an empty stack prints
        // no frame row, and that the next thread still starts where it should.
        EXPECT_NE(text.find("\n\nThread 1 name:  worker-03  (did not stop: no stack)\nThread 1:\n\nThread 2:\n0 "),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Thread 2 name:"), std::string::npos) << text;
    }
}

TEST_F(CrashText, CutsAndPadsTheImageColumnByComposedCharacters) {
    const std::string folder = "/Library/Frameworks/";
    // The lengths sit on both sides of the kit's limit: 33 units still fit, and 34 are cut to 32
    // followed by three dots.
    const std::string name33(33, 'a'), name34(34, 'b');
    // An "e" with a combining accent is two units in one column: first, it widens the padding by
    // one unit; last in a name of 33 columns, its second unit lies past the cut.
    const std::string accent = "e\xCC\x81";
    // 32 columns but 33 units, so the name is not cut. Its partner below has 33 columns and 34
    // units, one unit too many.
    const std::string composedFirst = accent + std::string(31, 'c');
    const std::string composedLast = std::string(32, 'c') + accent;
    const std::string name40(40, 'd');
    ReportParts parts;
    // Each image has its own page-sized slot, so the pc alone picks the name under test: 0x3010
    // falls in the third image and prints as 0x3000 + 16.
    parts.images = {image(0x1000, 0x100, folder + name33), image(0x2000, 0x100, folder + name34),
                    image(0x3000, 0x100, folder + composedFirst), image(0x4000, 0x100, folder + composedLast),
                    image(0x5000, 0x100, folder + name40)};
    auto report = makeReport(parts);
    // Formats a single frame with index 0 and 64-bit addresses. The report is needed because the
    // image name is looked up in it by pc.
    auto line = [&](uint64_t pc) {
        return DKCrashReportTextFormatter::dk_formatStackFrame(*frame(pc), 0, *report, true);
    };
    // Name and padding together take 37 columns: 33 letters and 4 spaces here, 32 letters with 3
    // dots and 2 spaces in the next line, and 32 composed columns with 5 spaces in the third.
    EXPECT_EQ(line(0x1010), "0   " + name33 + "    0x0000000000001010 0x1000 + 16\n");
    EXPECT_EQ(line(0x2010), "0   " + std::string(32, 'b') + "...  0x0000000000002010 0x2000 + 16\n");
    EXPECT_EQ(line(0x3010), "0   " + composedFirst + "     0x0000000000003010 0x3000 + 16\n");
    // The cut removes the whole accented letter and not just half of it. Three spaces follow the
    // dots instead of two, so this line comes out one column wider than the others.
    EXPECT_EQ(line(0x4010), "0   " + std::string(32, 'c') + "...   0x0000000000004010 0x4000 + 16\n");
    // The reporter's own formatter never cuts: names fill at least 35 columns, a long one widens the line.
    EXPECT_EQ(CRKReportTextFormatter::formatStackFrame(*frame(0x2010), 1, *report, false),
              "1   " + name34 + "  0x00002010 0x2000 + 16\n");
    // Forty letters exceed the 35 columns, so a single space separates the name from the address.
    // The last argument is false, which gives the address eight digits instead of sixteen.
    EXPECT_EQ(CRKReportTextFormatter::formatStackFrame(*frame(0x5010), 1, *report, false),
              "1   " + name40 + " 0x00005010 0x5000 + 16\n");
}

TEST_F(CrashText, RegisterLinesOfFourCellsAndThirtyTwoBitWidths) {
    ReportParts parts;
    parts.architecture = 5;  // 32-bit ARM widths
    // Exactly four registers fill one line, the boundary at which a wrong line break would leave
    // an empty row before the blank line.
    parts.threads = {std::make_shared<CRKReportThreadInfo>(0, Frames{}, true, registers(4))};
    auto report = makeReport(parts);
    const std::string text = DKCrashReportTextFormatter::stringValueForCrashReport(*report, "k");
    EXPECT_NE(text.find("Thread 0 crashed with ARM Thread State:\n"
                        "    x0: 0x00001000     x1: 0x00002000     x2: 0x00003000     x3: 0x00004000 \n"
                        "\n"
                        "Binary Images:\n"),
              std::string::npos)
        << text;
}

TEST(CrashTextSelector, NamesTheSelectorInTheLoadedImagesMethodNames) {
    using namespace machotest;
    const File file = readFixture(machofixtures::objc_arm64);
    auto laidOut = LaidOutImage::anywhere(file);
    // The fixture can be loaded at any address, so everything below is computed from the header,
    // the slide and the section's address rather than from fixed numbers.
    ASSERT_TRUE(laidOut);
    const auto* methods = sectionNamed(machofixtures::objc_arm64, "__TEXT", "__objc_methname");
    ASSERT_NE(methods, nullptr);
    const std::string uuid = crk_nasync_macho_header_uuid(reinterpret_cast<const void*>(laidOut->header()));
    // The loop below takes 16 pairs of digits out of this string, so its length is checked first.
    ASSERT_EQ(uuid.size(), 32u);

    // The report's image lies elsewhere (the crashed process's address); x1 points at the second
    // method name there.
    const uint64_t reportBase = 0x100000000;
    // The offset of the method names from the image header: the section's address plus the slide
    // is where it lies in memory, and the header's address is taken off. A negative slide also
    // works, because the unsigned arithmetic wraps and the sum comes out right.
    const uint64_t firstName = methods->address + static_cast<uint64_t>(laidOut->slide()) - laidOut->header();
    const char* names = reinterpret_cast<const char*>(laidOut->loaded(methods->address));
    // The section holds zero-terminated strings back to back, so the second name starts one byte
    // after the end of the first.
    const uint64_t secondName = firstName + std::strlen(names) + 1;
    std::vector<uint8_t> uuidBytes(16);
    for (size_t i = 0; i < 16; ++i) uuidBytes[i] = static_cast<uint8_t>(std::stoi(uuid.substr(2 * i, 2), nullptr, 16));
    ReportParts parts;
    // The report's image carries the UUID read from the laid-out fixture and the path that the
    // fake image list gives for its second entry, which ties the two images together although
    // their addresses differ.
    parts.images = {std::make_shared<CRKReportBinaryImageInfo>(
        std::make_shared<CRKReportProcessorInfo>(1, 0x100000c, 0), reportBase, 0x100000, "/App/Fixture", &uuidBytes)};
    // x1 holds an address of the crashed process, report base plus offset, which means nothing in
    // the test process until it is moved to the loaded image. x0 holds 0 and serves as the value
    // that matches no name.
    parts.threads = {std::make_shared<CRKReportThreadInfo>(
        0, Frames{}, true,
        Registers{std::make_shared<CRKReportRegisterInfo>("x0", 0),
                  std::make_shared<CRKReportRegisterInfo>("x1", reportBase + secondName)})};
    auto report = makeReport(parts);

    // Stands in for the loaded images of the process. Both entries return the same header and
    // slide and differ just in the name.
    struct FixtureImages : CRKLoadedImages {
        const LaidOutImage* image;
        size_t imageCount() const override { return 2; }
        const char* imageName(size_t i) const override { return i == 0 ? "/usr/lib/other" : "/App/Fixture"; }
        const void* imageHeader(size_t) const override { return reinterpret_cast<const void*>(image->header()); }
        intptr_t imageSlide(size_t) const override { return static_cast<intptr_t>(image->slide()); }
    } loaded;
    // The pointer has no initial value, so it must be set before the formatter asks for a header.
    // It does not own the image; laidOut is declared earlier and therefore outlives it.
    loaded.image = laidOut.get();

    // The kit's text takes the image list as an optional third argument. Here it is passed so that
    // the lookup reads the fixture and not the images of the test program.
    const std::string text = DKCrashReportTextFormatter::stringValueForCrashReport(*report, "k", loaded);
    EXPECT_NE(text.find("Application Specific Information:\nSelector name found in current argument registers: " +
                        std::string(names + std::strlen(names) + 1) + "\n\n"),
              std::string::npos)
        << text;
    // The process's own images are ELF images: they have no method names.
    EXPECT_FALSE(DKCrashReportTextFormatter::selectorForRegisterWithName("x1", *report->threads()[0], *report));
    // A value outside the method names gives nothing.
    EXPECT_FALSE(CRKCrashTextSelector("x0", *report->threads()[0], *report, loaded));
}

}  // namespace
