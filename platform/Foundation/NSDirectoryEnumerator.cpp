/*
 * Walks a folder tree depth first, giving paths relative to the root. A stack holds one sorted
 * name list per open folder, and nextObject() takes names from the top one. A folder is returned
 * before its contents: it is only marked, and the following call enters it.
 */
#include "Foundation/NSDirectoryEnumerator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"

NSDirectoryEnumerator::NSDirectoryEnumerator(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    if (root_ != "/") root_ += '/';
    enter("");
}

void NSDirectoryEnumerator::enter(const std::string& relative) {
    // The root may be reached through a symbolic link; nothing below it is.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (relative.empty() ? 0 : O_NOFOLLOW);
    int fd = ::open((root_ + relative).c_str(), flags);
    // A folder that cannot be opened is passed over without an error, and the walk continues with
    // its siblings.
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    Folder folder;
    folder.relative = relative;
    // Reads all names at once, so no descriptor stays open between calls however deep the tree is.
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) folder.names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // readdir() gives no fixed order; sorting makes the walk repeatable.
    std::sort(folder.names.begin(), folder.names.end());
    stack_.push_back(std::move(folder));
}

id NSDirectoryEnumerator::nextObject() {
    if (enterPending_) {
        enterPending_ = false;
        // The slash lets child names be appended directly: "a/" and "b" give "a/b".
        enter(current_ + "/");
    }
    while (!stack_.empty()) {
        Folder& top = stack_.back();
        if (top.next < top.names.size()) {
            current_ = top.relative + top.names[top.next++];
            // Items directly in the root have level 1, and "a/b" has level 2.
            level_ = stack_.size();
            struct stat info;
            // lstat() does not follow links, so a link to a folder is listed but not entered.
            enterPending_ = ::lstat((root_ + current_).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            return NSString::stringWithText(current_);
        }
        stack_.pop_back();
    }
    current_.clear();
    level_ = 0;
    return nullptr;
}

std::shared_ptr<NSArray> NSDirectoryEnumerator::allObjects() {
    // Collects what is left of the walk, so the enumerator is used up afterwards.
    std::vector<id> paths;
    while (id path = nextObject()) paths.push_back(std::move(path));
    return NSArray::arrayWithObjects(std::move(paths));
}

std::shared_ptr<NSDictionary> NSDirectoryEnumerator::fileAttributes() const {
    // No current item exists before the first call or after the last.
    if (current_.empty()) return nullptr;
    return NSFileManager::defaultManager()->attributesOfItemAtPath(root_ + current_, nullptr);
}

std::shared_ptr<NSDictionary> NSDirectoryEnumerator::directoryAttributes() const {
    return NSFileManager::defaultManager()->attributesOfItemAtPath(root_, nullptr);
}
