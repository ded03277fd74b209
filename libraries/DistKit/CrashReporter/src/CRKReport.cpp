/*
 * Turns the bytes of a crash report file into a tree of report objects. The header is checked
 * first, then the body is scanned for whole top-level fields, which shows whether the file was cut
 * off. A complete body is unpacked in one go, a cut one only as far as its records decode, and
 * decode then checks the required fields and copies everything out of the unpacked message.
 * Failures inside are thrown as Invalid and turned into a null result and an error at the public
 * entry point.
 */
#include "CrashReporter/CRKReport.h"

#include <cstring>
#include <vector>

#include "CrashReporter/CRKSystemInfo.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUUID.h"
#include "crash_report.pb-c.h"

CRKReportSystemInfo::CRKReportSystemInfo(int32_t operatingSystem, std::string operatingSystemVersion,
                                         std::optional<std::string> operatingSystemBuild, int32_t architecture,
                                         std::shared_ptr<NSDate> timestamp)
    : operatingSystem_(operatingSystem),
      operatingSystemVersion_(std::move(operatingSystemVersion)),
      operatingSystemBuild_(std::move(operatingSystemBuild)),
      architecture_(architecture),
      timestamp_(std::move(timestamp)) {}

CRKReportProcessInfo::CRKReportProcessInfo(std::optional<std::string> processName, uint64_t processID,
                                           std::optional<std::string> processPath,
                                           std::shared_ptr<NSDate> processStartTime,
                                           std::optional<std::string> parentProcessName, uint64_t parentProcessID,
                                           bool native)
    : processName_(std::move(processName)),
      processID_(processID),
      processPath_(std::move(processPath)),
      processStartTime_(std::move(processStartTime)),
      parentProcessName_(std::move(parentProcessName)),
      parentProcessID_(parentProcessID),
      native_(native) {}

CRKReportBinaryImageInfo::CRKReportBinaryImageInfo(std::shared_ptr<CRKReportProcessorInfo> codeType,
                                                   uint64_t baseAddress, uint64_t size, std::string name,
                                                   const std::vector<uint8_t>* uuid)
    : codeType_(std::move(codeType)), imageBaseAddress_(baseAddress), imageSize_(size), imageName_(std::move(name)) {
    // A null pointer leaves the image without an identifier, while an empty vector gives it an
    // empty one.
    if (uuid) {
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        for (uint8_t byte : *uuid) {
            // The high half of the byte comes first, so 0xA7 becomes "a7". There are no separators
            // and no length check.
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0xF];
        }
        imageUUID_ = std::move(text);
    }
}

CRKReport::CRKReport(std::shared_ptr<CRKReportSystemInfo> systemInfo, std::shared_ptr<CRKReportMachineInfo> machineInfo,
                     std::shared_ptr<CRKReportApplicationInfo> applicationInfo,
                     std::shared_ptr<CRKReportProcessInfo> processInfo, std::shared_ptr<CRKReportSignalInfo> signalInfo,
                     std::shared_ptr<CRKReportMachExceptionInfo> machExceptionInfo,
                     std::vector<std::shared_ptr<CRKReportThreadInfo>> threads,
                     std::vector<std::shared_ptr<CRKReportBinaryImageInfo>> images,
                     std::shared_ptr<CRKReportExceptionInfo> exceptionInfo, std::shared_ptr<NSUUID> uuidRef,
                     bool truncated)
    : systemInfo_(std::move(systemInfo)),
      machineInfo_(std::move(machineInfo)),
      applicationInfo_(std::move(applicationInfo)),
      processInfo_(std::move(processInfo)),
      signalInfo_(std::move(signalInfo)),
      machExceptionInfo_(std::move(machExceptionInfo)),
      threads_(std::move(threads)),
      images_(std::move(images)),
      exceptionInfo_(std::move(exceptionInfo)),
      uuidRef_(std::move(uuidRef)),
      truncated_(truncated) {}

// Returns the first image whose range holds the address, or null. Subtracting the base avoids the
// overflow that base plus size could have. With base 0x1000 and size 0x200, 0x11ff belongs to the
// image and 0x1200 does not.
std::shared_ptr<CRKReportBinaryImageInfo> CRKReport::imageForAddress(uint64_t address) const {
    for (const auto& image : images_)
        if (image->imageBaseAddress() <= address && address - image->imageBaseAddress() < image->imageSize())
            return image;
    return nullptr;
}

namespace {

// The decoder stores an enumeration field's number as it came, also a number the enumeration does not
// name; loading that as the enumeration type is undefined, so the number is read as the integer it is.
template <typename Enumeration>
int32_t enumerationNumber(const Enumeration& field) {
    // The copy below is valid only if the enumeration has the size of the integer, so another size
    // stops the build.
    static_assert(sizeof(Enumeration) == sizeof(int32_t));
    int32_t number;
    std::memcpy(&number, &field, sizeof number);
    return number;
}

// Lets a unique_ptr own an unpacked message. The null allocator must match the one passed to
// unpack.
struct MessageDeleter {
    void operator()(Crk__CrashReport* message) const { crk__crash_report__free_unpacked(message, nullptr); }
};

// A failure of decoding: the message looked up in the main bundle's strings, or as it stands.
struct Invalid {
    // Handed to the caller's error object as its description.
    std::string description;
};

// Neither function returns, which is why decode can use a field right after the check that calls
// one of them.
[[noreturn]] void fail(std::string_view text) { throw Invalid{NSLocalizedString(text, "")->UTF8String()}; }
[[noreturn]] void failVerbatim(std::string text) { throw Invalid{std::move(text)}; }

// Keeps an absent field apart from an empty one: null gives no value, "" gives an empty string.
std::optional<std::string> optionalText(const char* text) {
    if (!text) return std::nullopt;
    return std::string(text);
}

std::shared_ptr<NSDate> dateFromSeconds(uint64_t seconds) {
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(seconds));
}

// A missing processor record stays null in the report and is not an error.
std::shared_ptr<CRKReportProcessorInfo> processor(const Crk__CrashReport__Processor* message) {
    if (!message) return nullptr;
    return std::make_shared<CRKReportProcessorInfo>(enumerationNumber(message->encoding), message->type,
                                                    message->subtype);
}

// Copies the frames in their stored order. A frame without a symbol gets a null one. A symbol
// without a name gets an empty name, and one without an end address gets 0.
CRKReportStackFrames frames(Crk__CrashReport__Thread__StackFrame* const* list, size_t count) {
    CRKReportStackFrames result;
    result.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const auto* frame = list[i];
        std::shared_ptr<CRKReportSymbolInfo> symbol;
        if (const auto* s = frame->symbol)
            symbol = std::make_shared<CRKReportSymbolInfo>(s->name ? s->name : "", s->start_address,
                                                           s->has_end_address ? s->end_address : 0);
        result.push_back(std::make_shared<CRKReportStackFrameInfo>(frame->pc, std::move(symbol)));
    }
    return result;
}

// Builds the report from an unpacked message. Strings and arrays are copied, so the message can be
// freed afterwards. The truncated flag only relaxes the checks for threads and images; system and
// application information are required either way.
std::shared_ptr<CRKReport> decode(const Crk__CrashReport* message, bool truncated) {
    // The report's identifier.
    std::shared_ptr<NSUUID> uuid;
    if (message->report_info && message->report_info->has_uuid) {
        // The copy below takes a fixed 16 bytes, so the stored length must be checked first.
        if (message->report_info->uuid.len != 16) failVerbatim("Report UUID value is not a standard 16 bytes");
        NSUUID::Bytes bytes;
        std::memcpy(bytes.data(), message->report_info->uuid.data, 16);
        uuid = NSUUID::initWithUUIDBytes(bytes);
    }

    const auto* system = message->system_info;
    if (!system) fail("Crash report is missing System Information section");
    if (!system->os_version) fail("Crash report is missing System Information OS version field");
    // A timestamp of zero stands for an unknown time and gives a null date. The process start time
    // further down has a presence flag of its own, so a zero there is kept as a date.
    auto systemInfo = std::make_shared<CRKReportSystemInfo>(
        enumerationNumber(system->operating_system), system->os_version, optionalText(system->os_build),
        enumerationNumber(system->architecture),
        system->timestamp == 0 ? nullptr
                               : NSDate::dateWithTimeIntervalSince1970(static_cast<double>(system->timestamp)));

    std::shared_ptr<CRKReportMachineInfo> machineInfo;
    if (const auto* machine = message->machine_info)
        machineInfo =
            std::make_shared<CRKReportMachineInfo>(optionalText(machine->model), processor(machine->processor),
                                                   machine->processor_count, machine->logical_processor_count);

    const auto* application = message->application_info;
    if (!application) fail("Crash report is missing Application Information section");
    if (!application->identifier) fail("Crash report is missing Application Information app identifier field");
    if (!application->version) fail("Crash report is missing Application Information app version field");
    auto applicationInfo = std::make_shared<CRKReportApplicationInfo>(application->identifier, application->version);

    // Machine and process information are optional: when the record is absent, the pointer stays
    // null.
    std::shared_ptr<CRKReportProcessInfo> processInfo;
    if (const auto* process = message->process_info)
        processInfo = std::make_shared<CRKReportProcessInfo>(
            optionalText(process->process_name), process->process_id, optionalText(process->process_path),
            process->has_start_time ? dateFromSeconds(process->start_time) : nullptr,
            optionalText(process->parent_process_name), process->parent_process_id, process->native != 0);

    // The signal is the last record: only a truncated report goes without it.
    const auto* signal = message->signal;
    // The absence of the whole signal is accepted, but a signal that is present must have both its
    // name and its code.
    if (signal && !signal->name) fail("Crash report is missing signal name field");
    if (signal && !signal->code) fail("Crash report is missing signal code field");
    std::shared_ptr<CRKReportSignalInfo> signalInfo;
    if (signal) signalInfo = std::make_shared<CRKReportSignalInfo>(signal->name, signal->code, signal->address);

    std::shared_ptr<CRKReportMachExceptionInfo> machInfo;
    // The Mach exception is stored inside the signal record, so without a signal there is none.
    if (const auto* mach = signal ? signal->mach_exception : nullptr) {
        // At most 255 codes are accepted.
        if (mach->n_codes >= 256) fail("Crash report includes too many Mach Exception codes");
        machInfo = std::make_shared<CRKReportMachExceptionInfo>(
            mach->type, std::vector<uint64_t>(mach->codes, mach->codes + mach->n_codes));
    }

    // A cut file may end before its first thread, so an empty list is an error only in a complete
    // report. The same holds for the images below.
    if (message->n_threads == 0 && !truncated) fail("Crash report is missing thread state information");
    std::vector<std::shared_ptr<CRKReportThreadInfo>> threads;
    for (size_t t = 0; t < message->n_threads; ++t) {
        const auto* thread = message->threads[t];
        auto stack = frames(thread->frames, thread->n_frames);
        std::vector<std::shared_ptr<CRKReportRegisterInfo>> registers;
        for (size_t r = 0; r < thread->n_registers; ++r) {
            const auto* reg = thread->registers[r];
            // One unnamed register rejects the whole report, not just its thread.
            if (!reg->name) failVerbatim("Missing register name in register value");
            registers.push_back(std::make_shared<CRKReportRegisterInfo>(reg->name, reg->value));
        }
        // The flag for a thread that did not stop is optional in the message; when absent it reads
        // as false.
        threads.push_back(std::make_shared<CRKReportThreadInfo>(
            thread->thread_number, std::move(stack), thread->crashed != 0, std::move(registers),
            optionalText(thread->name), thread->has_did_not_stop && thread->did_not_stop != 0));
    }

    if (message->n_binary_images == 0 && !truncated) fail("Crash report is missing binary image information");
    std::vector<std::shared_ptr<CRKReportBinaryImageInfo>> images;
    for (size_t i = 0; i < message->n_binary_images; ++i) {
        const auto* image = message->binary_images[i];
        if (!image->name) failVerbatim("Missing image name in image record");
        // This buffer only has to last for the constructor call, which turns the bytes into text.
        // The null pointer passed when there is no identifier keeps that case apart from an empty
        // one.
        std::vector<uint8_t> uuidBytes;
        if (image->has_uuid) uuidBytes.assign(image->uuid.data, image->uuid.data + image->uuid.len);
        images.push_back(std::make_shared<CRKReportBinaryImageInfo>(processor(image->code_type), image->base_address,
                                                                    image->size, image->name,
                                                                    image->has_uuid ? &uuidBytes : nullptr));
    }

    std::shared_ptr<CRKReportExceptionInfo> exceptionInfo;
    if (const auto* exception = message->exception) {
        if (!exception->name) fail("Crash report is missing exception name field");
        if (!exception->reason) fail("Crash report is missing exception reason field");
        // Stays unset when the exception has no frames, so the report holds no stack instead of an
        // empty one.
        std::optional<CRKReportStackFrames> stack;
        if (exception->n_frames) stack = frames(exception->frames, exception->n_frames);
        exceptionInfo = std::make_shared<CRKReportExceptionInfo>(exception->name, exception->reason, std::move(stack));
    }

    return std::make_shared<CRKReport>(std::move(systemInfo), std::move(machineInfo), std::move(applicationInfo),
                                       std::move(processInfo), std::move(signalInfo), std::move(machInfo),
                                       std::move(threads), std::move(images), std::move(exceptionInfo), std::move(uuid),
                                       truncated);
}

// Reads a varint at `at` within `end`; false when it runs past the end or beyond 10 bytes.
bool readVarint(const uint8_t* bytes, size_t end, size_t* at, uint64_t* value) {
    *value = 0;
    // Each byte adds seven bits, lowest first: 0xAC 0x02 gives 44 + (2 << 7) = 300. The position
    // moves on even when the read fails, so callers must not resume from it.
    for (unsigned shift = 0; shift < 70 && *at < end; shift += 7) {
        const uint8_t byte = bytes[(*at)++];
        *value |= static_cast<uint64_t>(byte & 0x7F) << (shift < 64 ? shift : 63);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

// Where each whole top-level field of the message ends, in order, up to the first that the bytes
// do not hold whole (or that is no field at all).
std::vector<size_t> wholeFieldEnds(const uint8_t* bytes, size_t length) {
    // For the bytes 08 01 12 03 61 62 the result is {2}: the first field ends at 2, while the
    // second announces three bytes and only two are left. Only the top level is looked at; the
    // content of nested messages is not checked.
    std::vector<size_t> ends;
    size_t at = 0;
    while (at < length) {
        uint64_t key, value;
        // A field number of zero is not valid, so a stretch of zero bytes ends the scan here.
        if (!readVarint(bytes, length, &at, &key) || key >> 3 == 0) break;
        bool whole;
        switch (key & 7) {
            case 0:
                whole = readVarint(bytes, length, &at, &value);
                break;
            case 1:
                // The position never passes the length, so the subtraction cannot wrap. Comparing
                // what is left, instead of adding to the position, also keeps a huge length in the
                // next case from overflowing.
                whole = length - at >= 8;
                at += whole ? 8 : 0;
                break;
            case 2:
                whole = readVarint(bytes, length, &at, &value) && value <= length - at;
                at += whole ? value : 0;
                break;
            case 5:
                whole = length - at >= 4;
                at += whole ? 4 : 0;
                break;
            // The remaining wire types, groups among them, have no length that could be skipped,
            // so the scan stops at them.
            default:
                whole = false;
                break;
        }
        if (!whole) break;
        ends.push_back(at);
    }
    return ends;
}

using Message = std::unique_ptr<Crk__CrashReport, MessageDeleter>;

// The message of a file that ends inside a record: its whole records up to the first one that does
// not decode on its own (a record the writer left with a hole, as a size limit can).
Message unpackWholeRecords(const uint8_t* bytes, const std::vector<size_t>& ends) {
    // End of the prefix known to decode. It moves only past a record that unpacked on its own, so
    // everything before it is usable.
    size_t kept = 0;
    for (size_t end : ends) {
        // The trial message is freed at the end of each round; only its success matters.
        Message record(crk__crash_report__unpack(nullptr, end - kept, bytes + kept));
        if (!record) break;
        kept = end;
    }
    if (kept == 0) return nullptr;
    // The whole prefix is unpacked again in one call, so that repeated records such as threads and
    // images are gathered into a single message.
    return Message(crk__crash_report__unpack(nullptr, kept, bytes));
}

}  // namespace

// Passes the data's bytes on without copying them; they are needed only during the call.
std::shared_ptr<CRKReport> CRKReport::reportWithData(const NSData& data, std::shared_ptr<NSError>* error) {
    return reportWithBytes(data.bytes(), data.length(), error);
}

std::shared_ptr<CRKReport> CRKReport::reportWithBytes(const uint8_t* bytes, size_t length,
                                                      std::shared_ptr<NSError>* error) {
    // Only Invalid is caught here. Any other exception, such as a failed allocation, passes on to
    // the caller.
    try {
        // The header takes 8 bytes, so a file needs at least one more to have a body. The check
        // must come first, as the next ones read all 8.
        if (length <= 8) fail("Could not decode truncated crash log");
        // The 7-byte magic field: "crk" and zero bytes (the version follows at offset 7).
        if (std::memcmp(bytes, "crk\0\0\0\0", 7) != 0) fail("Could not decode invalid crash log header");
        // Only version 1 is accepted. The message names the version found, so it is formatted here
        // instead of going through fail.
        if (bytes[7] != 1)
            throw Invalid{
                NSString::stringWithFormat(
                    NSLocalizedString("Could not decode unsupported crash report version: %d", "")->UTF8String(),
                    static_cast<int>(bytes[7]))
                    ->UTF8String()};
        // A file that ends inside a record, or one without the last record (the signal), is a report
        // whose writing a fault ended.
        const std::vector<size_t> ends = wholeFieldEnds(bytes + 8, length - 8);
        // The last whole field reaches exactly to the end of the body, so no record was cut. A
        // body without any whole field goes the other way and fails as truncated.
        if (!ends.empty() && ends.back() == length - 8) {
            Message message(crk__crash_report__unpack(nullptr, length - 8, bytes + 8));
            if (!message) fail("An unknown error occured decoding the crash report");
            // All fields are whole, but the file may have ended between two records. A missing
            // signal shows that, and the report is then marked as truncated.
            return decode(message.get(), !message->signal);
        }
        Message message = unpackWholeRecords(bytes + 8, ends);
        // Null means that not even the first record could be used.
        if (!message) fail("Could not decode truncated crash log");
        return decode(message.get(), true);
    } catch (const Invalid& invalid) {
        // The caller learns of the failure from the null result; the error object carries the
        // reason.
        crk_populate_error(error, static_cast<crk_error_t>(CRKReporterErrorCrashReportInvalid), invalid.description,
                           nullptr);
        return nullptr;
    }
}
