// One binary attachment of a crash report: a file name, the bytes and their MIME
// type, fixed at creation. Kept next to a pending report in a keyed archive
// (keys "filename", "data" and "contentType").
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSCoding.h"
#include "Foundation/NSObject.h"

class NSCoder;
class NSData;

class DKCrashAttachment : public NSObject, public NSCoding {
public:
    // initWithFilename:attachmentData:contentType:
    static std::shared_ptr<DKCrashAttachment> initWithFilename(std::string filename,
                                                               std::shared_ptr<NSData> attachmentData,
                                                               std::string contentType);
    DKCrashAttachment(std::string filename, std::shared_ptr<NSData> attachmentData, std::string contentType);

    const std::string& filename() const { return filename_; }
    // Never nil: an attachment made without bytes holds empty data.
    const std::shared_ptr<NSData>& attachmentData() const { return attachmentData_; }
    const std::string& contentType() const { return contentType_; }

    void encodeWithCoder(NSCoder& coder) const override;
    // Registers the class with the keyed unarchiver (once is enough; again does no harm). A stored
    // attachment whose values are missing or of the wrong kind does not decode.
    static void registerForUnarchiving();

    std::string className() const override { return "DKCrashAttachment"; }

private:
    std::string filename_;
    std::shared_ptr<NSData> attachmentData_;
    std::string contentType_;
};
