// The crash reporter's own formatter: the crash-log text of CRKCrashText.h with
// the reporter's choices (the key "TODO", paths as recorded, the date's own
// description, no selector hint, the registers of the last crashed thread, image
// names never cut, symbols in every image, "armv8"), handed out as bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class CRKReport;
class CRKReportStackFrameInfo;
class NSData;
class NSError;

// A formatter that hands a report out as bytes.
class CRKReportFormatter {
public:
    virtual ~CRKReportFormatter() = default;
    virtual std::shared_ptr<NSData> formatReport(const CRKReport& report, std::shared_ptr<NSError>* error) const = 0;
};

class CRKReportTextFormatter : public NSObject, public CRKReportFormatter {
public:
    CRKReportTextFormatter(int32_t textFormat, NSStringEncoding stringEncoding)
        : textFormat_(textFormat), stringEncoding_(stringEncoding) {}

    // The text in the formatter's encoding; characters the encoding lacks become "?". The error
    // place is never written.
    std::shared_ptr<NSData> formatReport(const CRKReport& report, std::shared_ptr<NSError>* error) const override;

    // The text (the format code is not consulted: there is one layout).
    static std::string stringValueForCrashReport(const CRKReport& report, int32_t textFormat);
    static std::string formatStackFrame(const CRKReportStackFrameInfo& frame, size_t index, const CRKReport& report,
                                        bool lp64);

    std::string className() const override { return "CRKReportTextFormatter"; }

private:
    int32_t textFormat_;
    NSStringEncoding stringEncoding_;
};
