// Walks a folder tree, made by NSFileManager::enumeratorAtPath. Each folder is
// returned before its contents, the names within a folder in sorted order.
// Folders that cannot be read are returned but not entered.
#pragma once

#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSArray;
class NSDictionary;

class NSDirectoryEnumerator : public NSObject {
public:
    explicit NSDirectoryEnumerator(std::string root);

    // The next path (NSString) relative to the root, or nil when done.
    id nextObject();
    // The remaining paths.
    std::shared_ptr<NSArray> allObjects();
    // The attributes (as NSFileManager::attributesOfItemAtPath gives them) of
    // the path nextObject returned last; nil before the first or when it is gone.
    std::shared_ptr<NSDictionary> fileAttributes() const;
    // The attributes of the root folder.
    std::shared_ptr<NSDictionary> directoryAttributes() const;
    // Do not enter the folder nextObject returned last.
    void skipDescendants() { enterPending_ = false; }
    // How deep the last path lies: 1 for the root's own entries.
    std::size_t level() const { return level_; }

    std::string className() const override { return "NSDirectoryEnumerator"; }

private:
    struct Folder {
        std::string relative;  // "" for the root, else "a/b/"
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    void enter(const std::string& relative);

    std::string root_;
    std::vector<Folder> stack_;
    std::string current_;
    bool enterPending_ = false;
    std::size_t level_ = 0;
};
