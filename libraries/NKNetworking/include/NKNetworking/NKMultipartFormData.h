// A "multipart/form-data" request body, written part by part into a file in
// the upload folder (<temporary folder>/<prefix>.networking.uploads) and sent
// from that file as the request's body stream, so that large uploads never sit
// in memory.
//
// Layout: "--" boundary CRLF before the first part and CRLF "--" boundary CRLF
// before every later one; each header as "Name: value" CRLF; an empty line; the
// body bytes; after the last part CRLF "--" boundary "--" CRLF. The boundary is
// kNKMultipartFormBoundary. Upload files are left in the folder.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class NSData;
class NSError;
class NSMutableURLRequest;
class NSOutputStream;
class NSURL;

inline constexpr char kNKMultipartFormBoundary[] = "Boundary+0xAbCdEfGbOuNdArY";

class NKMultipartFormData : public NSObject {
public:
    // Header lines of a part, written in this order.
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // Opens a new body file for the request; all text is written in the encoding.
    NKMultipartFormData(std::shared_ptr<NSMutableURLRequest> request, NSStringEncoding encoding);
    ~NKMultipartFormData() override;

    void appendPartWithHeaders(const Headers& headers, const std::shared_ptr<NSData>& body);
    // Content-Disposition: form-data; name="<name>"
    void appendPartWithFormData(const std::shared_ptr<NSData>& data, const std::string& name);
    // With filename="<fileName>" and the part's Content-Type.
    void appendPartWithFileData(const std::shared_ptr<NSData>& data, const std::string& name,
                                const std::string& fileName, const std::string& mimeType);
    // A file part read from a file URL, named after the file and typed by its
    // extension. A URL of another scheme gives false and NSURLErrorBadURL
    // (-1000, "Expected URL to be a file URL"); a file that cannot be read
    // gives false and the reading error.
    bool appendPartWithFileURL(const std::shared_ptr<NSURL>& fileURL, const std::string& name,
                               std::shared_ptr<NSError>* error = nullptr);
    void appendString(const std::string& text);
    void appendData(const std::shared_ptr<NSData>& data);

    // Closes the body and completes the request: the multipart Content-Type,
    // the file's size as Content-Length and the file as body stream. A body
    // without parts leaves the request as it was.
    std::shared_ptr<NSMutableURLRequest> requestByFinalizingMultipartFormData();

    const std::string& temporaryFilePath() const { return temporaryFilePath_; }
    std::string className() const override { return "NKMultipartFormData"; }

private:
    unsigned long long offset() const;

    std::shared_ptr<NSMutableURLRequest> request_;
    NSStringEncoding stringEncoding_;
    std::string temporaryFilePath_;
    std::shared_ptr<NSOutputStream> outputStream_;
};
