/*
 * Builds a multipart/form-data body in a temporary file and attaches it to a request. The stream
 * opens in the constructor, each part is added through appendPartWithHeaders, and finalizing
 * writes the closing boundary, closes the stream and sets the headers and body stream. Parts must
 * therefore be added before finalizing. The file offset is the only record of progress: 0 means
 * that no part has been written yet.
 */
#include "NKNetworking/NKMultipartFormData.h"

#include <mutex>

#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSStream.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "NKIdentifiers.h"

namespace {

constexpr char kLineEnd[] = "\r\n";

// The upload folder, made once per process.
std::string uploadFolder() {
    static std::once_flag once;
    static auto* folder = new std::string();
    // call_once makes concurrent first callers wait until the creation has been tried. A failure
    // is logged and the path is returned all the same.
    std::call_once(once, [] {
        *folder = NSTemporaryDirectory()->stringByAppendingPathComponent(NKIdentifier("networking.uploads"))->text();
        std::shared_ptr<NSError> error;
        if (!NSFileManager::defaultManager()->createDirectoryAtPath(*folder, true, nullptr, &error))
            NSLogFormat("Failed to create multipart temporary file directory at %@", *folder);
    });
    return *folder;
}

// The type a file's extension names; "application/octet-stream" for others.
std::string MIMETypeForExtension(std::string extension) {
    // Lowercasing lets "JPG" match "jpg". The cast to unsigned char is needed because tolower is
    // undefined for negative char values, which the bytes of a non-ASCII extension can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> types[] = {
        {"txt", "text/plain"},        {"html", "text/html"},      {"htm", "text/html"},
        {"json", "application/json"}, {"xml", "application/xml"}, {"plist", "application/x-plist"},
        {"pdf", "application/pdf"},   {"png", "image/png"},       {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},       {"zip", "application/zip"},
    };
    for (const auto& [known, type] : types)
        if (extension == known) return type;
    return "application/octet-stream";
}

}  // namespace

NKMultipartFormData::NKMultipartFormData(std::shared_ptr<NSMutableURLRequest> request, NSStringEncoding encoding)
    : request_(std::move(request)), stringEncoding_(encoding) {
    // A unique name per form keeps uploads built at the same time out of each other's files.
    auto name = NSProcessInfo::processInfo()->globallyUniqueString()->text();
    temporaryFilePath_ = NSStr(uploadFolder())->stringByAppendingPathComponent(name)->text();
    outputStream_ = NSOutputStream::outputStreamToFileAtPath(temporaryFilePath_, false);
    outputStream_->open();
}

// Also covers a form that is dropped without being finalized.
NKMultipartFormData::~NKMultipartFormData() { outputStream_->close(); }

unsigned long long NKMultipartFormData::offset() const {
    auto position = as<NSNumber>(outputStream_->propertyForKey(NSStreamFileCurrentOffsetKey));
    return position ? position->unsignedLongLongValue() : 0;
}

void NKMultipartFormData::appendPartWithHeaders(const Headers& headers, const std::shared_ptr<NSData>& body) {
    // The line break before a boundary belongs to the boundary, not to the body ahead of it, so
    // only the first part goes without. Two parts with boundary B give "--B", headers, blank line,
    // body, line break, "--B", and so on.
    if (offset() == 0)
        appendString(NSString::stringWithFormat("--%@%@", kNKMultipartFormBoundary, kLineEnd)->text());
    else
        appendString(NSString::stringWithFormat("%@--%@%@", kLineEnd, kNKMultipartFormBoundary, kLineEnd)->text());
    for (const auto& [field, value] : headers)
        appendString(NSString::stringWithFormat("%@: %@%@", field, value, kLineEnd)->text());
    // The empty line ends the headers; without it the body would be read as more header fields.
    appendString(kLineEnd);
    appendData(body);
}

void NKMultipartFormData::appendPartWithFormData(const std::shared_ptr<NSData>& data, const std::string& name) {
    appendPartWithHeaders({{"Content-Disposition", NSString::stringWithFormat("form-data; name=\"%@\"", name)->text()}},
                          data);
}

void NKMultipartFormData::appendPartWithFileData(const std::shared_ptr<NSData>& data, const std::string& name,
                                                 const std::string& fileName, const std::string& mimeType) {
    appendPartWithHeaders(
        {{"Content-Disposition",
          NSString::stringWithFormat("form-data; name=\"%@\"; filename=\"%@\"", name, fileName)->text()},
         {"Content-Type", mimeType}},
        data);
}

bool NKMultipartFormData::appendPartWithFileURL(const std::shared_ptr<NSURL>& fileURL, const std::string& name,
                                                std::shared_ptr<NSError>* error) {
    if (!fileURL || !fileURL->isFileURL()) {
        // The caller may pass a null error pointer. The failing URL is added only when there is
        // one, as a null URL also lands here.
        if (error) {
            auto info = NSMutableDictionary::dictionary();
            if (fileURL) info->setObjectForKey(fileURL, NSURLErrorFailingURLErrorKey);
            info->setObjectForKey(
                NSBundle::mainBundle()->localizedStringForKey("Expected URL to be a file URL", "", ""),
                NSLocalizedFailureReasonErrorKey);
            *error = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadURL, info->copy());
        }
        return false;
    }
    auto path = fileURL->path();
    std::shared_ptr<NSError> readError;
    // Read in full before anything is written, so a file that can't be read leaves the form as it
    // was.
    auto data = NSData::dataWithContentsOfFile(path->text(), &readError);
    if (!data) {
        if (error) *error = readError;
        return false;
    }
    appendPartWithFileData(data, name, path->lastPathComponent()->text(),
                           MIMETypeForExtension(path->pathExtension()->text()));
    return true;
}

void NKMultipartFormData::appendString(const std::string& text) {
    appendData(NSStr(text)->dataUsingEncoding(stringEncoding_));
}

void NKMultipartFormData::appendData(const std::shared_ptr<NSData>& data) {
    // Null or empty data writes nothing, so a part may consist of headers alone.
    if (!data || data->length() == 0 || !outputStream_->hasSpaceAvailable()) return;
    outputStream_->write(data->bytes(), data->length());
}

std::shared_ptr<NSMutableURLRequest> NKMultipartFormData::requestByFinalizingMultipartFormData() {
    // A form without parts leaves the request as it was given, with no body stream or multipart
    // header added.
    if (offset() == 0) {
        outputStream_->close();
        return request_;
    }
    appendString(NSString::stringWithFormat("%@--%@--%@", kLineEnd, kNKMultipartFormBoundary, kLineEnd)->text());
    // Taken after the closing boundary, so Content-Length counts that as well.
    unsigned long long size = offset();
    outputStream_->close();
    request_->setValueForHTTPHeaderField(
        NSString::stringWithFormat("multipart/form-data; boundary=%@", kNKMultipartFormBoundary), "Content-Type");
    request_->setValueForHTTPHeaderField(NSString::stringWithFormat("%llu", size), "Content-Length");
    request_->setHTTPBodyStream(NSInputStream::inputStreamWithFileAtPath(temporaryFilePath_));
    return request_;
}
