// An event-driven XML parser over bytes (on expat): parse() reads the whole
// document and tells the delegate, in document order, of the document's start,
// each element's start (with its attributes) and end, the text between them
// (possibly in several pieces) and the document's end. Text is UTF-8 whatever
// the document's declared encoding (UTF-8, UTF-16, ISO-8859-1, US-ASCII).
//
// A malformed document stops the parse: the delegate hears
// parserParseErrorOccurred and parse() returns false with parserError() set,
// in NSXMLParserErrorDomain with expat's error code, its message and the line
// as "NSXMLParserErrorLineNumber". abortParsing() from a delegate call stops
// the parse with NSXMLParserDelegateAbortedParseError (512).
//
// The delegate is held weakly; a parser runs once (a second parse() returns
// false and changes nothing).
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"
#include "Foundation/NSXMLParserDelegate.h"

class NSData;
class NSDictionary;
class NSError;
class NSString;
class NSXMLParser;

inline constexpr NSStringConstant NSXMLParserErrorDomain{"NSXMLParserErrorDomain"};
constexpr long NSXMLParserDelegateAbortedParseError = 512;

class NSXMLParser : public NSObject {
public:
    explicit NSXMLParser(std::shared_ptr<NSData> data);
    static std::shared_ptr<NSXMLParser> parserWithData(const std::shared_ptr<NSData>& data);

    std::shared_ptr<NSXMLParserDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<NSXMLParserDelegate>& delegate);

    // True when the whole document was read without error.
    bool parse();
    void abortParsing();
    std::shared_ptr<NSError> parserError() const { return error_; }

    std::string className() const override { return "NSXMLParser"; }

private:
    struct Run;
    std::shared_ptr<NSData> data_;
    std::weak_ptr<NSXMLParserDelegate> delegate_;
    std::shared_ptr<NSError> error_;
    bool parsed_ = false;
    Run* run_ = nullptr;  // the parse in progress
};
