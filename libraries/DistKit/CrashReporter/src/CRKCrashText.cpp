/*
 * Renders a decoded crash report as the plain text of an Apple-style crash log: header, exception,
 * backtraces, registers and binary images. CRKCrashText builds the text from top to bottom. It
 * settles the code type first, because that decides the width of the addresses and registers in
 * all later sections. Helpers each make one line, column or block, and the options choose between
 * variants of the layout. The selector lookup differs from the rest: it reads the memory of the
 * running process, and so needs the list of images loaded in it.
 */
#include "CrashReporter/CRKCrashText.h"

#include <link.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "CrashReporter/CRKMachOHeaderWalk.h"
#include "CrashReporter/CRKReport.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "Foundation/NSUUID.h"

namespace {

// Type numbers are compared with the constants below only under this encoding; under another one
// the same number could mean something else.
constexpr int32_t kMachEncoding = 1;
// Mach CPU types: a 64-bit type is its 32-bit relative with 0x1000000 added, as 7 and 0x1000007
// show.
constexpr uint64_t kTypeX86 = 7, kTypeARM = 12, kTypePPC = 18, kTypeX86_64 = 0x1000007, kTypeARM64 = 0x100000c;

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // The result is cut at 255 characters, so paths, symbol names and other text of open length
    // are joined with + and do not pass through here.
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

std::string lastPathComponent(const std::string& path) {
    return NSString::stringWithText(path)->lastPathComponent()->UTF8String();
}

// A path with the home folder shown as "/Users/USER".
std::string displayPath(const std::string& path, const CRKCrashTextOptions& options) {
    if (!options.hideHomeFolder || path.empty()) return path;
    std::string abbreviated = NSString::stringWithText(path)->stringByAbbreviatingWithTildeInPath()->UTF8String();
    // Only a path inside the home folder comes back with a tilde: "~/Apps/x" becomes
    // "/Users/USER/Apps/x".
    if (!abbreviated.empty() && abbreviated[0] == '~') return "/Users/USER" + abbreviated.substr(1);
    return abbreviated;
}

std::string osName(int32_t code) {
    switch (code) {
        case 0:
        case 2:
            return "Mac OS X";
        case 1:
            return "iPhone OS";
        default:
            return format("Unknown (%d)", code);
    }
}

// The name shown for the processor, and whether addresses and registers are printed with 64-bit
// widths.
struct CodeType {
    std::string text;
    bool lp64;
};

// The first image with a known Mach type decides. The architecture in the system information is
// used only when no image does, and an unknown one is printed with 64-bit widths.
CodeType codeType(const CRKReport& report) {
    for (const auto& image : report.images()) {
        const auto type = image->codeType();
        if (!type || type->typeEncoding() != kMachEncoding) continue;
        switch (type->type()) {
            case kTypeX86:
                return {"X86", false};
            case kTypeARM:
                return {"ARM", false};
            case kTypePPC:
                return {"PPC", false};
            case kTypeX86_64:
                return {"X86-64", true};
            case kTypeARM64:
                return {"ARM-64", true};
            default:
                // This leaves only the switch, so an image of an unknown type is passed over and
                // the next one is tried.
                break;
        }
    }
    const int32_t architecture = report.systemInfo()->architecture();
    switch (architecture) {
        case 0:
            return {"X86", false};
        case 1:
            return {"X86-64", true};
        case 2:
        case 5:
            return {"ARM", false};
        case 3:
            return {"PPC", false};
        default:
            return {format("Unknown (%d)", architecture), true};
    }
}

std::string dateText(const CRKReport& report, const CRKCrashTextOptions& options) {
    const auto timestamp = report.systemInfo()->timestamp();
    // A report without a time shows none.
    if (!timestamp) return "???";
    if (!options.fixedDatePattern) return timestamp->description()->UTF8String();
    auto formatter = std::make_shared<NSDateFormatter>();
    // The fixed locale keeps the user's calendar and clock settings out of the text. The Z in the
    // pattern is a quoted letter and not a computed zone, so the formatter must be set to GMT for
    // it to be true.
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    formatter->setDateFormat("yyyy'-'MM'-'dd'T'HH':'mm':'ss'Z'");
    formatter->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
    return formatter->stringFromDate(timestamp)->UTF8String();
}

// The image column: cut after 33 units and padded to 36, counting UTF-16 units but letting a
// composed character of n units take one column.
std::string imageColumn(const std::string& name, const CRKCrashTextOptions& options) {
    auto text = NSString::stringWithText(name);
    // Without cutting, a name is only padded to 35 units, and a longer one pushes the rest of the
    // line to the right.
    if (!options.cutImageColumn) {
        std::string padded = name;
        const size_t length = text->length();
        if (length < 35) padded.append(35 - length, ' ');
        return padded;
    }
    // p is the position in UTF-16 units, and x counts the units beyond the first in each composed
    // character, which take no column of their own.
    size_t p = 0, x = 0;
    const size_t length = text->length();
    while (p < length) {
        const NSRange sequence = text->rangeOfComposedCharacterSequenceAtIndex(p);
        const size_t n = sequence.location + sequence.length - p;
        const size_t q = p + n - 1;
        if (n >= 2) x += n - 1;
        // The character ending at unit q passes the limit. For a plain 40-letter name this happens
        // at q = 33: 32 letters and "... " make 36 columns, and p becomes 36 so that no padding
        // follows.
        if (q >= 33) {
            text = NSString::stringWithText(std::string(text->substringToIndex(q - 1)->UTF8String()) + "... ");
            p = q + 3;
            break;
        }
        p = q + 1;
    }
    std::string result = text->UTF8String();
    // The padding is counted in units, so x is added to the target. A plain 10-letter name gets 26
    // spaces; a name of 10 units that contains one two-unit character gets 27 and still fills 36
    // columns.
    if (p - x < 36) {
        const size_t units = text->length();
        if (units < 36 + x) result.append(36 + x - units, ' ');
    }
    return result;
}

bool isAppImageName(const std::string& name, const CRKReport& report, const CRKCrashTextOptions& options) {
    // Without a process path there is nothing to compare with, so no image counts as the app's.
    if (!report.hasProcessInfo() || !report.processInfo()->processPath()) return false;
    const std::string& path = *report.processInfo()->processPath();
    if (!options.appImagesByContainer) return name == path;
    auto standardized = NSString::stringWithText(name)->stringByStandardizingPath();
    if (path == standardized->UTF8String()) return true;
    // The container is two levels above the executable: for /apps/Foo.app/Foo it is /apps, so
    // libraries inside Foo.app count as the app's too.
    const std::string container = NSString::stringWithText(path)
                                      ->stringByDeletingLastPathComponent()
                                      ->stringByDeletingLastPathComponent()
                                      ->UTF8String();
    return name.compare(0, container.size(), container) == 0;
}

std::string symbolText(const CRKReportStackFrameInfo& frame, const std::shared_ptr<CRKReportBinaryImageInfo>& image,
                       const CRKReport& report, const CRKCrashTextOptions& options) {
    const auto symbol = frame.symbolInfo();
    const bool appImage = image && CRKCrashTextIsAppImage(*image, report, options);
    // A symbol is held back only for an app image when the options do not want symbols there; the
    // frame then shows the image's base and an offset, as it does without a symbol.
    if (symbol && (options.symbolsInAppImages || !appImage)) {
        std::string name = symbol->symbolName();
        // The underscore that C symbols carry on these systems is dropped, once, and only if
        // something remains. For "_main" starting at 0x1000, an instruction at 0x1010 is shown as
        // "main + 16".
        if (name.size() >= 2 && name[0] == '_') {
            const int32_t os = report.systemInfo()->operatingSystem();
            if (os >= 0 && os <= 2)
                name.erase(0, 1);
            else
                NSLog("Symbol prefix rules are unknown for this OS!");
        }
        return name + format(" + %lld", static_cast<long long>(frame.instructionPointer() - symbol->startAddress()));
    }
    // With base 0x1000 and an instruction at 0x1a4c the text is "0x1000 + 2636". Without an image
    // it is "0x0 + 0".
    const uint64_t base = image ? image->imageBaseAddress() : 0;
    const uint64_t offset = image ? frame.instructionPointer() - base : 0;
    return format("0x%llx + %lld", static_cast<unsigned long long>(base), static_cast<long long>(offset));
}

std::string hexAddress(uint64_t value, int width) {
    // "%#llx" right-aligned: "0x" and the digits, a bare 0 for zero.
    std::string digits = value == 0 ? "0" : format("0x%llx", static_cast<unsigned long long>(value));
    // width includes the "0x"; a longer number is kept whole and widens the column.
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
    return digits;
}

std::string imageLine(const CRKReportBinaryImageInfo& image, const CRKReport& report, bool lp64,
                      const CRKCrashTextOptions& options) {
    // Room for "0x" and 16 or 8 digits.
    const int width = lp64 ? 18 : 10;
    const uint64_t base = image.imageBaseAddress();
    // The end shown is the last address inside the image: base 0x1000 and size 0x200 end at
    // 0x11ff. A size of 0 or 1 gives the base itself, which keeps the subtraction from going below
    // it.
    const uint64_t end = image.imageSize() <= 1 ? base : base + image.imageSize() - 1;
    // The plus sign marks the images that belong to the app.
    return hexAddress(base, width) + " - " + hexAddress(end, width) + " " +
           (CRKCrashTextIsAppImage(image, report, options) ? "+" : " ") + lastPathComponent(image.imageName()) + " " +
           CRKCrashTextArchName(image, options) + "  <" + (image.hasImageUUID() ? *image.imageUUID() : "???") + "> " +
           displayPath(image.imageName(), options) + "\n";
}

std::string registerBlock(const CRKReportThreadInfo& thread, const CRKReport& report, bool lp64) {
    std::string text;
    // On 32-bit ARM register 12 is shown by its role.
    bool armIp = false;
    if (report.hasMachineInfo())
        if (auto processor = report.machineInfo()->processorInfo())
            armIp = processor->typeEncoding() == kMachEncoding && (processor->type() & 0xFFFFFF) == kTypeARM;
    size_t cells = 0;
    for (const auto& reg : thread.registers()) {
        std::string name = reg->registerName();
        if (armIp && name == "r12") name = "ip";
        text += lp64 ? format("%6s: 0x%016llx ", name.c_str(), static_cast<unsigned long long>(reg->registerValue()))
                     : format("%6s: 0x%08llx ", name.c_str(), static_cast<unsigned long long>(reg->registerValue()));
        // Four registers make a row.
        if (++cells % 4 == 0) text += "\n";
    }
    // Ends a last row that is not full; a full one has already been ended in the loop.
    if (cells % 4 != 0) text += "\n";
    return text + "\n";
}

// A snapshot of the ELF objects loaded in this process, taken on construction. It copies the
// names, so the pointers that imageName returns stay valid as long as the list does. The accessors
// do not check the index.
class ProcessLoadedImages : public CRKLoadedImages {
public:
    ProcessLoadedImages() {
        // The callback is a C function pointer and cannot capture, so the object travels through
        // the context argument.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* context) {
                auto* self = static_cast<ProcessLoadedImages*>(context);
                const void* header = nullptr;
                for (int i = 0; i < info->dlpi_phnum; ++i)
                    if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                        // The first loadable segment's address plus the load bias is where the
                        // image begins in memory. An object without such a segment keeps a null
                        // header, and the selector lookup passes over it.
                        header = reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                        break;
                    }
                self->images_.push_back(
                    {info->dlpi_name ? info->dlpi_name : "", header, static_cast<intptr_t>(info->dlpi_addr)});
                // A value other than 0 would end the walk at this object.
                return 0;
            },
            this);
    }
    size_t imageCount() const override { return images_.size(); }
    const char* imageName(size_t index) const override { return images_[index].name.c_str(); }
    const void* imageHeader(size_t index) const override { return images_[index].header; }
    intptr_t imageSlide(size_t index) const override { return images_[index].slide; }

private:
    struct Image {
        std::string name;
        const void* header;
        intptr_t slide;
    };
    std::vector<Image> images_;
};

}  // namespace

const CRKLoadedImages& CRKProcessLoadedImages() {
    // A fresh list on every call would be exact, but the app loads nothing after its start.
    static const ProcessLoadedImages images;
    return images;
}

// The addresses are compared and not subtracted, since a 64-bit difference does not fit in an int.
int CRKCrashTextImageOrder(const CRKReportBinaryImageInfo& a, const CRKReportBinaryImageInfo& b) {
    if (a.imageBaseAddress() < b.imageBaseAddress()) return -1;
    if (a.imageBaseAddress() > b.imageBaseAddress()) return 1;
    return 0;
}

std::vector<std::shared_ptr<CRKReportBinaryImageInfo>> CRKCrashTextSortedImages(const CRKReport& report) {
    // This is a copy, so sorting it leaves the report's own order alone; the stable sort keeps
    // that order among images with equal bases.
    auto images = report.images();
    std::stable_sort(images.begin(), images.end(),
                     [](const auto& a, const auto& b) { return CRKCrashTextImageOrder(*a, *b) < 0; });
    return images;
}

bool CRKCrashTextIsAppImage(const CRKReportBinaryImageInfo& image, const CRKReport& report,
                            const CRKCrashTextOptions& options) {
    return isAppImageName(image.imageName(), report, options);
}

std::string CRKCrashTextArchName(const CRKReportBinaryImageInfo& image, const CRKCrashTextOptions& options) {
    const auto type = image.codeType();
    if (!type || type->typeEncoding() != kMachEncoding) return "???";
    switch (type->type()) {
        case kTypeX86:
            return "i386";
        case kTypeARM:
            switch (type->subtype()) {
                case 6:
                    return "armv6";
                case 9:
                    return "armv7";
                case 11:
                    return "armv7s";
                default:
                    return "arm-unknown";
            }
        case kTypePPC:
            return "powerpc";
        case kTypeX86_64:
            return "x86_64";
        case kTypeARM64:
            if (type->subtype() == 0) return "arm64";
            // The options decide whether this subtype gets a name of its own or shares that of
            // subtype 0.
            if (type->subtype() == 13) return options.arm64Subtype13IsArmv8 ? "armv8" : "arm64";
            return "arm64-unknown";
        default:
            return "???";
    }
}

std::string CRKCrashTextFrameLine(const CRKReportStackFrameInfo& frame, size_t index, const CRKReport& report,
                                  bool lp64, const CRKCrashTextOptions& options) {
    const auto image = report.imageForAddress(frame.instructionPointer());
    const std::string name = image ? lastPathComponent(image->imageName()) : "???";
    return format("%-4ld", static_cast<long>(index)) + imageColumn(name, options) +
           format(" 0x%0*llx ", lp64 ? 16 : 8, static_cast<unsigned long long>(frame.instructionPointer())) +
           symbolText(frame, image, report, options) + "\n";
}

// Reads the Objective-C selector name that a register pointed to when the process crashed. The
// report does not hold the string itself, so the address is turned into an offset in its image and
// looked up in the same image loaded in this process. Each step that cannot be confirmed gives no
// result.
std::optional<std::string> CRKCrashTextSelector(const std::string& registerName, const CRKReportThreadInfo& thread,
                                                const CRKReport& report, const CRKLoadedImages& images) {
    uint64_t value = 0;
    bool found = false;
    for (const auto& reg : thread.registers())
        if (reg->registerName() == registerName) {
            value = reg->registerValue();
            found = true;
            break;
        }
    // A register that is absent or zero cannot point to a name.
    if (!found || value == 0) return std::nullopt;
    const auto image = report.imageForAddress(value);
    if (!image) return std::nullopt;
    const uint64_t offset = value - image->imageBaseAddress();
    for (size_t i = 0; i < images.imageCount(); ++i) {
        const char* name = images.imageName(i);
        const void* header = images.imageHeader(i);
        // The name alone does not settle the match; the UUID below must agree as well, because in
        // another build the same offset would lead to other bytes.
        if (!name || !header || image->imageName() != name) continue;
        const std::string uuid = crk_nasync_macho_header_uuid(header);
        if (uuid.empty() || !image->imageUUID() || uuid != *image->imageUUID()) continue;
        // From here on the image is the right one, so a failure ends the search and does not try
        // the next image.
        const auto section = crk_nasync_macho_header_section(header, "__TEXT", "__objc_methname");
        if (!section) return std::nullopt;
        // The section's address is the one it was linked at, and the slide moves it to where it
        // lies in this process.
        const uint64_t start = section->address + static_cast<uint64_t>(images.imageSlide(i));
        if (start == 0) return std::nullopt;
        // If the report has the value 0x5010 in an image based at 0x4000, the offset is 0x1010;
        // with the header at 0x9000 here, the string is looked for at 0xa010.
        const uint64_t candidate = reinterpret_cast<uint64_t>(header) + offset;
        const uint64_t end = start + section->size;
        // Only an address inside the method name section is read. The register may hold any value,
        // and elsewhere in the image it would not point to a selector.
        if (candidate < start || candidate >= end) return std::nullopt;
        const auto* bytes = reinterpret_cast<const char*>(candidate);
        // A terminator must follow before the section ends, or building the string would read past
        // it. The search starts at the second byte, so a candidate on the section's last byte
        // gives no result.
        if (!std::memchr(bytes + 1, 0, end - candidate - 1)) return std::nullopt;
        return std::string(bytes);
    }
    return std::nullopt;
}

std::string CRKCrashText(const CRKReport& report, const CRKCrashTextOptions& options) {
    const CodeType code = codeType(report);
    const auto process = report.processInfo();
    const auto system = report.systemInfo();
    std::string text;

    text +=
        "Incident Identifier: " + std::string(report.uuidRef() ? report.uuidRef()->UUIDString()->UTF8String() : "???") +
        "\n";
    text += "CrashReporter Key:   " +
            (options.crashReporterKey && !options.crashReporterKey->empty() ? *options.crashReporterKey : "???") + "\n";
    std::string model = "???";
    if (report.hasMachineInfo() && report.machineInfo()->modelName()) model = *report.machineInfo()->modelName();
    text += "Hardware Model:      " + model + "\n";
    text += "Process:         " + (process && process->processName() ? *process->processName() : "???") + " [" +
            (process ? std::to_string(process->processID()) : "???") + "]\n";
    text += "Path:            " +
            (process && process->processPath() ? displayPath(*process->processPath(), options) : "???") + "\n";
    text += "Identifier:      " + report.applicationInfo()->applicationIdentifier() + "\n";
    text += "Version:         " + report.applicationInfo()->applicationVersion() + "\n";
    text += "Code Type:       " + code.text + "\n";
    text += "Parent Process:  " + (process && process->parentProcessName() ? *process->parentProcessName() : "???") +
            " [" + (process ? std::to_string(process->parentProcessID()) : "???") + "]\n";
    text += "\n";
    text += "Date/Time:       " + dateText(report, options) + "\n";
    text += "OS Version:      " + osName(system->operatingSystem()) + " " + system->operatingSystemVersion() + " (" +
            system->operatingSystemBuild().value_or("???") + ")\n";
    text += "Report Version:  104\n";
    // A report whose writing a fault ended shows the records written before it.
    if (report.truncated()) text += "Truncated:       the report ends with its last whole record\n";
    text += "\n";
    if (const auto signal = report.signalInfo()) {
        text += "Exception Type:  " + signal->name() + "\n";
        text += "Exception Codes: " + signal->code() +
                format(" at 0x%llx\n", static_cast<unsigned long long>(signal->address()));
    } else {
        text += "Exception Type:  ???\nException Codes: ???\n";
    }

    // The first crashed thread in the report's order supplies the header line and the registers
    // for the selector lookup.
    std::shared_ptr<CRKReportThreadInfo> firstCrashed;
    for (const auto& thread : report.threads())
        if (thread->crashed()) {
            firstCrashed = thread;
            break;
        }
    if (firstCrashed) text += format("Crashed Thread:  %ld\n", static_cast<long>(firstCrashed->threadNumber()));
    text += "\n";

    // An uncaught exception states its own reason, so the search for a selector is made only when
    // there is none.
    if (report.hasExceptionInfo()) {
        text += "Application Specific Information:\n";
        text += "*** Terminating app due to uncaught exception '" + report.exceptionInfo()->exceptionName() +
                "', reason: '" + report.exceptionInfo()->exceptionReason() + "'\n\n";
    } else if (firstCrashed && options.selectorImages) {
        std::optional<std::string> selector;
        // A message send passes the selector as its second argument, in x1 or r1. On 32-bit ARM it
        // moves to r2 when a hidden pointer for a returned structure takes the first place.
        if (code.lp64) {
            selector = CRKCrashTextSelector("x1", *firstCrashed, report, *options.selectorImages);
        } else {
            selector = CRKCrashTextSelector("r1", *firstCrashed, report, *options.selectorImages);
            if (!selector) selector = CRKCrashTextSelector("r2", *firstCrashed, report, *options.selectorImages);
        }
        if (selector)
            text +=
                "Application Specific Information:\nSelector name found in current argument registers: " + *selector +
                "\n\n";
    }

    // These frames come from the exception and not from a thread, so they get a section of their
    // own before the threads.
    if (report.exceptionInfo() && report.exceptionInfo()->stackFrames() &&
        !report.exceptionInfo()->stackFrames()->empty()) {
        text += "Last Exception Backtrace:\n";
        const auto& frames = *report.exceptionInfo()->stackFrames();
        for (size_t i = 0; i < frames.size(); ++i)
            text += CRKCrashTextFrameLine(*frames[i], i, report, code.lp64, options);
        text += "\n";
    }

    // The register block shows the first crashed thread unless the options ask for the last one,
    // in which case the loop below moves this on at each crashed thread.
    std::shared_ptr<CRKReportThreadInfo> registersOf = firstCrashed;
    for (const auto& thread : report.threads()) {
        const long number = static_cast<long>(thread->threadNumber());
        // The thread's name, and why a thread has no stack when it did not stop for the report.
        if (thread->threadName() || thread->didNotStop())
            text += format("Thread %ld name:  ", number) + thread->threadName().value_or("") +
                    (thread->didNotStop() ? "  (did not stop: no stack)\n" : "\n");
        if (thread->crashed()) {
            text += format("Thread %ld Crashed:\n", number);
            if (options.registersOfLastCrashedThread) registersOf = thread;
        } else {
            text += format("Thread %ld:\n", number);
        }
        const auto& frames = thread->stackFrames();
        for (size_t i = 0; i < frames.size(); ++i)
            text += CRKCrashTextFrameLine(*frames[i], i, report, code.lp64, options);
        text += "\n";
    }

    // A report with no crashed thread has no register block.
    if (registersOf) {
        text += format("Thread %ld crashed with ", static_cast<long>(registersOf->threadNumber())) + code.text +
                " Thread State:\n";
        text += registerBlock(*registersOf, report, code.lp64);
    }

    text += "Binary Images:\n";
    // The images are listed by rising base address, whatever their order in the report.
    for (const auto& image : CRKCrashTextSortedImages(report)) text += imageLine(*image, report, code.lp64, options);
    return text;
}
