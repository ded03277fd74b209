/*
 * Walks a folder tree depth first, handing out one path relative to the root per nextObject call.
 * Each open folder is a stack entry with its names and the next index, so its siblings resume once
 * a subfolder is exhausted. Entering a folder just returned is put off until the following call.
 */
#include "Foundation/NSDirectoryEnumerator.h"

#include <sys/stat.h>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "NSFileIO.h"

NSDirectoryEnumerator::NSDirectoryEnumerator(std::string root) : root_(std::move(root)) {
    root_ = std::string(NSPathSupport::withoutTrailingSlashes(root_));
    // The slash lets relative paths be appended directly; the root "/" already ends in one.
    if (root_ != "/") root_ += '/';
    enter("");
}

void NSDirectoryEnumerator::enter(const std::string& relative) {
    // The root may be reached through a symbolic link; nothing below it is.
    Folder folder;
    folder.relative = relative;
    // A folder that cannot be listed is not pushed, so the walk continues with its siblings, or
    // ends at once if it is the root.
    if (NSFileIO::listFolder(root_ + relative, folder.names, relative.empty()) != 0) return;
    stack_.push_back(std::move(folder));
}

id NSDirectoryEnumerator::nextObject() {
    // This runs before top is taken, because pushing onto stack_ may move its elements. After
    // returning "a", it enters "a/" and the next path is "a/b", with level_ going from 1 to 2.
    if (enterPending_) {
        enterPending_ = false;
        enter(current_ + "/");
    }
    while (!stack_.empty()) {
        Folder& top = stack_.back();
        if (top.next < top.names.size()) {
            current_ = top.relative + top.names[top.next++];
            level_ = stack_.size();
            struct stat info;
            // lstat does not follow links, so a symbolic link to a folder is returned but not
            // entered.
            enterPending_ = ::lstat((root_ + current_).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            return NSString::stringWithText(current_);
        }
        stack_.pop_back();
    }
    // Clearing current_ makes fileAttributes return null once the walk has ended.
    current_.clear();
    level_ = 0;
    return nullptr;
}

std::shared_ptr<NSArray> NSDirectoryEnumerator::allObjects() {
    std::vector<id> paths;
    while (id path = nextObject()) paths.push_back(std::move(path));
    return NSArray::arrayWithObjects(std::move(paths));
}

std::shared_ptr<NSDictionary> NSDirectoryEnumerator::fileAttributes() const {
    if (current_.empty()) return nullptr;
    return NSFileManager::defaultManager()->attributesOfItemAtPath(root_ + current_, nullptr);
}

std::shared_ptr<NSDictionary> NSDirectoryEnumerator::directoryAttributes() const {
    return NSFileManager::defaultManager()->attributesOfItemAtPath(root_, nullptr);
}
