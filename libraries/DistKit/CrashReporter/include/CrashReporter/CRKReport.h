// A crash report file decoded into immutable model objects. CRKReport unpacks the
// bytes with protobuf-c, checks what the format requires and copies every value
// into the model; a failure gives nil and an error of CRKReporterErrorDomain with
// code 2 (CRKReporterErrorCrashReportInvalid).
//
// A report whose writing a fault ended (the file stops inside a record, or after
// a whole record but before the signal, the writer's last) is read up to its last
// whole record and marked truncated: it needs its system and application records,
// and may lack threads, images and the signal, which come later in the file. A
// report cut before those two records gives the error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

// Gives the tree through which a decoded crash log is read: one CRKReport holds its sections, its
// threads hold frames and registers, and a frame can carry a symbol. Each object takes its values
// in its constructor and offers only const getters, so a finished report has no order of calls to
// keep. Child objects are handed out as shared pointers, so a section or image taken from a report
// stays valid after the report is released. A missing object shows as a null pointer, a missing
// string or exception stack as an empty optional. A reader that starts from a program counter uses
// imageForAddress to find the binary it belongs to.
class NSData;
class NSDate;
class NSError;
class NSUUID;

// The codes of CRKReporterErrorDomain (CRKSystemInfo.h holds the domain).
enum CRKReporterError : long {
    // The numbers are what callers see as the code of the NSError, so an existing entry must keep
    // its value.
    CRKReporterErrorUnknown = 0,
    // Failed system calls end up here, such as a signal handler that cannot be installed; the
    // POSIX error goes with it.
    CRKReporterErrorOperatingSystem = 1,
    CRKReporterErrorCrashReportInvalid = 2,
    // Enabling a crash reporter a second time in the same process fails with this code.
    CRKReporterErrorResourceBusy = 3,
};

// Serves two places: the processor of the machine and the code type of a binary image. The numbers
// are stored as given, without a check or a mapping to names, so a value unknown to the reader
// still comes through unchanged.
class CRKReportProcessorInfo : public NSObject {
public:
    CRKReportProcessorInfo(int32_t typeEncoding, uint64_t type, uint64_t subtype)
        : typeEncoding_(typeEncoding), type_(type), subtype_(subtype) {}
    int32_t typeEncoding() const { return typeEncoding_; }
    uint64_t type() const { return type_; }
    uint64_t subtype() const { return subtype_; }
    // The name is a literal here and in the classes below, so renaming a class means changing its
    // string by hand.
    std::string className() const override { return "CRKReportProcessorInfo"; }

private:
    int32_t typeEncoding_;
    uint64_t type_, subtype_;
};

class CRKReportSystemInfo : public NSObject {
public:
    // The version is a plain string while the build is optional: test the build before using it,
    // and note that a missing version could not be told from an empty one by the type alone.
    CRKReportSystemInfo(int32_t operatingSystem, std::string operatingSystemVersion,
                        std::optional<std::string> operatingSystemBuild, int32_t architecture,
                        std::shared_ptr<NSDate> timestamp);
    int32_t operatingSystem() const { return operatingSystem_; }
    const std::string& operatingSystemVersion() const { return operatingSystemVersion_; }
    const std::optional<std::string>& operatingSystemBuild() const { return operatingSystemBuild_; }
    int32_t architecture() const { return architecture_; }
    // Nil when the report has no time.
    std::shared_ptr<NSDate> timestamp() const { return timestamp_; }
    std::string className() const override { return "CRKReportSystemInfo"; }

private:
    int32_t operatingSystem_;
    std::string operatingSystemVersion_;
    std::optional<std::string> operatingSystemBuild_;
    int32_t architecture_;
    std::shared_ptr<NSDate> timestamp_;
};

class CRKReportMachineInfo : public NSObject {
public:
    // The string and the pointer are taken by value and moved into place, so a caller that passes
    // temporaries pays for no copy. The two counts are neighbouring parameters of the same type:
    // swapping them still compiles.
    CRKReportMachineInfo(std::optional<std::string> modelName, std::shared_ptr<CRKReportProcessorInfo> processorInfo,
                         uint64_t processorCount, uint64_t logicalProcessorCount)
        : modelName_(std::move(modelName)),
          processorInfo_(std::move(processorInfo)),
          processorCount_(processorCount),
          logicalProcessorCount_(logicalProcessorCount) {}
    const std::optional<std::string>& modelName() const { return modelName_; }
    // The constructor accepts a null pointer here, so test the result before reading through it.
    std::shared_ptr<CRKReportProcessorInfo> processorInfo() const { return processorInfo_; }
    uint64_t processorCount() const { return processorCount_; }
    uint64_t logicalProcessorCount() const { return logicalProcessorCount_; }
    std::string className() const override { return "CRKReportMachineInfo"; }

private:
    std::optional<std::string> modelName_;
    std::shared_ptr<CRKReportProcessorInfo> processorInfo_;
    uint64_t processorCount_, logicalProcessorCount_;
};

class CRKReportApplicationInfo : public NSObject {
public:
    CRKReportApplicationInfo(std::string applicationIdentifier, std::string applicationVersion)
        : applicationIdentifier_(std::move(applicationIdentifier)),
          applicationVersion_(std::move(applicationVersion)) {}
    // The reference points into this object. Copy the string if it has to outlive the info object,
    // unlike the shared pointers other getters return, which keep their target alive.
    const std::string& applicationIdentifier() const { return applicationIdentifier_; }
    const std::string& applicationVersion() const { return applicationVersion_; }
    std::string className() const override { return "CRKReportApplicationInfo"; }

private:
    std::string applicationIdentifier_, applicationVersion_;
};

class CRKReportProcessInfo : public NSObject {
public:
    // Names, path and start time can each be absent independently of the others. The two process
    // IDs are plain numbers, so the type itself cannot say that an ID was missing.
    CRKReportProcessInfo(std::optional<std::string> processName, uint64_t processID,
                         std::optional<std::string> processPath, std::shared_ptr<NSDate> processStartTime,
                         std::optional<std::string> parentProcessName, uint64_t parentProcessID, bool native);
    const std::optional<std::string>& processName() const { return processName_; }
    uint64_t processID() const { return processID_; }
    const std::optional<std::string>& processPath() const { return processPath_; }
    std::shared_ptr<NSDate> processStartTime() const { return processStartTime_; }
    const std::optional<std::string>& parentProcessName() const { return parentProcessName_; }
    uint64_t parentProcessID() const { return parentProcessID_; }
    bool native() const { return native_; }
    std::string className() const override { return "CRKReportProcessInfo"; }

private:
    std::optional<std::string> processName_;
    uint64_t processID_;
    std::optional<std::string> processPath_;
    std::shared_ptr<NSDate> processStartTime_;
    std::optional<std::string> parentProcessName_;
    uint64_t parentProcessID_;
    bool native_;
};

// Name and code are text, not the integer constants of signal.h, so compare them as strings.
class CRKReportSignalInfo : public NSObject {
public:
    CRKReportSignalInfo(std::string name, std::string code, uint64_t address)
        : name_(std::move(name)), code_(std::move(code)), address_(address) {}
    const std::string& name() const { return name_; }
    const std::string& code() const { return code_; }
    // Zero is a possible fault address, as in a null dereference, so it does not by itself mean
    // that no address was recorded.
    uint64_t address() const { return address_; }
    std::string className() const override { return "CRKReportSignalInfo"; }

private:
    std::string name_, code_;
    uint64_t address_;
};

class CRKReportMachExceptionInfo : public NSObject {
public:
    // Any number of codes is accepted, including none, so check the size before indexing. They are
    // held unsigned: a code of -1 reads as 18446744073709551615.
    CRKReportMachExceptionInfo(uint64_t type, std::vector<uint64_t> codes) : type_(type), codes_(std::move(codes)) {}
    uint64_t type() const { return type_; }
    const std::vector<uint64_t>& codes() const { return codes_; }
    std::string className() const override { return "CRKReportMachExceptionInfo"; }

private:
    uint64_t type_;
    std::vector<uint64_t> codes_;
};

class CRKReportSymbolInfo : public NSObject {
public:
    // The end may be 0, so test it before computing a size: with start 0x1000 and end 0, end minus
    // start wraps to 0xfffffffffffff000.
    CRKReportSymbolInfo(std::string symbolName, uint64_t startAddress, uint64_t endAddress)
        : symbolName_(std::move(symbolName)), startAddress_(startAddress), endAddress_(endAddress) {}
    const std::string& symbolName() const { return symbolName_; }
    uint64_t startAddress() const { return startAddress_; }
    // 0 when unknown.
    uint64_t endAddress() const { return endAddress_; }
    std::string className() const override { return "CRKReportSymbolInfo"; }

private:
    std::string symbolName_;
    uint64_t startAddress_, endAddress_;
};

// A frame knows neither its index nor its image. The index is its position in the list that holds
// it, and the image comes from passing the instruction pointer to CRKReport::imageForAddress.
class CRKReportStackFrameInfo : public NSObject {
public:
    CRKReportStackFrameInfo(uint64_t instructionPointer, std::shared_ptr<CRKReportSymbolInfo> symbolInfo)
        : instructionPointer_(instructionPointer), symbolInfo_(std::move(symbolInfo)) {}
    uint64_t instructionPointer() const { return instructionPointer_; }
    // Null for a frame without a symbol; the instruction pointer is then all there is to show.
    std::shared_ptr<CRKReportSymbolInfo> symbolInfo() const { return symbolInfo_; }
    std::string className() const override { return "CRKReportStackFrameInfo"; }

private:
    uint64_t instructionPointer_;
    std::shared_ptr<CRKReportSymbolInfo> symbolInfo_;
};

using CRKReportStackFrames = std::vector<std::shared_ptr<CRKReportStackFrameInfo>>;

// Registers are name and value pairs in a list, so finding one by name means scanning the list,
// and the list's order is the order they were added in.
class CRKReportRegisterInfo : public NSObject {
public:
    CRKReportRegisterInfo(std::string registerName, uint64_t registerValue)
        : registerName_(std::move(registerName)), registerValue_(registerValue) {}
    const std::string& registerName() const { return registerName_; }
    uint64_t registerValue() const { return registerValue_; }
    std::string className() const override { return "CRKReportRegisterInfo"; }

private:
    std::string registerName_;
    uint64_t registerValue_;
};

class CRKReportThreadInfo : public NSObject {
public:
    // The last two parameters have defaults, so a call with four arguments makes an unnamed thread
    // that counts as stopped in time.
    CRKReportThreadInfo(int64_t threadNumber, CRKReportStackFrames stackFrames, bool crashed,
                        std::vector<std::shared_ptr<CRKReportRegisterInfo>> registers,
                        std::optional<std::string> threadName = std::nullopt, bool didNotStop = false)
        : threadNumber_(threadNumber),
          stackFrames_(std::move(stackFrames)),
          crashed_(crashed),
          registers_(std::move(registers)),
          threadName_(std::move(threadName)),
          didNotStop_(didNotStop) {}
    int64_t threadNumber() const { return threadNumber_; }
    // An empty list does not explain itself: read it together with didNotStop, which tells a
    // thread that could not be sampled from one that merely has no frames.
    const CRKReportStackFrames& stackFrames() const { return stackFrames_; }
    // Marks the thread the report is about, which need not have failed: a live report sets it on
    // the calling or the chosen thread. Nothing in these types limits it to one thread.
    bool crashed() const { return crashed_; }
    // Empty for a thread that did not crash.
    const std::vector<std::shared_ptr<CRKReportRegisterInfo>>& registers() const { return registers_; }
    // The thread's kernel name; nullopt in a report that does not carry it.
    const std::optional<std::string>& threadName() const { return threadName_; }
    // The thread did not stop for the report in time: it has no frames.
    bool didNotStop() const { return didNotStop_; }
    std::string className() const override { return "CRKReportThreadInfo"; }

private:
    int64_t threadNumber_;
    CRKReportStackFrames stackFrames_;
    bool crashed_;
    std::vector<std::shared_ptr<CRKReportRegisterInfo>> registers_;
    std::optional<std::string> threadName_;
    bool didNotStop_;
};

class CRKReportBinaryImageInfo : public NSObject {
public:
    // The UUID's bytes, when given, become 32 lower-case hexadecimal digits.
    CRKReportBinaryImageInfo(std::shared_ptr<CRKReportProcessorInfo> codeType, uint64_t baseAddress, uint64_t size,
                             std::string name, const std::vector<uint8_t>* uuid);
    std::shared_ptr<CRKReportProcessorInfo> codeType() const { return codeType_; }
    uint64_t imageBaseAddress() const { return imageBaseAddress_; }
    // The image covers base up to but not including base + size, so an image of size 0 holds no
    // address.
    uint64_t imageSize() const { return imageSize_; }
    const std::string& imageName() const { return imageName_; }
    bool hasImageUUID() const { return imageUUID_.has_value(); }
    // The digits have no dashes: bytes that begin 0xAB 0x01 give a string that begins "ab01".
    // Bring a dashed or upper-case UUID into this form before comparing. Reading the value of an
    // empty optional throws, so ask hasImageUUID first.
    const std::optional<std::string>& imageUUID() const { return imageUUID_; }
    std::string className() const override { return "CRKReportBinaryImageInfo"; }

private:
    std::shared_ptr<CRKReportProcessorInfo> codeType_;
    uint64_t imageBaseAddress_, imageSize_;
    std::string imageName_;
    std::optional<std::string> imageUUID_;
};

// An uncaught NSException is recorded before the process aborts, so in such a report these details
// stand beside a SIGABRT signal and say more about the cause than the signal does.
class CRKReportExceptionInfo : public NSObject {
public:
    CRKReportExceptionInfo(std::string exceptionName, std::string exceptionReason,
                           std::optional<CRKReportStackFrames> stackFrames = std::nullopt)
        : exceptionName_(std::move(exceptionName)),
          exceptionReason_(std::move(exceptionReason)),
          stackFrames_(std::move(stackFrames)) {}
    const std::string& exceptionName() const { return exceptionName_; }
    const std::string& exceptionReason() const { return exceptionReason_; }
    // Nil when the exception has no frames.
    const std::optional<CRKReportStackFrames>& stackFrames() const { return stackFrames_; }
    std::string className() const override { return "CRKReportExceptionInfo"; }

private:
    std::string exceptionName_, exceptionReason_;
    // Unlike a thread's plain vector, this tells "no stack" (nullopt) from a stack with zero
    // frames, so a reader may have to test for both.
    std::optional<CRKReportStackFrames> stackFrames_;
};

class CRKReport : public NSObject {
public:
    // Nil and, when asked for, the error for bytes that are no valid report.
    [[nodiscard]] static std::shared_ptr<CRKReport> reportWithData(const NSData& data, std::shared_ptr<NSError>* error);
    // Since the model holds copies, the buffer may be released once this returns. Test the result
    // for nil to detect failure; the error only explains it.
    [[nodiscard]] static std::shared_ptr<CRKReport> reportWithBytes(const uint8_t* bytes, size_t length,
                                                                    std::shared_ptr<NSError>* error);
    // A report made of model objects (formatter tests build their reports this way).
    CRKReport(std::shared_ptr<CRKReportSystemInfo> systemInfo, std::shared_ptr<CRKReportMachineInfo> machineInfo,
              std::shared_ptr<CRKReportApplicationInfo> applicationInfo,
              std::shared_ptr<CRKReportProcessInfo> processInfo, std::shared_ptr<CRKReportSignalInfo> signalInfo,
              std::shared_ptr<CRKReportMachExceptionInfo> machExceptionInfo,
              std::vector<std::shared_ptr<CRKReportThreadInfo>> threads,
              std::vector<std::shared_ptr<CRKReportBinaryImageInfo>> images,
              std::shared_ptr<CRKReportExceptionInfo> exceptionInfo, std::shared_ptr<NSUUID> uuidRef,
              bool truncated = false);

    std::shared_ptr<CRKReportSystemInfo> systemInfo() const { return systemInfo_; }
    // Machine, process and exception information have such a test. The signal, the Mach exception
    // and the UUID have none, so compare those pointers with null directly.
    bool hasMachineInfo() const { return machineInfo_ != nullptr; }
    std::shared_ptr<CRKReportMachineInfo> machineInfo() const { return machineInfo_; }
    std::shared_ptr<CRKReportApplicationInfo> applicationInfo() const { return applicationInfo_; }
    bool hasProcessInfo() const { return processInfo_ != nullptr; }
    std::shared_ptr<CRKReportProcessInfo> processInfo() const { return processInfo_; }
    // Nil only in a truncated report.
    std::shared_ptr<CRKReportSignalInfo> signalInfo() const { return signalInfo_; }
    std::shared_ptr<CRKReportMachExceptionInfo> machExceptionInfo() const { return machExceptionInfo_; }
    // The position in this list is not the thread's number; ask the entry for threadNumber.
    const std::vector<std::shared_ptr<CRKReportThreadInfo>>& threads() const { return threads_; }
    const std::vector<std::shared_ptr<CRKReportBinaryImageInfo>>& images() const { return images_; }
    bool hasExceptionInfo() const { return exceptionInfo_ != nullptr; }
    std::shared_ptr<CRKReportExceptionInfo> exceptionInfo() const { return exceptionInfo_; }
    std::shared_ptr<NSUUID> uuidRef() const { return uuidRef_; }
    // Whether the file ended inside a record: the report holds the whole records before it.
    bool truncated() const { return truncated_; }

    // The first image whose range (base <= address < base + size) holds the address; nil when none.
    std::shared_ptr<CRKReportBinaryImageInfo> imageForAddress(uint64_t address) const;

    std::string className() const override { return "CRKReport"; }

private:
    std::shared_ptr<CRKReportSystemInfo> systemInfo_;
    std::shared_ptr<CRKReportMachineInfo> machineInfo_;
    std::shared_ptr<CRKReportApplicationInfo> applicationInfo_;
    std::shared_ptr<CRKReportProcessInfo> processInfo_;
    std::shared_ptr<CRKReportSignalInfo> signalInfo_;
    std::shared_ptr<CRKReportMachExceptionInfo> machExceptionInfo_;
    std::vector<std::shared_ptr<CRKReportThreadInfo>> threads_;
    // The order matters to imageForAddress, which takes the first match. With one image at 0x1000
    // of size 0x3000 and another at 0x2000 of size 0x1000, both hold 0x2800 and the one listed
    // first is returned. Address 0x4000 lies in neither, because the end is exclusive.
    std::vector<std::shared_ptr<CRKReportBinaryImageInfo>> images_;
    std::shared_ptr<CRKReportExceptionInfo> exceptionInfo_;
    std::shared_ptr<NSUUID> uuidRef_;
    // The constructor's default is false, so a report built by hand counts as whole unless told
    // otherwise. When this is set, check the signal for null and expect threads or images to be
    // incomplete.
    bool truncated_;
};
