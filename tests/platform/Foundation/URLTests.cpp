#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Foundation/Foundation.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLCharacters.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"

namespace {

std::string textOrNil(const std::shared_ptr<NSString>& s) { return s ? s->text() : "<nil>"; }

std::string absolute(const std::string& reference, const std::shared_ptr<NSURL>& base) {
    auto url = NSURL::URLWithString(reference, base);
    return url ? url->absoluteString()->text() : "<nil>";
}

}  // namespace

// Every example of RFC 3986 section 5.4, normal and abnormal.
TEST(URL, ResolvesReferencesAsTheStandardDoes) {
    auto base = NSURL::URLWithString("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    struct Case {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(absolute(c.reference, base), c.expected) << "reference \"" << c.reference << "\"";
}

// References as a saved web page holds them: resolved against the page, or
// against the style sheet that holds them.
TEST(URL, ResolvesPageResourcesAgainstTheirParent) {
    auto page = NSURL::URLWithString("https://www.example.com/web/booking/index.html?lang=uk");
    auto sheet = NSURL::URLWithString("css/site.css", page);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->absoluteString()->text(), "https://www.example.com/web/booking/css/site.css");
    EXPECT_EQ(absolute("../img/bg.png", sheet), "https://www.example.com/web/booking/img/bg.png");
    EXPECT_EQ(absolute("img/bg.png", sheet), "https://www.example.com/web/booking/css/img/bg.png");
    EXPECT_EQ(absolute("../img/x.png", page), "https://www.example.com/web/img/x.png");
    EXPECT_EQ(absolute("//cdn.example.net/lib.js", page), "https://cdn.example.net/lib.js");
    EXPECT_EQ(absolute("/static/a.js?v=2#top", page), "https://www.example.com/static/a.js?v=2#top");
    EXPECT_EQ(absolute("my image.png", page), "<nil>");
    // A base that is itself relative resolves through its own base.
    auto nested = NSURL::URLWithString("fonts/", sheet);
    EXPECT_EQ(absolute("a.woff", nested), "https://www.example.com/web/booking/css/fonts/a.woff");
}

TEST(URL, RejectsMalformedText) {
    const char* malformed[] = {
        "",
        " http://a/",
        "http://a/ ",
        "http://a b/",
        "http://a/b c",
        "http://a/b\tc",
        "http://a/b\nc",
        "http://a/\xC3\xA5",
        "http://\xC3\xA5.no/",
        "http://a/%",
        "http://a/%4",
        "http://a/%zz",
        "http://a/%4g",
        "http://a/?q=%",
        "http://a:80x/",
        "http://a:-1/",
        "http://a:65536/",
        "http://a:99999999999999999999/",
        "http://a:8:8/",
        "http://[::1/",
        "http://[1:2:3]/",
        "http://[1:2:3:4:5:6:7:8:9]/",
        "http://[::1::2]/",
        "http://[::1]x/",
        "http://[::1%25eth0]/",
        "http://[256.1.1.1]/",
        "http://a]/",
        "http://a/[x]",
        "http://u@v@host/",
        "http://a/b#c#d",
        "http://a/<b>",
        "http://a/\"q\"",
        "http://a/{x}",
        "http://a/a|b",
        "http://a/a\\b",
        "http://a/a^b",
        "http://a/a`b",
        "1http://a/",
        "+http://a/",
        ":foo",
        "ht tp://a/",
        "a:b:c\x7f",
    };
    auto base = NSURL::URLWithString("http://base/");
    for (const char* text : malformed) {
        EXPECT_EQ(NSURL::URLWithString(std::string(text)), nullptr) << "accepted \"" << text << "\"";
        // Only the empty text has a meaning against a base: the base itself.
        if (text[0]) {
            EXPECT_EQ(NSURL::URLWithString(std::string(text), base), nullptr)
                << "accepted \"" << text << "\" against a base";
        }
    }
    // A string with a zero byte inside is not a URL either.
    EXPECT_EQ(NSURL::URLWithString(std::string("http://a/\0b", 11)), nullptr);
}

TEST(URL, AcceptsEveryFormOfValidReference) {
    const char* valid[] = {
        "http://a",
        "http://a:/",
        "http://a:0/",
        "http://a:65535/",
        "http://[::1]:8080/",
        "http://[2001:db8::7]/",
        "http://[::ffff:192.0.2.1]/",
        "http://[1:2:3:4:5:6:7:8]/",
        "http://[v7.fe80:x]/",
        "http://192.0.2.1/",
        "http://user:pw@host/",
        "http://host/~user/%C3%A5?a=b&c=d;e#frag/?",
        "https://h/!$&'()*+,;=:@",
        "mailto:a@b.c",
        "urn:isbn:0451450523",
        "file:///tmp/x",
        "//host/path",
        "?q",
        "#f",
        "a/b;c=d",
        "./a:b",
        "x-custom+scheme.v1:opaque",
    };
    for (const char* text : valid) {
        auto url = NSURL::URLWithString(std::string(text));
        ASSERT_NE(url, nullptr) << "rejected \"" << text << "\"";
        // Without a base the text stays exactly as given.
        EXPECT_EQ(url->absoluteString()->text(), text);
        EXPECT_EQ(url->relativeString()->text(), text);
        EXPECT_EQ(url->baseURL(), nullptr);
    }
}

// The shared table of characters is the one NSURL judges URLs by: a byte in a path or a query is
// accepted as it is exactly when the table allows it there ("%" starts an escape, "#" the fragment).
TEST(URL, TheCharacterTableIsTheOneURLsAreCheckedAgainst) {
    for (int c = 0x21; c < 0x7f; ++c) {
        if (c == '%' || c == '#') continue;
        const std::string character(1, static_cast<char>(c));
        SCOPED_TRACE(character);
        const bool query = NSURL::URLWithString("http://h/p?a" + character) != nullptr;
        EXPECT_EQ(query, NSURLQueryAllowsCharacter(static_cast<unsigned char>(c)));
        if (c == '?') continue;  // a "?" in a path starts the query
        const bool path = NSURL::URLWithString("http://h/p" + character) != nullptr;
        EXPECT_EQ(path, NSURLPathAllowsCharacter(static_cast<unsigned char>(c)));
    }
    for (int c : {0, 0x20, 0x7f, 0x80, 0xff}) {
        EXPECT_FALSE(NSURLQueryAllowsCharacter(static_cast<unsigned char>(c)));
        EXPECT_FALSE(NSURLPathAllowsCharacter(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(NSURLIsUnreservedCharacter('~'));
    EXPECT_FALSE(NSURLIsUnreservedCharacter('!'));
    EXPECT_TRUE(NSURLIsSubDelimiter('!'));
    EXPECT_FALSE(NSURLIsSubDelimiter(':'));
}

TEST(URL, Components) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* user;
        const char* password;
        const char* host;
        int port;  // -1: none
        const char* path;
        const char* query;
        const char* fragment;
        const char* last;
        const char* extension;
    } cases[] = {
        {"http://us%40er:pa%20ss@Example.COM:8080/p/a%20th/?q=1&r#frag", "http", "us@er", "pa ss", "Example.COM", 8080,
         "/p/a th", "q=1&r", "frag", "a th", ""},
        {"https://[::1]:443", "https", "<nil>", "<nil>", "::1", 443, "", "<nil>", "<nil>", "", ""},
        {"http://a/", "http", "<nil>", "<nil>", "a", -1, "/", "<nil>", "<nil>", "/", ""},
        {"http://a:/dir/file.tar.gz", "http", "<nil>", "<nil>", "a", -1, "/dir/file.tar.gz", "<nil>", "<nil>",
         "file.tar.gz", "gz"},
        {"http://u@a/?", "http", "u", "<nil>", "a", -1, "/", "", "<nil>", "/", ""},
        {"http://u:@a/#", "http", "u", "", "a", -1, "/", "<nil>", "", "/", ""},
        {"http://a/%FF", "http", "<nil>", "<nil>", "a", -1, "<nil>", "<nil>", "<nil>", "<nil>", "<nil>"},
        {"mailto:a@b.c?subject=x", "mailto", "<nil>", "<nil>", "<nil>", -1, "<nil>", "subject=x", "<nil>", "<nil>",
         "<nil>"},
        {"file:///tmp/a%2Fb.txt", "file", "<nil>", "<nil>", "<nil>", -1, "/tmp/a/b.txt", "<nil>", "<nil>", "b.txt",
         "txt"},
        {"relative/path.json?x#y", "<nil>", "<nil>", "<nil>", "<nil>", -1, "relative/path.json", "x", "y", "path.json",
         "json"},
        {"http://ex%61mple.com/%C3%85se//", "http", "<nil>", "<nil>", "example.com", -1, "/\xC3\x85se", "<nil>",
         "<nil>", "\xC3\x85se", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = NSURL::URLWithString(std::string(c.text));
        ASSERT_TRUE(url);
        EXPECT_EQ(textOrNil(url->scheme()), c.scheme);
        EXPECT_EQ(textOrNil(url->user()), c.user);
        EXPECT_EQ(textOrNil(url->password()), c.password);
        EXPECT_EQ(textOrNil(url->host()), c.host);
        if (c.port < 0) {
            EXPECT_EQ(url->port(), nullptr);
        } else {
            ASSERT_TRUE(url->port());
            EXPECT_EQ(url->port()->intValue(), c.port);
        }
        EXPECT_EQ(textOrNil(url->path()), c.path);
        EXPECT_EQ(textOrNil(url->query()), c.query);
        EXPECT_EQ(textOrNil(url->fragment()), c.fragment);
        EXPECT_EQ(textOrNil(url->lastPathComponent()), c.last);
        EXPECT_EQ(textOrNil(url->pathExtension()), c.extension);
    }
}

TEST(URL, RelativeURLsTakeTheirComponentsFromTheResolvedURL) {
    auto base = NSURL::URLWithString("https://user@host:8443/a/b?q#f");
    auto url = NSURL::URLWithString("c/d.txt#g", base);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->relativeString()->text(), "c/d.txt#g");
    EXPECT_EQ(url->baseURL(), base);
    EXPECT_EQ(url->absoluteString()->text(), "https://user@host:8443/a/c/d.txt#g");
    EXPECT_EQ(textOrNil(url->scheme()), "https");
    EXPECT_EQ(textOrNil(url->host()), "host");
    EXPECT_EQ(url->port()->intValue(), 8443);
    EXPECT_EQ(textOrNil(url->user()), "user");
    EXPECT_EQ(textOrNil(url->path()), "/a/c/d.txt");
    EXPECT_EQ(url->query(), nullptr);
    EXPECT_EQ(textOrNil(url->fragment()), "g");
    EXPECT_EQ(url->description()->text(), "c/d.txt#g -- https://user@host:8443/a/b?q#f");
}

TEST(URL, EqualityIsTheSameTextAndAnEqualBase) {
    auto base = NSURL::URLWithString("http://a/");
    auto relative = NSURL::URLWithString("b", base);
    auto absoluteB = NSURL::URLWithString("http://a/b");
    ASSERT_TRUE(relative && absoluteB);
    EXPECT_EQ(relative->absoluteString()->text(), absoluteB->absoluteString()->text());
    EXPECT_FALSE(relative->isEqual(absoluteB));
    EXPECT_FALSE(absoluteB->isEqual(relative));
    EXPECT_TRUE(relative->absoluteURL()->isEqual(absoluteB));
    EXPECT_EQ(absoluteB->absoluteURL(), absoluteB);

    // Same text against equal (not identical) bases.
    auto again = NSURL::URLWithString("b", NSURL::URLWithString("http://a/"));
    EXPECT_TRUE(relative->isEqual(again));
    EXPECT_EQ(relative->hash(), again->hash());
    // Same resolved URL from different texts or different bases.
    EXPECT_FALSE(relative->isEqual(NSURL::URLWithString("./b", base)));
    EXPECT_FALSE(NSURL::URLWithString("x/../b", base)->isEqual(relative));
    EXPECT_FALSE(NSURL::URLWithString("b", NSURL::URLWithString("http://a/c"))->isEqual(relative));
    // Text is compared as written: no case folding, no normalisation.
    EXPECT_FALSE(NSURL::URLWithString("HTTP://a/b")->isEqual(absoluteB));
    EXPECT_FALSE(NSURL::URLWithString("http://a/%62")->isEqual(absoluteB));

    // Absolute text keeps no base, so the same absolute reference found in two
    // parents is one URL.
    auto fromOther = NSURL::URLWithString("http://a/b", NSURL::URLWithString("http://elsewhere/x/"));
    EXPECT_EQ(fromOther->baseURL(), nullptr);
    EXPECT_TRUE(fromOther->isEqual(absoluteB));

    auto seen = NSMutableArray::array();
    seen->addObject(relative);
    EXPECT_TRUE(seen->containsObject(again));
    EXPECT_FALSE(seen->containsObject(absoluteB));
}

TEST(URL, PathComponentEditing) {
    struct Case {
        const char* text;
        const char* component;
        const char* appended;
        const char* deleted;
    } cases[] = {
        {"http://a/b", "c d", "http://a/b/c%20d", "http://a/"},
        {"http://a/b/", "c", "http://a/b/c", "http://a/"},
        {"http://a", "c", "http://a/c", "http://a"},
        {"http://a/", "x?y#z%", "http://a/x%3Fy%23z%25", "http://a/"},
        {"http://a/b/c?q=1#f", "d", "http://a/b/c/d?q=1#f", "http://a/b/?q=1#f"},
        {"http://a/b/c/", "/d", "http://a/b/c/d", "http://a/b/"},
        {"file:///tmp/dir/", "\xC3\xA5.txt", "file:///tmp/dir/%C3%A5.txt", "file:///tmp/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = NSURL::URLWithString(std::string(c.text));
        ASSERT_TRUE(url);
        auto appended = url->URLByAppendingPathComponent(c.component);
        ASSERT_TRUE(appended);
        EXPECT_EQ(appended->absoluteString()->text(), c.appended);
        EXPECT_EQ(url->URLByDeletingLastPathComponent()->absoluteString()->text(), c.deleted);
    }
    // The appended component reads back unchanged.
    auto appended = NSURL::URLWithString("http://a/b")->URLByAppendingPathComponent("x?y#z% \xC3\xA5");
    EXPECT_EQ(appended->lastPathComponent()->text(), "x?y#z% \xC3\xA5");

    // A relative URL keeps its base.
    auto base = NSURL::URLWithString("http://a/x/");
    auto relative = NSURL::URLWithString("b", base);
    auto longer = relative->URLByAppendingPathComponent("c");
    EXPECT_EQ(longer->relativeString()->text(), "b/c");
    EXPECT_EQ(longer->baseURL(), base);
    EXPECT_EQ(longer->absoluteString()->text(), "http://a/x/b/c");
    auto shorter = relative->URLByDeletingLastPathComponent();
    EXPECT_EQ(shorter->relativeString()->text(), "./");
    EXPECT_EQ(shorter->absoluteString()->text(), "http://a/x/");
    // A colon in a new first segment must not turn into a scheme.
    auto colon = NSURL::URLWithString("", base)->URLByAppendingPathComponent("a:b");
    ASSERT_TRUE(colon);
    EXPECT_EQ(colon->absoluteString()->text(), "http://a/x/a:b");
}

TEST(URL, NilTextRaisesLikeThePlatform) {
    EXPECT_RAISES(NSInvalidArgumentException, (void)NSURL::URLWithString(std::shared_ptr<NSString>()))
        << "nil accepted";
    EXPECT_THROW(NSURL::URLWithString(std::shared_ptr<NSString>(), NSURL::URLWithString("http://a/")),
                 NSExceptionError);
    EXPECT_THROW(NSURL::fileURLWithPath(""), NSExceptionError);
    EXPECT_TRUE(NSURL::URLWithString(NSStr("http://a/b"))->isEqual(NSURL::URLWithString("http://a/b")));
}

class FileURLTest : public TemporaryHomeTest {};

TEST_F(FileURLTest, AbsolutePathsEscapeAndDecodeBack) {
    struct Case {
        const char* path;
        bool directory;
        const char* url;
    } cases[] = {
        {"/tmp/a b/\xC3\xBC.txt", false, "file:///tmp/a%20b/%C3%BC.txt"},
        {"/tmp/100%/#1?.log", false, "file:///tmp/100%25/%231%3F.log"},
        {"/tmp/dir", true, "file:///tmp/dir/"},
        {"/tmp/dir/", true, "file:///tmp/dir/"},
        {"/", true, "file:///"},
        {"//net/x", false, "file:////net/x"},
        {"/a:b/[c]", false, "file:///a:b/%5Bc%5D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto url = NSURL::fileURLWithPath(c.path, c.directory);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString()->text(), c.url);
        EXPECT_TRUE(url->isFileURL());
        EXPECT_EQ(url->baseURL(), nullptr);
        std::string expectedPath = c.path;
        while (expectedPath.size() > 1 && expectedPath.back() == '/') expectedPath.pop_back();
        EXPECT_EQ(textOrNil(url->path()), expectedPath);
    }
    EXPECT_TRUE(NSURL::URLWithString("FILE:///x")->isFileURL());
    EXPECT_FALSE(NSURL::URLWithString("http://a/x")->isFileURL());
    EXPECT_FALSE(NSURL::URLWithString("x")->isFileURL());
}

TEST_F(FileURLTest, AsksTheFileSystemWhetherAPathIsAFolder) {
    std::filesystem::create_directories(path("folder"));
    writeText(path("file.txt"), "x");
    EXPECT_EQ(NSURL::fileURLWithPath(path("folder"))->absoluteString()->text().back(), '/');
    EXPECT_NE(NSURL::fileURLWithPath(path("file.txt"))->absoluteString()->text().back(), '/');
    EXPECT_NE(NSURL::fileURLWithPath(path("missing"))->absoluteString()->text().back(), '/');
}

TEST_F(FileURLTest, RelativePathsAreRelativeToTheCurrentFolder) {
    std::string saved = std::filesystem::current_path().string();
    std::filesystem::create_directories(path("work"));
    ASSERT_EQ(::chdir(path("work").c_str()), 0);
    std::string cwd = std::filesystem::current_path().string();
    auto url = NSURL::fileURLWithPath("logs/a:b.txt", false);
    auto colon = NSURL::fileURLWithPath("a:b", false);
    ASSERT_EQ(::chdir(saved.c_str()), 0);

    ASSERT_TRUE(url && colon);
    EXPECT_EQ(url->relativeString()->text(), "logs/a:b.txt");
    ASSERT_TRUE(url->baseURL());
    EXPECT_TRUE(url->baseURL()->isEqual(NSURL::fileURLWithPath(cwd, true)));
    EXPECT_EQ(textOrNil(url->path()), cwd + "/logs/a:b.txt");
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(colon->relativeString()->text(), "a%3Ab");
    EXPECT_EQ(textOrNil(colon->path()), cwd + "/a:b");
}
