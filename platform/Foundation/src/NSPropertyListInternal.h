// Internal to platform/Foundation: what the property-list readers and writers
// share (the nesting limit, XML dates, base-64, the key order of dictionaries
// and the guard of a writer's walk) and the four of them, which
// NSPropertyListSerialization calls. Not for use outside this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSPropertyListSerialization.h"

class NSDictionary;
class NSString;

namespace NSPropertyListInternal {

// Deeper trees are refused on reading and writing, so that recursion stays bounded.
constexpr int kMaxDepth = 512;

// "2015-03-07T14:05:09Z" (GMT); false for dates outside the years 1 to 9999.
bool formatXMLDate(NSTimeInterval sinceReferenceDate, std::string& out);
// Reads the form formatXMLDate writes; false for anything else, 31 April included.
bool parseXMLDate(std::string_view text, NSTimeInterval& out);

// Base-64 for XML data, with padding.
std::string base64Encode(const uint8_t* bytes, std::size_t length);
// White space is skipped; padding is optional; anything else is an error.
bool base64Decode(std::string_view text, std::vector<uint8_t>& out);

// The entries of a dictionary with its keys in UTF-16 order, so that output
// does not depend on hashing; sets error when a key is not a string.
std::vector<std::pair<std::shared_ptr<NSString>, id>> sortedEntries(const NSDictionary& dict, std::string& error);
// The error text for an object the writers cannot carry.
std::string unsupported(const NSObject* object);

// Guards against cycles and excessive depth while a writer walks the tree.
class Walk {
public:
    bool enter(const NSObject* container, int depth, std::string& error) {
        if (depth > kMaxDepth) {
            error = "property list nested too deeply";
            return false;
        }
        if (!active_.insert(container).second) {
            error = "property list contains a cycle";
            return false;
        }
        return true;
    }
    void leave(const NSObject* container) { active_.erase(container); }

private:
    std::unordered_set<const NSObject*> active_;
};

// The writers: true with the encoded tree in out, or false with error set.
bool writeXML(const id& root, std::string& out, std::string& error);
bool writeBinary(const id& root, std::vector<uint8_t>& out, std::string& error);

// The readers: the tree, or nil with error set.
id readXML(std::string_view text, NSPropertyListReadOptions options, std::string& error);
id readBinary(const uint8_t* bytes, std::size_t length, NSPropertyListReadOptions options, std::string& error);

}  // namespace NSPropertyListInternal
