/*
 * Runs expat over a block of data and passes what it finds to a delegate. parse sets up a Run on
 * its stack, which expat hands back to the static handlers as user data, and those look up the
 * delegate afresh for each event. abortParsing reaches the same Run through run_, which is set
 * only while parse is running.
 */
#include "Foundation/NSXMLParser.h"

#include <expat.h>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

struct NSXMLParser::Run {
    // Keeps the parser alive until parse returns, even if a callback drops the last outside
    // reference.
    std::shared_ptr<NSXMLParser> parser;
    XML_Parser expat = nullptr;
    bool aborted = false;

    // The delegate of the moment (it may go, or change, during the parse);
    // none once the parse is aborted (expat still ends the element it is in).
    std::shared_ptr<NSXMLParserDelegate> delegate() const { return aborted ? nullptr : parser->delegate(); }

    static void startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* run = static_cast<Run*>(data);
        auto delegate = run->delegate();
        if (!delegate) return;
        auto map = NSMutableDictionary::dictionary();
        // expat passes names and values in turn, ended by a null: {"id", "7", null} gives one
        // entry, id = 7.
        for (const XML_Char** pair = attributes; pair && pair[0]; pair += 2)
            map->setObjectForKey(NSStr(pair[1]), std::string_view(pair[0]));
        delegate->parserDidStartElement(run->parser, NSStr(name), map->copy());
    }

    static void endElement(void* data, const XML_Char* name) {
        auto* run = static_cast<Run*>(data);
        if (auto delegate = run->delegate()) delegate->parserDidEndElement(run->parser, NSStr(name));
    }

    // The text has no terminating null, hence the length. expat may deliver one stretch of text in
    // several calls, so a delegate has to join them.
    static void characters(void* data, const XML_Char* text, int length) {
        auto* run = static_cast<Run*>(data);
        if (auto delegate = run->delegate())
            delegate->parserFoundCharacters(run->parser,
                                            NSStr(std::string_view(text, static_cast<std::size_t>(length))));
    }
};

NSXMLParser::NSXMLParser(std::shared_ptr<NSData> data) : data_(std::move(data)) {}

std::shared_ptr<NSXMLParser> NSXMLParser::parserWithData(const std::shared_ptr<NSData>& data) {
    return std::make_shared<NSXMLParser>(data);
}

// The parser doesn't own its delegate; this gives null once the delegate is gone.
std::shared_ptr<NSXMLParserDelegate> NSXMLParser::delegate() const { return delegate_.lock(); }

void NSXMLParser::setDelegate(const std::shared_ptr<NSXMLParserDelegate>& delegate) { delegate_ = delegate; }

bool NSXMLParser::parse() {
    // A parser runs once. A second call, or one made from inside a callback, returns false and
    // leaves error_ alone.
    if (parsed_ || run_) return false;
    parsed_ = true;
    Run run{std::static_pointer_cast<NSXMLParser>(self())};
    run.expat = XML_ParserCreate(nullptr);
    if (!run.expat) {
        error_ = NSError::errorWithDomain(NSXMLParserErrorDomain, XML_ERROR_NO_MEMORY, nullptr);
        return false;
    }
    // Set before the first callback, so that abortParsing already works from
    // parserDidStartDocument; in that case XML_Parse is skipped altogether.
    run_ = &run;
    XML_SetUserData(run.expat, &run);
    XML_SetElementHandler(run.expat, &Run::startElement, &Run::endElement);
    XML_SetCharacterDataHandler(run.expat, &Run::characters);

    if (auto delegate = run.delegate()) delegate->parserDidStartDocument(run.parser);
    const char* bytes = data_ ? reinterpret_cast<const char*>(data_->bytes()) : "";
    int length = data_ ? static_cast<int>(data_->length()) : 0;
    bool ok = !run.aborted && XML_Parse(run.expat, bytes, length, XML_TRUE) == XML_STATUS_OK;
    if (!ok) {
        // An abort gets its own code, whatever expat reports for the stopped parse.
        long code = run.aborted ? NSXMLParserDelegateAbortedParseError : static_cast<long>(XML_GetErrorCode(run.expat));
        auto info = NSMutableDictionary::dictionary();
        info->setObjectForKey(
            NSStr(run.aborted ? "The delegate aborted the parse" : XML_ErrorString(XML_GetErrorCode(run.expat))),
            NSLocalizedDescriptionKey);
        // The line number and error code come from the expat parser, so they must be read before
        // it is freed below.
        info->setObjectForKey(NSNumber::numberWithUnsignedLong(XML_GetCurrentLineNumber(run.expat)),
                              "NSXMLParserErrorLineNumber");
        error_ = NSError::errorWithDomain(NSXMLParserErrorDomain, code, info->copy());
        // Asks the parser directly, because run.delegate() gives null after an abort and the
        // delegate would not hear of the error.
        if (auto delegate = run.parser->delegate()) delegate->parserParseErrorOccurred(run.parser, error_);
    } else if (auto delegate = run.delegate()) {
        delegate->parserDidEndDocument(run.parser);
    }
    XML_ParserFree(run.expat);
    run_ = nullptr;
    return ok;
}

void NSXMLParser::abortParsing() {
    if (!run_ || run_->aborted) return;
    run_->aborted = true;
    // XML_FALSE stops for good rather than pausing, which makes the XML_Parse call in progress
    // return an error.
    XML_StopParser(run_->expat, XML_FALSE);
}
