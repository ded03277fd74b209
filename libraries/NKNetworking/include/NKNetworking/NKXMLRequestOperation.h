// An HTTP operation whose answer is XML ("application/xml", "text/xml", or a
// request for ".xml"): the success block gets an XML parser over the body, not
// yet run; the caller sets its delegate and parses.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSXMLParser.h"
#include "NKNetworking/NKHTTPRequestOperation.h"

class NKXMLRequestOperation : public NKHTTPRequestOperation {
public:
    using RequestSuccess = std::function<void(const std::shared_ptr<NSURLRequest>& request,
                                              const std::shared_ptr<NSHTTPURLResponse>& response,
                                              const std::shared_ptr<NSXMLParser>& XMLParser)>;
    using RequestFailure = std::function<void(
        const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSHTTPURLResponse>& response,
        const std::shared_ptr<NSError>& error, const std::shared_ptr<NSXMLParser>& XMLParser)>;

    static constexpr char kClassName[] = "NKXMLRequestOperation";

    explicit NKXMLRequestOperation(std::shared_ptr<NSURLRequest> request);
    static std::shared_ptr<NKXMLRequestOperation> XMLParserRequestOperationWithRequest(
        const std::shared_ptr<NSURLRequest>& request, RequestSuccess success, RequestFailure failure);

    static std::shared_ptr<NSSet> acceptableContentTypes();
    static void addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes);
    static bool canProcessRequest(const std::shared_ptr<NSURLRequest>& request);

    // A parser over the body, once the operation has finished with a body; made once.
    std::shared_ptr<NSXMLParser> responseXMLParser() const;
    // Never set by the operation itself: parse errors belong to whoever runs the parser.
    std::shared_ptr<NSError> XMLError() const;
    std::shared_ptr<NSError> error() const override;
    // Also lets go of the parser's delegate.
    void cancel() override;

    void setCompletionBlockWithSuccess(Success success, Failure failure) override;
    std::string className() const override { return kClassName; }

protected:
    std::shared_ptr<NKURLConnectionOperation> makeOperation(std::shared_ptr<NSURLRequest> request) const override {
        return std::make_shared<NKXMLRequestOperation>(std::move(request));
    }
    std::shared_ptr<NSSet> acceptableContentTypesOfClass() const override { return acceptableContentTypes(); }

private:
    mutable std::mutex resultMutex_;
    mutable std::shared_ptr<NSXMLParser> responseXMLParser_;
    std::shared_ptr<NSError> XMLError_;
};
