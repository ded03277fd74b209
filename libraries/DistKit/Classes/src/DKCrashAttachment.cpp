/*
 * Holds a named piece of data with its content type that the app adds to a crash report, and moves
 * it into and out of a keyed archive. DKCrashManager archives it beside the report and registers
 * the class before reading it back.
 */
#include "DistKit/DKCrashAttachment.h"

#include "Foundation/NSCoder.h"
#include "Foundation/NSData.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSString.h"

std::shared_ptr<DKCrashAttachment> DKCrashAttachment::initWithFilename(std::string filename,
                                                                       std::shared_ptr<NSData> attachmentData,
                                                                       std::string contentType) {
    return std::make_shared<DKCrashAttachment>(std::move(filename), std::move(attachmentData), std::move(contentType));
}

// Null data is replaced by an empty data object, so attachmentData_ is not null after construction
// and can be encoded without a test.
DKCrashAttachment::DKCrashAttachment(std::string filename, std::shared_ptr<NSData> attachmentData,
                                     std::string contentType)
    : filename_(std::move(filename)),
      attachmentData_(attachmentData ? std::move(attachmentData) : NSData::data()),
      contentType_(std::move(contentType)) {}

void DKCrashAttachment::encodeWithCoder(NSCoder& coder) const {
    coder.encodeObject(NSString::stringWithText(filename_), "filename");
    coder.encodeObject(attachmentData_, "data");
    coder.encodeObject(NSString::stringWithText(contentType_), "contentType");
}

void DKCrashAttachment::registerForUnarchiving() {
    NSKeyedUnarchiver::registerClass("DKCrashAttachment", [](NSCoder& coder) -> id {
        const auto filename = coder.decodeObjectOfClass<NSString>("filename");
        const auto data = coder.decodeObjectOfClass<NSData>("data");
        const auto contentType = coder.decodeObjectOfClass<NSString>("contentType");
        // All three values are required: an archive that lacks one gives no attachment rather than
        // a partly filled one.
        if (!filename || !data || !contentType) return nullptr;
        return std::make_shared<DKCrashAttachment>(filename->text(), data, contentType->text());
    });
}
