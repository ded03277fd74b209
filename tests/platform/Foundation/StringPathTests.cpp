/*
 * Checks NSString's path methods, which take paths apart, join them, and abbreviate, expand or
 * standardize them. Most tests are tables that pair an input path with the exact text expected
 * from one or more methods, and print the path on a mismatch. The tilde tests share a fixture that
 * fixes HOME, since their results depend on it; the others work on the text of the path alone.
 */
#include <gtest/gtest.h>

#include <pwd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "TestSupport/Environment.h"
#include "platform/Foundation/ArrayTexts.h"

namespace {

TEST(StringPath, ComponentsAndExtensions) {
    // Trailing slashes are ignored before the path is split, so "/tmp/" has the last component
    // "tmp" and leaves "/" when that is removed. An extension starts at the last dot, so
    // "scratch..tiff" keeps one dot without it. A name whose only dot comes first, such as
    // ".hidden", has no extension, and neither does a file whose folder name contains a dot.
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutLast;
        const char* withoutExtension;
    } cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch"},
        {"/tmp/scratch", "scratch", "", "/tmp", "/tmp/scratch"},
        {"/tmp/", "tmp", "", "/", "/tmp"},
        {"/tmp/lock/", "lock", "", "/tmp", "/tmp/lock"},
        {"/tmp", "tmp", "", "/", "/tmp"},
        {"scratch///", "scratch", "", "", "scratch"},
        {"/", "/", "", "/", "/"},
        {"scratch.tiff", "scratch.tiff", "tiff", "", "scratch"},
        {"scratch..tiff", "scratch..tiff", "tiff", "", "scratch."},
        {".tiff", ".tiff", "", "", ".tiff"},
        {"/a/.hidden", ".hidden", "", "/a", "/a/.hidden"},
        {"scratch.bundle/", "scratch.bundle", "bundle", "", "scratch"},
        {"/dir.d/file", "file", "", "/dir.d", "/dir.d/file"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        auto p = NSStr(c.path);
        EXPECT_EQ(p->lastPathComponent()->text(), c.last) << c.path;
        EXPECT_EQ(p->pathExtension()->text(), c.extension) << c.path;
        EXPECT_EQ(p->stringByDeletingLastPathComponent()->text(), c.withoutLast) << c.path;
        EXPECT_EQ(p->stringByDeletingPathExtension()->text(), c.withoutExtension) << c.path;
    }
}

TEST(StringPath, Appending) {
    // Joining puts exactly one slash between the parts and also tidies the inputs: "a" with "/b/"
    // gives "a/b", and the doubled slash in "a//b" collapses. An empty path or an empty component
    // adds no slash.
    struct Case {
        const char* path;
        const char* component;
        const char* joined;
    } cases[] = {
        {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/tmp/", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/", "scratch.tiff", "/scratch.tiff"},
        {"", "scratch.tiff", "scratch.tiff"},
        {"/tmp", "", "/tmp"},
        {"a", "/b/", "a/b"},
        {"a//b", "c", "a/b/c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStr(c.path)->stringByAppendingPathComponent(c.component)->text(), c.joined) << c.path;

    struct ExtensionCase {
        const char* path;
        const char* extension;
        // Empty where the method must return no string: "/" and "" have no file name to extend,
        // and an extension containing a slash would add a path component.
        std::optional<std::string> result;
    } extensions[] = {
        {"/tmp/scratch.old", "tiff", "/tmp/scratch.old.tiff"},
        {"/tmp/", "tiff", "/tmp.tiff"},
        {"scratch", "tiff", "scratch.tiff"},
        {"/", "tiff", std::nullopt},
        {"", "tiff", std::nullopt},
        {"a", "b/c", std::nullopt},
    };
    for (const auto& c : extensions) {
        auto r = NSStr(c.path)->stringByAppendingPathExtension(c.extension);
        // A null result is mapped to nullopt before its text is touched, so a refusal can be
        // compared in the same way as a string.
        EXPECT_EQ(r ? std::optional<std::string>(r->text()) : std::nullopt, c.result) << c.path;
    }
}

TEST(StringPath, PathComponents) {
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(NSStr("tmp/scratch")->pathComponents()), (V{"tmp", "scratch"}));
    EXPECT_EQ(texts(NSStr("/tmp/scratch")->pathComponents()), (V{"/", "tmp", "scratch"}));
    // A trailing slash comes back as a component of its own, "/", just as the leading one does,
    // while repeated slashes add nothing.
    EXPECT_EQ(texts(NSStr("/tmp/scratch/")->pathComponents()), (V{"/", "tmp", "scratch", "/"}));
    EXPECT_EQ(texts(NSStr("//a//b")->pathComponents()), (V{"/", "a", "b"}));
    EXPECT_EQ(texts(NSStr("/")->pathComponents()), (V{"/"}));
    EXPECT_TRUE(texts(NSStr("")->pathComponents()).empty());
}

// Runs with HOME set to a fixed folder.
class StringTilde : public ::testing::Test {
protected:
    // The value ends in a slash on purpose for the tables below: "~/Documents" must still expand
    // without a doubled slash, and "/home/tester" without one must still shorten to "~". As a
    // member it stays in force for the whole test body.
    ScopedEnvironment home_{"HOME", "/home/tester/"};
};

TEST_F(StringTilde, Abbreviating) {
    // The home folder is replaced only at the start of the path and only as whole components:
    // "/home/testerx/a" shares its letters but is another folder, so it stays as it is.
    struct Case {
        const char* path;
        const char* abbreviated;
    } cases[] = {
        {"/home/tester/Library/Caches", "~/Library/Caches"},
        {"/home/tester", "~"},
        {"/home/tester/", "~"},
        {"/home/testerx/a", "/home/testerx/a"},
        {"/other/home/tester", "/other/home/tester"},
        {"relative", "relative"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStr(c.path)->stringByAbbreviatingWithTildeInPath()->text(), c.abbreviated) << c.path;
}

TEST_F(StringTilde, ExpandingAndStandardizing) {
    // Expanding replaces a leading tilde and leaves the rest alone, even "." and doubled slashes.
    // Standardizing expands too, then drops "." parts, extra slashes and a trailing slash. It
    // resolves ".." only in absolute paths: "/a/b/../c" becomes "/a/c", but "a/../b" is kept. An
    // unknown user name is left in place by both.
    struct Case {
        const char* path;
        const char* expanded;
        const char* standardized;
    } cases[] = {
        {"~/Documents", "/home/tester/Documents", "/home/tester/Documents"},
        {"~", "/home/tester", "/home/tester"},
        {"a/~", "a/~", "a/~"},
        {"~no_such_user_zz/x", "~no_such_user_zz/x", "~no_such_user_zz/x"},
        {"~/a/./b//c/", "/home/tester/a/./b//c/", "/home/tester/a/b/c"},
        {"/a/b/../c", "/a/b/../c", "/a/c"},
        {"/../a", "/../a", "/a"},
        {"a/../b", "a/../b", "a/../b"},
        {"/a/.", "/a/.", "/a"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSStr(c.path)->stringByExpandingTildeInPath()->text(), c.expanded) << c.path;
        EXPECT_EQ(NSStr(c.path)->stringByStandardizingPath()->text(), c.standardized) << c.path;
    }
    // A named user's home comes from the user database and not from HOME, so the expected text is
    // built from the same entry. The check is skipped on systems without one.
    if (struct passwd* root = getpwnam("root"); root && root->pw_dir) {
        EXPECT_EQ(NSStr("~root/x")->stringByExpandingTildeInPath()->text(),
                  NSStr(root->pw_dir)->stringByAppendingPathComponent("x")->text());
    }
}

}  // namespace
