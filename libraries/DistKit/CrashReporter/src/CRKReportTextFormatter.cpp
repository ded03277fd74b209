/*
 * Renders a crash report as text, either whole or one stack frame at a time. Both string functions
 * pass the same fixed options to the shared crash text code, so a frame formatted alone follows
 * the same settings as one inside a full report. formatReport builds on the full string and
 * encodes it with the formatter's own encoding, converting piece by piece when the text as a whole
 * cannot be encoded.
 */
#include "CrashReporter/CRKReportTextFormatter.h"

#include "CrashReporter/CRKCrashText.h"
#include "CrashReporter/CRKReport.h"
#include "Foundation/NSData.h"

namespace {

CRKCrashTextOptions reporterOptions() {
    CRKCrashTextOptions options;
    options.crashReporterKey = "TODO";
    options.hideHomeFolder = false;
    options.fixedDatePattern = false;
    options.selectorImages = nullptr;
    options.registersOfLastCrashedThread = true;
    options.cutImageColumn = false;
    options.symbolsInAppImages = true;
    options.appImagesByContainer = false;
    options.arm64Subtype13IsArmv8 = true;
    return options;
}

}  // namespace

std::string CRKReportTextFormatter::stringValueForCrashReport(const CRKReport& report, int32_t /*textFormat*/) {
    return CRKCrashText(report, reporterOptions());
}

std::string CRKReportTextFormatter::formatStackFrame(const CRKReportStackFrameInfo& frame, size_t index,
                                                     const CRKReport& report, bool lp64) {
    return CRKCrashTextFrameLine(frame, index, report, lp64, reporterOptions());
}

std::shared_ptr<NSData> CRKReportTextFormatter::formatReport(const CRKReport& report, std::shared_ptr<NSError>*) const {
    auto text = NSString::stringWithText(stringValueForCrashReport(report, textFormat_));
    if (auto data = text->dataUsingEncoding(stringEncoding_)) return data;
    // A lossy conversion: each character the encoding cannot hold becomes "?".
    std::vector<uint8_t> bytes;
    const size_t length = text->length();
    // Walks by composed sequences, not by single units, so a surrogate pair or a base letter with
    // its accent is never split. With ASCII, an "e" followed by a combining accent is one sequence
    // of length 2 and gives a single "?".
    for (size_t at = 0; at < length;) {
        const NSRange sequence = text->rangeOfComposedCharacterSequenceAtIndex(at);
        auto piece = text->substringWithRange(sequence)->dataUsingEncoding(stringEncoding_);
        if (piece)
            bytes.insert(bytes.end(), piece->bytes(), piece->bytes() + piece->length());
        else
            bytes.push_back('?');
        at = sequence.location + sequence.length;
    }
    return std::make_shared<NSData>(std::move(bytes));
}
