// The XML parser: the delegate's events in document order, attributes, text
// in other declared encodings, errors with their line, and an abort from the
// delegate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSXMLParser.h"

namespace {

// Writes each callback as one string into events, so a test can compare a whole parse with a
// single list. The parser holds it weakly, so the test must own it while parsing.
class Recorder : public NSXMLParserDelegate {
public:
    std::vector<std::string> events;
    // Gathers character data, which may come in several pieces, until an end tag flushes it as one
    // event.
    std::string text;
    std::string abortAt;  // element name whose start aborts the parse

    void parserDidStartDocument(const std::shared_ptr<NSXMLParser>&) override { events.push_back("start-document"); }
    void parserDidEndDocument(const std::shared_ptr<NSXMLParser>&) override { events.push_back("end-document"); }
    void parserDidStartElement(const std::shared_ptr<NSXMLParser>& parser, const std::shared_ptr<NSString>& name,
                               const std::shared_ptr<NSDictionary>& attributes) override {
        // An element becomes its name and attributes: no="WM 7" on flight gives "<flight no=WM
        // 7>".
        std::string line = "<" + name->text();
        // One attribute at most in these documents, so the order is fixed.
        attributes->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
            line += " " + key->description()->text() + "=" + value->description()->text();
        });
        events.push_back(line + ">");
        // The start is recorded before the abort, so the aborting element is still in the list.
        if (name->text() == abortAt) parser->abortParsing();
    }
    void parserDidEndElement(const std::shared_ptr<NSXMLParser>&, const std::shared_ptr<NSString>& name) override {
        flush();
        events.push_back("</" + name->text() + ">");
    }
    void parserFoundCharacters(const std::shared_ptr<NSXMLParser>&, const std::shared_ptr<NSString>& string) override {
        text += string->text();
    }
    void parserParseErrorOccurred(const std::shared_ptr<NSXMLParser>&, const std::shared_ptr<NSError>& error) override {
        events.push_back("error " + std::to_string(error->code()));
    }

private:
    void flush() {
        // Without text nothing is added, so an empty element gives its start and end with nothing
        // between.
        if (!text.empty()) events.push_back("'" + text + "'");
        text.clear();
    }
};

bool parse(const std::string& document, const std::shared_ptr<Recorder>& recorder,
           std::shared_ptr<NSXMLParser>* kept = nullptr) {
    auto parser = NSXMLParser::parserWithData(NSData::dataWithString(document));
    parser->setDelegate(recorder);
    bool ok = parser->parse();
    // Handed over whatever the result, since the error is read from the parser after a failed
    // parse.
    if (kept) *kept = parser;
    return ok;
}

TEST(XMLParser, TellsTheDelegateEveryEventInDocumentOrder) {
    auto recorder = std::make_shared<Recorder>();
    EXPECT_TRUE(parse(R"(<?xml version="1.0"?><flights count="2"><flight no="WM 7">Geneva &amp; back</flight>)"
                      R"(<flight no="WM 9"/></flights>)",
                      recorder));
    // The two literals join without white space, so the only text event is the flight's, with
    // &amp; already resolved. The self-closed second flight still gets both a start and an end.
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"start-document", "<flights count=2>", "<flight no=WM 7>", "'Geneva & back'",
                                        "</flight>", "<flight no=WM 9>", "</flight>", "</flights>", "end-document"}));
}

TEST(XMLParser, TextOfOtherDeclaredEncodingsArrivesAsUTF8) {
    auto recorder = std::make_shared<Recorder>();
    EXPECT_TRUE(parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>", recorder));
    // Index 2 follows start-document and <a>. The single byte E9 of ISO-8859-1 becomes the two
    // bytes C3 A9 in UTF-8.
    EXPECT_EQ(recorder->events[2], "'caf\xC3\xA9'");
}

TEST(XMLParser, AMalformedDocumentFailsWithItsLine) {
    struct Case {
        const char* name;
        const char* document;
        unsigned long line;
    };
    for (const Case& c : {Case{"unclosed", "<a>\n<b>\n</a>", 3}, Case{"empty", "", 1}, Case{"not xml", "{}", 1}}) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<Recorder>();
        std::shared_ptr<NSXMLParser> parser;
        EXPECT_FALSE(parse(c.document, recorder, &parser));
        auto error = parser->parserError();
        // Stops here on a missing error, because the lines below dereference it.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NSXMLParserErrorDomain);
        EXPECT_NE(error->code(), 0);
        EXPECT_FALSE(error->localizedDescription()->text().empty());
        EXPECT_EQ(as<NSNumber>(error->userInfo()->objectForKey("NSXMLParserErrorLineNumber"))->unsignedLongLongValue(),
                  c.line);
        // The error is the last event, so no end-document follows a failure, and the delegate gets
        // the same code that parserError() keeps.
        EXPECT_EQ(recorder->events.back(), "error " + std::to_string(error->code()));
        EXPECT_FALSE(parser->parse());  // a parser runs once
    }
}

TEST(XMLParser, TheDelegateCanAbortAndCanBeGone) {
    auto recorder = std::make_shared<Recorder>();
    recorder->abortAt = "b";
    std::shared_ptr<NSXMLParser> parser;
    EXPECT_FALSE(parse("<a><b/><c/></a>", recorder, &parser));
    // Nothing follows the abort but the error: no end of b, no c and no end-document.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start-document", "<a>", "<b>", "error 512"}));
    EXPECT_EQ(parser->parserError()->code(), NSXMLParserDelegateAbortedParseError);

    auto gone = NSXMLParser::parserWithData(NSData::dataWithString("<a/>"));
    // The temporary pointer is the only owner, so the recorder dies with this statement. Parsing
    // then has to succeed with nobody listening.
    gone->setDelegate(std::make_shared<Recorder>());  // held weakly: gone at once
    EXPECT_FALSE(gone->delegate());
    EXPECT_TRUE(gone->parse());
}

}  // namespace
