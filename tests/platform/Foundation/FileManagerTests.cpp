/*
 * Checks the file-handling side of the Foundation classes against a real file system: where the
 * app's folders lie, NSFileManager operations, NSData reads and writes, and directory walks. The
 * fixtures build on TemporaryHomeTest, which gives each test its own root and points
 * WAYMINDER_HOME at the "home" folder under it, so path() items sit beside the app's home, not in
 * it. Results are often cross-checked with std::filesystem, lstat or plain streams, so a fault
 * shared by the library's reader and writer still shows. Failure checks mostly go through
 * expectFileError, and one error variable often serves several calls in a row, each check reading
 * what the latest failure stored.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "Foundation/Foundation.h"
#include "Foundation/NSDirectoryEnumerator.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURL.h"
#include "TestSupport/Environment.h"
#include "platform/Foundation/ArrayTexts.h"

namespace {

namespace fs = std::filesystem;

std::shared_ptr<NSFileManager> manager() { return NSFileManager::defaultManager(); }

std::shared_ptr<NSDictionary> permissions(unsigned value) {
    return NSDictionary::dictionaryWithPairs(
        {{NSStr(NSFilePosixPermissions), NSNumber::numberWithUnsignedShort(static_cast<unsigned short>(value))}});
}

// The error's code, and that it names the path and carries the system's error.
void expectFileError(const std::shared_ptr<NSError>& error, long code, const std::string& path, int posix) {
    // ASSERT in a helper leaves only the helper, so after a missing error the calling test still
    // runs on; the checks below are merely spared a null pointer.
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    EXPECT_EQ(error->code(), code);
    auto named = as<NSString>(error->userInfo()->objectForKey(std::string_view(NSFilePathErrorKey)));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->text(), path);
    auto underlying = as<NSError>(error->userInfo()->objectForKey(std::string_view(NSUnderlyingErrorKey)));
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->domain(), NSPOSIXErrorDomain);
    EXPECT_EQ(underlying->code(), posix);
    EXPECT_FALSE(error->localizedDescription()->text().empty());
}

// A missing size comes back as the largest value rather than 0, so it cannot pass for an empty
// file.
unsigned long long sizeIn(const std::shared_ptr<NSDictionary>& attributes) {
    auto size = as<NSNumber>(attributes->objectForKey(std::string_view(NSFileSize)));
    return size ? size->unsignedLongLongValue() : ~0ULL;
}

// A missing type becomes a readable marker, so a failed comparison prints "<nil>" instead of
// crashing on a null string.
std::string typeIn(const std::shared_ptr<NSDictionary>& attributes) {
    auto type = as<NSString>(attributes->objectForKey(std::string_view(NSFileType)));
    return type ? type->text() : "<nil>";
}

}  // namespace

class PlacesTest : public TemporaryHomeTest {};

TEST_F(PlacesTest, HomeFolderComesFromTheEnvironmentAndIsCreatedOnDemand) {
    // SetUp only names the home folder and does not make it. This check has to stay ahead of the
    // first library call, which creates it.
    EXPECT_FALSE(fs::exists(home()));
    EXPECT_EQ(NSHomeDirectory()->text(), home());
    for (const char* folder :
         {"Documents", "Library", "Library/Application Support", "Library/Caches", "Library/Preferences", "tmp"}) {
        EXPECT_TRUE(fs::is_directory(home() + "/" + folder)) << folder;
    }
    // The temporary folder is given with a trailing slash, while the home folder above has none.
    // Callers that append a file name depend on this difference.
    EXPECT_EQ(NSTemporaryDirectory()->text(), home() + "/tmp/");

    // Removed folders come back when asked for again.
    fs::remove_all(home());
    // The folders were already made once in this process, so remembering "already created" instead
    // of looking again would fail here.
    EXPECT_EQ(NSTemporaryDirectory()->text(), home() + "/tmp/");
    EXPECT_TRUE(fs::is_directory(home() + "/tmp"));
}

TEST_F(PlacesTest, SearchPathsGiveTheUserDomainFolder) {
    struct Case {
        NSSearchPathDirectory directory;
        const char* folder;
    } cases[] = {
        {NSDocumentDirectory, "/Documents"},
        {NSLibraryDirectory, "/Library"},
        {NSApplicationSupportDirectory, "/Library/Application Support"},
        {NSCachesDirectory, "/Library/Caches"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Comparing with a one-element vector checks the count as well as the text, so a second
        // entry for the user domain would fail.
        EXPECT_EQ(texts(NSSearchPathForDirectoriesInDomains(c.directory, NSUserDomainMask, true)),
                  std::vector<std::string>{home() + c.folder});
        // Only the first entry is compared: the user's folder has to lead, and whether the system
        // domain adds entries after it is left open.
        EXPECT_EQ(texts(NSSearchPathForDirectoriesInDomains(c.directory, NSUserDomainMask | NSSystemDomainMask, true))
                      .front(),
                  home() + c.folder);
        // With the last argument false the home part stays as a tilde, for example
        // "~/Library/Caches" instead of the full path.
        EXPECT_EQ(texts(NSSearchPathForDirectoriesInDomains(c.directory, NSUserDomainMask, false)),
                  std::vector<std::string>{std::string("~") + c.folder});
        // Without the user domain the result is an empty array, not null, since count() is called
        // on it directly.
        EXPECT_EQ(
            NSSearchPathForDirectoriesInDomains(c.directory, NSSystemDomainMask | NSLocalDomainMask, true)->count(),
            0u);
        // Nothing in the test makes this folder, so it has to come from the lookups above.
        EXPECT_TRUE(fs::is_directory(home() + c.folder));

        auto urls = manager()->URLsForDirectory(c.directory, NSUserDomainMask);
        ASSERT_EQ(urls->count(), 1u);
        auto url = as<NSURL>(urls->firstObject());
        ASSERT_TRUE(url);
        EXPECT_TRUE(url->isFileURL());
        EXPECT_EQ(url->path()->text(), home() + c.folder);
        // The URL text ends in a slash to mark a folder, although path() above gives the same
        // place without one.
        EXPECT_EQ(url->absoluteString()->text().back(), '/');
    }
}

// Steps through the sources of the root in order of rank: WAYMINDER_HOME, then an absolute
// XDG_DATA_HOME, then HOME with .local/share. The variables change between calls in one process,
// so NSHomeDirectory has to read them each time; a cached answer would fail at the second check.
TEST_F(PlacesTest, DefaultRootFollowsTheBaseDirectoryRules) {
    ScopedEnvironment env;
    // The fixture has set this override, which would hide the two lower-ranking rules, so it goes
    // first.
    env.set("WAYMINDER_HOME", nullptr);

    env.set("XDG_DATA_HOME", path("data").c_str());
    EXPECT_EQ(NSHomeDirectory()->text(), path("data") + "/wayminder");

    // A relative XDG_DATA_HOME is not valid and is ignored.
    env.set("XDG_DATA_HOME", "relative/data");
    // HOME is redirected into the test's folder before the fallback is first used. Asking for the
    // home folder creates folders, and they would otherwise land in the real home.
    env.set("HOME", path("user").c_str());
    EXPECT_EQ(NSHomeDirectory()->text(), path("user") + "/.local/share/wayminder");
    env.set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(NSHomeDirectory()->text(), path("user") + "/.local/share/wayminder");
    EXPECT_TRUE(fs::is_directory(path("user") + "/.local/share/wayminder/Documents"));

    // A trailing slash does not double up.
    env.set("WAYMINDER_HOME", (home() + "//").c_str());
    // The variable holds "<root>/home//" and both slashes have to go for the result to equal
    // home().
    EXPECT_EQ(NSHomeDirectory()->text(), home());
}

class FileManagerTest : public TemporaryHomeTest {};

TEST_F(FileManagerTest, ExistenceFollowsLinks) {
    writeText(path("file"), "x");
    fs::create_directory(path("dir"));
    fs::create_symlink(path("dir"), path("dirlink"));
    // The link itself exists but its target does not. As existence is judged by the target, the
    // table expects false for it.
    fs::create_symlink(path("nowhere"), path("dangling"));
    struct Case {
        const char* name;
        bool exists;
        bool directory;
    } cases[] = {{"file", true, false},
                 {"dir", true, true},
                 {"dirlink", true, true},
                 {"dangling", false, false},
                 {"missing", false, false}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so the call has to write the flag in
        // every case. For "missing" it begins true and must come back false.
        bool isDirectory = !c.directory;
        EXPECT_EQ(manager()->fileExistsAtPath(path(c.name), &isDirectory), c.exists) << c.name;
        EXPECT_EQ(isDirectory, c.directory) << c.name;
        EXPECT_EQ(manager()->fileExistsAtPath(path(c.name)), c.exists) << c.name;
    }
    EXPECT_FALSE(manager()->fileExistsAtPath(""));
}

TEST_F(FileManagerTest, CreatesFoldersWithIntermediatesAndExactPermissions) {
    // This mask would cut a requested 0755 down to 0700, so the test passes only if the
    // permissions are applied regardless of the mask. The mask belongs to the whole process and is
    // put back right after the call; the checks in between are EXPECTs, which do not return early
    // and skip that.
    mode_t savedMask = ::umask(077);
    std::shared_ptr<NSError> error;
    EXPECT_TRUE(manager()->createDirectoryAtPath(path("a/b/c"), true, permissions(0755), &error));
    EXPECT_FALSE(error);
    ::umask(savedMask);
    // The attributes reach the intermediate folders too, not just the last one.
    for (const char* folder : {"a", "a/b", "a/b/c"}) EXPECT_EQ(permissionsOf(path(folder)), 0755u) << folder;

    auto attributes = manager()->attributesOfItemAtPath(path("a/b/c"), &error);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(as<NSNumber>(attributes->objectForKey(std::string_view(NSFilePosixPermissions)))->intValue(), 0755);

    // An existing folder is fine with intermediates, an error without.
    EXPECT_TRUE(manager()->createDirectoryAtPath(path("a/b"), true, nullptr, &error));
    EXPECT_FALSE(manager()->createDirectoryAtPath(path("a/b"), false, nullptr, &error));
    expectFileError(error, NSFileWriteFileExistsError, path("a/b"), EEXIST);

    // A missing parent without intermediates.
    error = nullptr;
    EXPECT_FALSE(manager()->createDirectoryAtPath(path("x/y"), false, nullptr, &error));
    // The error names the folder that was asked for, x/y, and not the missing parent x.
    expectFileError(error, NSFileNoSuchFileError, path("x/y"), ENOENT);

    // A file where the folder or one of its parents should be.
    writeText(path("file"), "x");
    error = nullptr;
    // Allowing intermediates excuses an existing folder but not a file of that name.
    EXPECT_FALSE(manager()->createDirectoryAtPath(path("file"), true, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
    error = nullptr;
    // Here the obstacle is a parent, and the test asks only for some error without fixing its
    // code.
    EXPECT_FALSE(manager()->createDirectoryAtPath(path("file/sub/dir"), true, nullptr, &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(manager()->createDirectoryAtPath("", true, nullptr, nullptr));  // no error slot is fine
}

TEST_F(FileManagerTest, DataReadsAndWritesFiles) {
    // The explicit length of 9 keeps the NUL in the middle: 4 bytes, the NUL, then 4 more. Without
    // it the string would stop at "line" and the test would not cover binary contents.
    auto bytes = NSData::dataWithString(std::string("line\0two\n", 9));
    std::shared_ptr<NSError> error;
    for (bool atomically : {true, false}) {
        ASSERT_TRUE(bytes->writeToFile(path("data.bin"), atomically, &error)) << atomically;
        auto read = NSData::dataWithContentsOfFile(path("data.bin"), &error);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->isEqual(bytes));
        EXPECT_TRUE(manager()->contentsAtPath(path("data.bin"))->isEqual(bytes));
    }
    // Replacing a longer file with a shorter one leaves nothing of the old.
    ASSERT_TRUE(NSData::dataWithString("short")->writeToFile(path("data.bin"), false, &error));
    // Writing 5 bytes over the old 9 without truncating would leave "shorttwo\n".
    EXPECT_EQ(readText(path("data.bin")), "short");
    ASSERT_TRUE(NSData::data()->writeToFile(path("empty"), true, &error));
    // An empty file reads as a data object of length 0, distinct from the null given for a failed
    // read.
    EXPECT_EQ(NSData::dataWithContentsOfFile(path("empty"))->length(), 0u);
    // Files the kernel makes up report no size.
    EXPECT_GT(NSData::dataWithContentsOfFile("/proc/self/status")->length(), 0u);

    // Reading a missing file has its own Cocoa code. The failed writes further down report
    // NSFileNoSuchFileError for the same ENOENT.
    EXPECT_FALSE(NSData::dataWithContentsOfFile(path("missing"), &error));
    expectFileError(error, NSFileReadNoSuchFileError, path("missing"), ENOENT);
    fs::create_directory(path("folder"));
    EXPECT_FALSE(NSData::dataWithContentsOfFile(path("folder"), &error));
    expectFileError(error, NSFileReadUnknownError, path("folder"), EISDIR);
    EXPECT_FALSE(manager()->contentsAtPath(path("missing")));
    // A pipe nobody writes to and an endless device are refused, without waiting or reading for ever.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    // A plain blocking open of a pipe for reading waits for a writer, so a regression here would
    // hang the test rather than fail it.
    EXPECT_FALSE(NSData::dataWithContentsOfFile(path("pipe"), &error));
    expectFileError(error, NSFileReadUnknownError, path("pipe"), EINVAL);
    EXPECT_FALSE(NSData::dataWithContentsOfFile("/dev/zero", &error));
    expectFileError(error, NSFileReadUnknownError, "/dev/zero", EINVAL);

    for (bool atomically : {true, false}) {
        error = nullptr;
        EXPECT_FALSE(bytes->writeToFile(path("no/such/folder/file"), atomically, &error));
        // Both ways of writing have to report the requested path, so the atomic one must not name
        // a temporary file of its own.
        expectFileError(error, NSFileNoSuchFileError, path("no/such/folder/file"), ENOENT);
    }
    EXPECT_FALSE(bytes->writeToFile("", true, &error));
    EXPECT_TRUE(error);
}

TEST_F(FileManagerTest, AtomicWritesLeaveNoTraceAndKeepPermissions) {
    fs::create_directory(path("out"));
    writeText(path("out/secret"), "old");
    ::chmod(path("out/secret").c_str(), 0600);
    // Swapping in a newly made file would bring that file's own mode along, so the old 0600 has to
    // be carried over or a private file would become readable by others.
    ASSERT_TRUE(NSData::dataWithString("new")->writeToFile(path("out/secret"), true, nullptr));
    EXPECT_EQ(readText(path("out/secret")), "new");
    EXPECT_EQ(permissionsOf(path("out/secret")), 0600u);

    mode_t savedMask = ::umask(022);
    ASSERT_TRUE(NSData::dataWithString("x")->writeToFile(path("out/fresh"), true, nullptr));
    ::umask(savedMask);
    // A new file gets the usual default: 0666 with the mask 022 removed is 0644. A temporary
    // file's tighter mode must not remain.
    EXPECT_EQ(permissionsOf(path("out/fresh")), 0644u);

    // A failed replace (a folder stands there) keeps the folder and leaves no temporary file.
    fs::create_directory(path("out/taken"));
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(NSData::dataWithString("x")->writeToFile(path("out/taken"), true, &error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(fs::is_directory(path("out/taken")));
    // The listing includes hidden names, as ListsFolderContents shows, so a leftover temporary
    // file would appear here even with a leading dot.
    EXPECT_EQ(texts(manager()->contentsOfDirectoryAtPath(path("out"), nullptr)),
              (std::vector<std::string>{"fresh", "secret", "taken"}));
}

// A reader running next to a writer sees the old file or the whole new one.
TEST_F(FileManagerTest, AtomicWriteNeverShowsAPartialFile) {
    const std::string file = path("state.plist");
    // The two versions differ in both length and letter, so a cut-off file or a mix of the two
    // equals neither.
    const auto first = NSData::dataWithString(std::string(300000, 'a'));
    const auto second = NSData::dataWithString(std::string(200000, 'b'));
    // The file exists before the reader starts, which is why the reader may count a null result as
    // torn.
    ASSERT_TRUE(first->writeToFile(file, true, nullptr));
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        // The second condition makes the reader complete at least one read even if all writes
        // finish before it gets going; otherwise zero torn reads could mean zero reads.
        while (!done.load() || reads.load() == 0) {
            auto data = NSData::dataWithContentsOfFile(file, nullptr);
            if (!data || !(data->isEqual(first) || data->isEqual(second))) ++torn;
            ++reads;
        }
    });
    // Even rounds write the second version and odd rounds the first. As the file starts with the
    // first, each of the 40 writes changes its contents.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE((i % 2 ? first : second)->writeToFile(file, true, nullptr));
    // Has to be set before join(), as the reader loops until it sees it.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

TEST_F(FileManagerTest, CreateFileAppliesAttributes) {
    // The half second checks that fractions survive the trip to the file system and back; a half
    // is exact in binary, so it adds no rounding error.
    auto date = NSDate::dateWithTimeIntervalSinceReferenceDate(447520000.5);
    auto attributes = NSDictionary::dictionaryWithPairs({
        {NSStr(NSFilePosixPermissions), NSNumber::numberWithInt(0600)},
        {NSStr(NSFileModificationDate), date},
    });
    ASSERT_TRUE(manager()->createFileAtPath(path("f.txt"), NSData::dataWithString("hello"), attributes));
    auto read = manager()->attributesOfItemAtPath(path("f.txt"), nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(sizeIn(read), 5u);
    EXPECT_EQ(typeIn(read), NSFileTypeRegular);
    EXPECT_EQ(as<NSNumber>(read->objectForKey(std::string_view(NSFilePosixPermissions)))->intValue(), 0600);
    EXPECT_DOUBLE_EQ(
        as<NSDate>(read->objectForKey(std::string_view(NSFileModificationDate)))->timeIntervalSinceReferenceDate(),
        447520000.5);

    // Replaces what is there; nil data makes an empty file.
    ASSERT_TRUE(manager()->createFileAtPath(path("f.txt"), nullptr, nullptr));
    EXPECT_EQ(readText(path("f.txt")), "");
    // Missing parent folders are not created, and the failure is reported only through the return
    // value.
    EXPECT_FALSE(manager()->createFileAtPath(path("missing/f.txt"), nullptr, nullptr));
}

TEST_F(FileManagerTest, AttributesDescribeTheItemItself) {
    writeText(path("f"), "12345678");
    fs::create_directory(path("d"));
    fs::create_symlink(path("f"), path("link"));
    // The first entry is the access time, left as it is by UTIME_OMIT; the second sets the
    // modification time. 250000000 nanoseconds are the .25 expected below.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1425737109, 250000000}};  // 2015-03-07 14:05:09.25 GMT
    ASSERT_EQ(::utimensat(AT_FDCWD, path("f").c_str(), times, 0), 0);
    ::chmod(path("f").c_str(), 0640);

    std::shared_ptr<NSError> error;
    auto file = manager()->attributesOfItemAtPath(path("f"), &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(sizeIn(file), 8u);
    EXPECT_EQ(typeIn(file), NSFileTypeRegular);
    EXPECT_EQ(as<NSNumber>(file->objectForKey(std::string_view(NSFilePosixPermissions)))->intValue(), 0640);
    auto modified = as<NSDate>(file->objectForKey(std::string_view(NSFileModificationDate)));
    ASSERT_TRUE(modified);
    EXPECT_DOUBLE_EQ(modified->timeIntervalSince1970(), 1425737109.25);
    // The description stops at whole seconds, so the .25 is absent from the text though kept in
    // the value.
    EXPECT_EQ(modified->description()->text(), "2015-03-07 14:05:09 +0000");

    EXPECT_EQ(typeIn(manager()->attributesOfItemAtPath(path("d"), nullptr)), NSFileTypeDirectory);
    // The link is reported as a link, not as the file it points to, whereas fileExistsAtPath
    // follows links.
    EXPECT_EQ(typeIn(manager()->attributesOfItemAtPath(path("link"), nullptr)), NSFileTypeSymbolicLink);
    EXPECT_EQ(typeIn(manager()->attributesOfItemAtPath("/dev/null", nullptr)), NSFileTypeCharacterSpecial);

    EXPECT_FALSE(manager()->attributesOfItemAtPath(path("missing"), &error));
    expectFileError(error, NSFileReadNoSuchFileError, path("missing"), ENOENT);
}

TEST_F(FileManagerTest, RemovesTreesButNotWhatLinksPointTo) {
    fs::create_directories(path("tree/a/b"));
    writeText(path("tree/a/b/f"), "x");
    writeText(path("tree/top"), "x");
    fs::create_directories(path("outside"));
    writeText(path("outside/keep"), "precious");
    // Deleting through this link would empty the folder outside the tree, which the "precious"
    // file would reveal.
    fs::create_directory_symlink(path("outside"), path("tree/a/link"));

    std::shared_ptr<NSError> error;
    EXPECT_TRUE(manager()->removeItemAtPath(path("tree"), &error));
    EXPECT_FALSE(fs::exists(path("tree")));
    EXPECT_EQ(readText(path("outside/keep")), "precious");

    // A link itself goes, its target stays.
    fs::create_symlink(path("outside"), path("solo"));
    EXPECT_TRUE(manager()->removeItemAtPath(path("solo"), &error));
    // symlink_status examines the link itself instead of following it, so this shows that the link
    // is gone whatever became of its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("solo"))));
    EXPECT_TRUE(fs::exists(path("outside/keep")));

    EXPECT_FALSE(manager()->removeItemAtPath(path("missing"), &error));
    // Removing a missing item gives NSFileNoSuchFileError, while copying, moving or listing one
    // gives NSFileReadNoSuchFileError.
    expectFileError(error, NSFileNoSuchFileError, path("missing"), ENOENT);
}

TEST_F(FileManagerTest, CopiesTreesWithContentsPermissionsAndLinks) {
    fs::create_directories(path("src/sub"));
    writeText(path("src/a.txt"), "alpha");
    // The length is spelled out because the contents begin with a NUL and would otherwise be an
    // empty string.
    writeText(path("src/sub/b.bin"), std::string("\0\1\2", 3));
    ::chmod(path("src/sub/b.bin").c_str(), 0600);
    fs::create_symlink("a.txt", path("src/link"));

    std::shared_ptr<NSError> error;
    ASSERT_TRUE(manager()->copyItemAtPath(path("src"), path("dst"), &error));
    EXPECT_EQ(readText(path("dst/a.txt")), "alpha");
    EXPECT_EQ(readText(path("dst/sub/b.bin")), std::string("\0\1\2", 3));
    EXPECT_EQ(permissionsOf(path("dst/sub/b.bin")), 0600u);
    EXPECT_TRUE(fs::is_symlink(path("dst/link")));
    EXPECT_EQ(fs::read_symlink(path("dst/link")).string(), "a.txt");
    EXPECT_EQ(readText(path("src/a.txt")), "alpha");

    // A single file.
    ASSERT_TRUE(manager()->copyItemAtPath(path("src/a.txt"), path("copy.txt"), &error));
    EXPECT_EQ(readText(path("copy.txt")), "alpha");

    // Something already at the destination.
    EXPECT_FALSE(manager()->copyItemAtPath(path("src/a.txt"), path("copy.txt"), &error));
    // When the destination is taken the error names the destination; when the source is missing,
    // as below, it names the source.
    expectFileError(error, NSFileWriteFileExistsError, path("copy.txt"), EEXIST);
    // A missing source.
    EXPECT_FALSE(manager()->copyItemAtPath(path("missing"), path("other"), &error));
    expectFileError(error, NSFileReadNoSuchFileError, path("missing"), ENOENT);
    EXPECT_FALSE(fs::exists(path("other")));
    // Into itself: refused, nothing made.
    EXPECT_FALSE(manager()->copyItemAtPath(path("src"), path("src/sub/again"), &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(fs::exists(path("src/sub/again")));
}

TEST_F(FileManagerTest, FailedCopyLeavesNothingBehind) {
    fs::create_directories(path("src"));
    writeText(path("src/a"), "a");
    // Depending on the order of the walk, src/a may already be copied when the pipe is reached, so
    // dst has to be cleaned up after the failure.
    ASSERT_EQ(::mkfifo(path("src/z").c_str(), 0600), 0);  // a pipe cannot be copied
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(manager()->copyItemAtPath(path("src"), path("dst"), &error));
    // The error names the nested item that stopped the copy, not the src folder passed in.
    expectFileError(error, NSFileReadUnknownError, path("src/z"), ENOTSUP);
    EXPECT_FALSE(fs::exists(path("dst")));
}

TEST_F(FileManagerTest, MovesWithoutReplacing) {
    fs::create_directories(path("from/inner"));
    writeText(path("from/inner/f"), "f");
    std::shared_ptr<NSError> error;
    ASSERT_TRUE(manager()->moveItemAtPath(path("from"), path("to"), &error));
    EXPECT_FALSE(fs::exists(path("from")));
    EXPECT_EQ(readText(path("to/inner/f")), "f");

    writeText(path("one"), "1");
    writeText(path("two"), "2");
    // A plain rename() would silently replace the file at "two", so refusing needs a deliberate
    // check; both files have to keep their contents.
    EXPECT_FALSE(manager()->moveItemAtPath(path("one"), path("two"), &error));
    expectFileError(error, NSFileWriteFileExistsError, path("two"), EEXIST);
    EXPECT_EQ(readText(path("one")), "1");
    EXPECT_EQ(readText(path("two")), "2");

    EXPECT_FALSE(manager()->moveItemAtPath(path("missing"), path("three"), &error));
    expectFileError(error, NSFileReadNoSuchFileError, path("missing"), ENOENT);
    // A folder cannot move below itself. The next line makes sure that the refused move left the
    // tree where it was.
    EXPECT_FALSE(manager()->moveItemAtPath(path("to"), path("to/inner/deeper"), &error));
    EXPECT_TRUE(fs::exists(path("to/inner/f")));
}

TEST_F(FileManagerTest, ListsFolderContents) {
    fs::create_directories(path("d/sub"));
    writeText(path("d/b"), "");
    writeText(path("d/.hidden"), "");
    writeText(path("d/a"), "");
    std::shared_ptr<NSError> error;
    // The files are made as b, .hidden, a, but the expected list is in byte order, where the dot
    // comes before letters. "sub" is listed without being entered.
    EXPECT_EQ(texts(manager()->contentsOfDirectoryAtPath(path("d"), &error)),
              (std::vector<std::string>{".hidden", "a", "b", "sub"}));
    EXPECT_EQ(manager()->contentsOfDirectoryAtPath(path("d/sub"), &error)->count(), 0u);
    EXPECT_FALSE(manager()->contentsOfDirectoryAtPath(path("missing"), &error));
    expectFileError(error, NSFileReadNoSuchFileError, path("missing"), ENOENT);
    EXPECT_FALSE(manager()->contentsOfDirectoryAtPath(path("d/a"), &error));
    EXPECT_TRUE(error);
}

class EnumeratorTest : public TemporaryHomeTest {
protected:
    // The base SetUp has to run first, because path() needs the root it sets. The tree mixes
    // nested, empty and hidden files with a link to a folder outside, whose 5000-byte file would
    // stand out in any listing or total if the link were followed.
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        fs::create_directories(path("root/a/y"));
        fs::create_directories(path("root/c"));
        fs::create_directories(path("elsewhere"));
        writeText(path("root/a/x.txt"), "12345");
        writeText(path("root/a/y/z.bin"), std::string(1000, 'z'));
        writeText(path("root/b.txt"), "");
        writeText(path("root/c/.analyzer"), "abc");
        writeText(path("elsewhere/big"), std::string(5000, 'e'));
        fs::create_directory_symlink(path("elsewhere"), path("root/link"));
    }
};

TEST_F(EnumeratorTest, WalksDepthFirstWithRelativePaths) {
    auto enumerator = manager()->enumeratorAtPath(path("root"));
    ASSERT_TRUE(enumerator);
    // Each path is stored with the level read straight after it, since level() refers to the item
    // returned last. It equals the number of path parts, so a/y/z.bin is at 3.
    std::vector<std::pair<std::string, std::size_t>> seen;
    while (auto next = as<NSString>(enumerator->nextObject())) seen.emplace_back(next->text(), enumerator->level());
    std::vector<std::pair<std::string, std::size_t>> expected = {
        {"a", 1}, {"a/x.txt", 2}, {"a/y", 2}, {"a/y/z.bin", 3}, {"b.txt", 1}, {"c", 1}, {"c/.analyzer", 2}, {"link", 1},
    };
    EXPECT_EQ(seen, expected);
    // Asking again after the end is allowed and gives null once more. There is then no current
    // item to describe, but the attributes of the root remain available.
    EXPECT_EQ(enumerator->nextObject(), nullptr);
    EXPECT_EQ(enumerator->fileAttributes(), nullptr);
    EXPECT_EQ(typeIn(enumerator->directoryAttributes()), NSFileTypeDirectory);
}

// Summing sizes over a folder, as a cleanup of stored reports does.
TEST_F(EnumeratorTest, GivesEachItemsAttributes) {
    // The trailing slash must not affect the relative paths, which are expected as "a/x.txt" just
    // as without it.
    auto enumerator = manager()->enumeratorAtPath(path("root/"));
    unsigned long long total = 0;
    std::vector<std::string> nonEmptyFiles;
    while (auto next = as<NSString>(enumerator->nextObject())) {
        auto attributes = enumerator->fileAttributes();
        ASSERT_TRUE(attributes) << next->text();
        // Folders and links have sizes of their own that vary by file system, so only regular
        // files enter the total.
        if (typeIn(attributes) != NSFileTypeRegular) continue;
        total += sizeIn(attributes);
        // The empty b.txt is a regular file but drops out here, so it is absent from the expected
        // names.
        if (sizeIn(attributes) >= 1) nonEmptyFiles.push_back(next->text());
    }
    EXPECT_EQ(total, 5u + 1000u + 3u);  // the linked folder's file is not counted
    EXPECT_EQ(nonEmptyFiles, (std::vector<std::string>{"a/x.txt", "a/y/z.bin", "c/.analyzer"}));
}

TEST_F(EnumeratorTest, SkipsDescendantsOnRequest) {
    auto enumerator = manager()->enumeratorAtPath(path("root"));
    std::vector<std::string> seen;
    while (auto next = as<NSString>(enumerator->nextObject())) {
        seen.push_back(next->text());
        // Called while "a" is the current item, so its three descendants are passed over and the
        // walk goes on with b.txt. Folder c, met later, is still entered.
        if (next->text() == "a") enumerator->skipDescendants();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b.txt", "c", "c/.analyzer", "link"}));
    // A new enumerator is unaffected by the earlier skip, and its paths are relative to its own
    // root: "y/z.bin", not "a/y/z.bin".
    EXPECT_EQ(texts(manager()->enumeratorAtPath(path("root/a"))->allObjects()),
              (std::vector<std::string>{"x.txt", "y", "y/z.bin"}));
}

TEST_F(EnumeratorTest, OddStartingPoints) {
    // A missing root gives no enumerator at all, whereas a plain file gives one that yields
    // nothing, so callers have to check for null before the first nextObject().
    EXPECT_EQ(manager()->enumeratorAtPath(path("missing")), nullptr);
    auto onFile = manager()->enumeratorAtPath(path("root/b.txt"));
    ASSERT_TRUE(onFile);
    EXPECT_EQ(onFile->nextObject(), nullptr);
    // A root reached through a link is walked.
    EXPECT_EQ(texts(manager()->enumeratorAtPath(path("root/link"))->allObjects()), std::vector<std::string>{"big"});
}
