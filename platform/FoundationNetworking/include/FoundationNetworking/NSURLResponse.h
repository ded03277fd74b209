// URL responses: the metadata of an answer, and its HTTP form.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSObject.h"

class NSDictionary;
class NSString;
class NSURL;

// The expected content length when it is unknown.
inline constexpr long long NSURLResponseUnknownLength = -1;

class NSURLResponse : public NSObject {
public:
    NSURLResponse(std::shared_ptr<NSURL> url, std::shared_ptr<NSString> MIMEType, long long expectedContentLength,
                  std::shared_ptr<NSString> textEncodingName);

    std::shared_ptr<NSURL> URL() const { return url_; }
    // Lower case, without parameters ("text/html"); nil when unknown.
    std::shared_ptr<NSString> MIMEType() const { return mimeType_; }
    // The body length the answer announced, NSURLResponseUnknownLength when it did not
    // (or when the body arrives content-encoded and is decoded on the way).
    long long expectedContentLength() const { return expectedContentLength_; }
    // The character set the answer named ("utf-8"); nil when none.
    std::shared_ptr<NSString> textEncodingName() const { return textEncodingName_; }
    // The file name the answer suggests: the "filename" of Content-Disposition, else
    // the URL's last path component, else "Unknown".
    virtual std::shared_ptr<NSString> suggestedFilename() const;

    std::string className() const override { return "NSURLResponse"; }
    std::shared_ptr<NSString> description() const override;

protected:
    std::shared_ptr<NSURL> url_;
    std::shared_ptr<NSString> mimeType_;
    long long expectedContentLength_;
    std::shared_ptr<NSString> textEncodingName_;
};

class NSHTTPURLResponse : public NSURLResponse {
public:
    // The header fields in the order received; MIME type, text encoding and
    // expected length are read from them.
    NSHTTPURLResponse(std::shared_ptr<NSURL> url, long statusCode, std::string HTTPVersion,
                      std::vector<std::pair<std::string, std::string>> headerFields);
    // initWithURL:statusCode:HTTPVersion:headerFields: (nil for a nil URL).
    static std::shared_ptr<NSHTTPURLResponse> responseWithURL(const std::shared_ptr<NSURL>& url, long statusCode,
                                                              const std::string& HTTPVersion,
                                                              const std::shared_ptr<NSDictionary>& headerFields);

    long statusCode() const { return statusCode_; }
    const std::string& HTTPVersion() const { return version_; }
    // Every header field; fields received more than once have their values joined with ", ".
    std::shared_ptr<NSDictionary> allHeaderFields() const;
    // One field's value (name compared without case), joined as in allHeaderFields; nil when absent.
    std::shared_ptr<NSString> valueForHTTPHeaderField(const std::string& field) const;
    // The header fields as received, one entry per line.
    const std::vector<std::pair<std::string, std::string>>& headerFields() const { return headers_; }
    std::shared_ptr<NSString> suggestedFilename() const override;

    // "not found" for 404 and so on; "server error" for unknown 5xx codes.
    static std::shared_ptr<NSString> localizedStringForStatusCode(long statusCode);

    std::string className() const override { return "NSHTTPURLResponse"; }
    std::shared_ptr<NSString> description() const override;

private:
    long statusCode_;
    std::string version_;
    std::vector<std::pair<std::string, std::string>> headers_;
};
