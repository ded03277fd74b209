/*
 * Reads arrays from property list files and writes them back as XML, passing through NSData and
 * NSPropertyListSerialization in both directions.
 */
#include "Foundation/NSArray+PropertyList.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace {
id readPropertyList(const std::string& path, NSPropertyListReadOptions options) {
    auto data = NSData::dataWithContentsOfFile(path);
    // A file that gives no data yields null here, without the parser being called.
    return data ? NSPropertyListSerialization::propertyListWithData(data, options) : nullptr;
}
}  // namespace

std::shared_ptr<NSArray> arrayWithContentsOfFile(const std::string& path) {
    return as<NSArray>(readPropertyList(path, NSPropertyListImmutable));
}

std::shared_ptr<NSMutableArray> mutableArrayWithContentsOfFile(const std::string& path) {
    // Mutable containers are requested so that the root object can be cast to NSMutableArray.
    return as<NSMutableArray>(readPropertyList(path, NSPropertyListMutableContainers));
}

bool writeToFile(const NSArray& array, const std::string& path, bool atomically) {
    // The array is reached through a const reference, so constness is cast off to hand it on as an
    // object.
    auto self = std::const_pointer_cast<NSObject>(array.self());
    auto data = NSPropertyListSerialization::dataWithPropertyList(self, NSPropertyListXMLFormat_v1_0, 0);
    return data && data->writeToFile(path, atomically);
}
