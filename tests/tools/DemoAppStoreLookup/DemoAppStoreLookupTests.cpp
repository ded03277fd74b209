// The demo store lookup against cpp-httplib's client: the three lookup routes
// over its catalogue, the catalogue file, the remote notes, scripted answers,
// and the program's start-up failures.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "DemoAppStoreLookup/DemoAppStoreLookup.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace {

using nlohmann::json;

// The first and third records share a bundle id, so a lookup by bundle id can find more than one.
// The id 4294967297 is 2^32 + 1: cut to 32 bits it would become 1 and no longer match.
const std::vector<StoreAppRecord> kCatalogue = {
    {"com.example.app", "2.0", "Faster.", 4294967297, "https://store.example/app/id4294967297"},
    {"org.other.app", "1.1", "", 7, "https://store.example/app/id7"},
    {"com.example.app", "2.1", "Newer.", 9, "https://store.example/app/id9"},
};

// The zero status stands for no HTTP answer at all, such as a failed connection or a timeout.
struct Answer {
    int status = 0;
    std::string contentType;
    std::string body;
};

// Every method other than "GET" is sent as a POST with an empty body. The read timeout of ten
// seconds keeps a server that does not answer from hanging the test.
Answer get(const DemoAppStoreLookup& lookup, const std::string& target, const std::string& method = "GET") {
    httplib::Client client("127.0.0.1", lookup.port());
    client.set_read_timeout(10, 0);
    auto result = method == "GET" ? client.Get(target) : client.Post(target, "", "text/plain");
    if (!result) return {};
    return {result->status, result->get_header_value("Content-Type"), result->body};
}

// The bundle ids and versions of a lookup answer, in order, with its resultCount checked against them.
std::vector<std::string> listed(const Answer& answer) {
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
    // The expectations above do not stop the function, so a body that is not JSON throws here, and
    // GoogleTest reports the exception as a failure of the calling test.
    const auto document = json::parse(answer.body);
    std::vector<std::string> found;
    for (const auto& result : document.at("results")) {
        found.push_back(result.at("bundleId").get<std::string>() + " " + result.at("version").get<std::string>());
    }
    EXPECT_EQ(document.at("resultCount").get<std::size_t>(), found.size());
    return found;
}

TEST(DemoAppStoreLookup, AnswersTheThreeRoutesFromItsCatalogue) {
    DemoAppStoreLookup lookup;
    lookup.setCatalogue(kCatalogue);
    struct Case {
        std::string target;
        std::vector<std::string> expected;
    };
    // An id that is unknown, empty or not wholly a number answers an empty list with status 200
    // instead of an error: "9x" must not be read as 9. Bundle ids are decoded before they are
    // compared, so "%2E" matches a dot, and several matches come in catalogue order. The country,
    // in the path or in the query, does not narrow the result.
    const std::vector<Case> cases = {
        {"/us/lookup?id=4294967297", {"com.example.app 2.0"}},
        {"/de/lookup?id=9", {"com.example.app 2.1"}},
        {"/us/lookup?id=12", {}},
        {"/us/lookup?id=9x", {}},
        {"/us/lookup?id=", {}},
        {"/us/lookup?bundleId=com.example.app", {"com.example.app 2.0", "com.example.app 2.1"}},
        {"/us/lookup?bundleId=com%2Eexample%2Eapp", {"com.example.app 2.0", "com.example.app 2.1"}},
        {"/lookup?bundleId=org.other.app&country=fr", {"org.other.app 1.1"}},
        {"/lookup?country=fr&bundleId=unknown.app", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(listed(get(lookup, c.target)), c.expected);
    }
    // The request log keeps the targets exactly as they were sent.
    ASSERT_EQ(lookup.requestCount(), cases.size());
    // Index 6 is the seventh case, the one with the encoded dots. The count check above keeps the
    // index in range, and the log must not show the decoded form the lookup compared.
    EXPECT_EQ(lookup.requests()[6].target, "/us/lookup?bundleId=com%2Eexample%2Eapp");
}

TEST(DemoAppStoreLookup, AnswersEveryFieldInTheLookupShape) {
    DemoAppStoreLookup lookup;
    lookup.setCatalogue(kCatalogue);
    // Both sides are compared as parsed JSON, so key order and spacing do not matter here. The
    // empty answer below is compared as text and pins both.
    const auto document = json::parse(get(lookup, "/us/lookup?id=4294967297").body);
    EXPECT_EQ(document, json::parse(R"({"resultCount": 1, "results": [{"bundleId": "com.example.app",
        "version": "2.0", "releaseNotes": "Faster.", "trackId": 4294967297,
        "trackViewUrl": "https://store.example/app/id4294967297"}]})"));
    EXPECT_EQ(DemoAppStoreLookup::answerBody({}), R"({"resultCount":0,"results":[]})");
}

TEST(DemoAppStoreLookup, RefusesWhatIsNoLookup) {
    DemoAppStoreLookup lookup;
    lookup.setCatalogue(kCatalogue);
    // A lookup path without an id or a bundle id is a bad request, even when it names a country,
    // whereas a path that is no lookup route answers 404.
    EXPECT_EQ(get(lookup, "/us/lookup").status, 400);
    EXPECT_EQ(get(lookup, "/lookup?country=us").status, 400);
    EXPECT_EQ(get(lookup, "/us/lookup?bundleId=com.example.app", "POST").status, 405);
    // The route takes at most one country segment before "lookup" and nothing after it: two
    // segments, an empty one as in "//lookup", and a trailing "/x" all miss, even with a valid id.
    for (const char* target : {"/", "/us/search?id=9", "/us/de/lookup?id=9", "//lookup?id=9", "/lookup/x"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(get(lookup, target).status, 404);
    }
}

TEST(DemoAppStoreLookup, ScriptedAnswersReplaceTheCatalogueUntilCleared) {
    DemoAppStoreLookup lookup;
    lookup.setCatalogue(kCatalogue);
    // The scripted answer covers both forms of the route, and its status, like its body, replaces
    // what the catalogue would have given for the same targets.
    lookup.setLookupAnswer(TestAnswer().withStatus(500).withHeader("Content-Type", "text/html").withBody("<b>no</b>"));
    for (const char* target : {"/us/lookup?id=9", "/lookup?bundleId=com.example.app&country=us"}) {
        const auto answer = get(lookup, target);
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.body, "<b>no</b>");
    }
    // One path scripted on the server wins over the catalogue; the others still answer from it.
    lookup.clearLookupAnswer();
    // Scripted after the general answer is cleared, so what "/fr/lookup" returns can come only
    // from this one path.
    lookup.server().answer("/fr/lookup", TestAnswer().withBody("[]"));
    EXPECT_EQ(get(lookup, "/fr/lookup?id=9").body, "[]");
    EXPECT_EQ(listed(get(lookup, "/us/lookup?id=9")), std::vector<std::string>{"com.example.app 2.1"});
}

TEST(DemoAppStoreLookup, ServesRemoteNotesAtTheChosenPath) {
    DemoAppStoreLookup lookup;
    const std::string plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
    lookup.setRemoteNotes("/notes/versions.plist", plist);
    const auto answer = get(lookup, "/notes/versions.plist");
    EXPECT_EQ(answer.status, 200);
    // The content type is the server's own choice; the test hands over only the path and the text.
    EXPECT_EQ(answer.contentType, "text/xml");
    EXPECT_EQ(answer.body, plist);
}

TEST(DemoAppStoreLookupCatalogue, ReadsRecordsFromJSON) {
    // Fields may be missing: text stays empty and the track id stays 0, as the second record
    // shows. Unknown names such as "other" are skipped.
    const auto records = DemoAppStoreLookup::catalogueFromJSON(
        R"([{"bundleId": "a.b", "version": "3.0", "trackId": 5}, {"releaseNotes": "x", "trackViewUrl": "u", "other": 1}])");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bundleId, "a.b");
    EXPECT_EQ(records[0].version, "3.0");
    EXPECT_EQ(records[0].trackId, 5);
    EXPECT_EQ(records[1].releaseNotes, "x");
    EXPECT_EQ(records[1].trackViewUrl, "u");
    EXPECT_EQ(records[1].trackId, 0);
    // A saved lookup answer loads as it is.
    const auto saved = DemoAppStoreLookup::catalogueFromJSON(DemoAppStoreLookup::answerBody(kCatalogue));
    // The answer body is an object with a "results" array, while the text above was a bare array,
    // so the reader must take both forms. The large track id must survive being written and read
    // again.
    ASSERT_EQ(saved.size(), kCatalogue.size());
    EXPECT_EQ(saved[0].trackId, 4294967297);
    EXPECT_EQ(saved[2].releaseNotes, "Newer.");
}

TEST(DemoAppStoreLookupCatalogue, NamesWhatIsWrongInABadCatalogue) {
    // Records are counted from zero: in "[{}, 3]" the empty object passes as record 0 and the
    // number is reported as record 1. A value of the wrong type is refused, not converted, so the
    // text "12" is no track id, and a null bundle id is not treated as a missing one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "not JSON"},
        {"", "not JSON"},
        {R"("apps")", "the records are not an array"},
        {R"({"apps": []})", "an object without \"results\""},
        {R"({"results": {}})", "the records are not an array"},
        {R"([{}, 3])", "record 1 is not an object"},
        {R"([{"version": 2}])", "record 0: \"version\" is not text"},
        {R"([{"bundleId": null}])", "record 0: \"bundleId\" is not text"},
        {R"([{"trackId": "12"}])", "record 0: \"trackId\" is not an integer"},
        {R"([{"trackId": 1.5}])", "record 0: \"trackId\" is not an integer"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        try {
            DemoAppStoreLookup::catalogueFromJSON(text);
            // Reached only when the call above did not throw. An exception of a type other than
            // runtime_error passes the handler and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), reason);
        }
    }
}

// The empty subclass gives the tests that need files a suite name of their own.
class DemoAppStoreLookupFiles : public TemporaryHomeTest {};

TEST_F(DemoAppStoreLookupFiles, ABadCatalogueFileKeepsTheCatalogue) {
    DemoAppStoreLookup lookup;
    lookup.setCatalogue(kCatalogue);
    writeText(path("bad.json"), R"([{"version": 2}])");
    // Loading must read and check the whole file before it touches the catalogue, so neither a bad
    // record nor a missing file leaves it empty or half filled.
    EXPECT_THROW(lookup.loadCatalogue(path("bad.json")), std::runtime_error);
    EXPECT_THROW(lookup.loadCatalogue(path("missing.json")), std::runtime_error);
    EXPECT_EQ(lookup.catalogue().size(), kCatalogue.size());

    writeText(path("good.json"), R"([{"bundleId": "a.b", "version": "3.0", "trackId": 5}])");
    lookup.loadCatalogue(path("good.json"));
    EXPECT_EQ(listed(get(lookup, "/lookup?bundleId=a.b&country=us")), std::vector<std::string>{"a.b 3.0"});
    // Loading replaces the catalogue and does not add to it: id 9 was found in the old one and is
    // gone now.
    EXPECT_EQ(listed(get(lookup, "/us/lookup?id=9")), std::vector<std::string>{});
}

TEST_F(DemoAppStoreLookupFiles, TheProgramEndsWithTheReasonWhenItCannotStart) {
    writeText(path("bad.json"), "not json");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    // Status 1 means the arguments were understood but a file could not be used, and status 2
    // means the arguments themselves were wrong. Port 0 lets the system choose, so a taken port
    // cannot be the cause of the first two failures. 70000 lies above the largest TCP port, 65535,
    // and "versions.plist" lacks the leading slash of a request path.
    const std::vector<Case> cases = {
        {{"--port", "0", "--catalogue", path("bad.json")}, 1, "wayminder-demo-store-lookup: " + path("bad.json")},
        {{"--port", "0", "--notes", path("none.plist")}, 1, "cannot read " + path("none.plist")},
        {{"--port", "70000"}, 2, "usage:"},
        {{"--notes-path", "versions.plist"}, 2, "usage:"},
        {{"--catalogue"}, 2, "usage:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        ChildProcess::Options options;
        options.arguments = c.arguments;
        const auto result = runChild(DEMO_STORE_LOOKUP_PROGRAM, options);
        EXPECT_TRUE(result.exitedWith(c.status)) << result.describe();
        // Searched as a part of the output, because the reason or the rest of the usage text may
        // follow it.
        EXPECT_NE(result.output.find(c.output), std::string::npos) << result.output;
    }
}

}  // namespace
