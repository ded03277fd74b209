/*
 * Loads a dictionary from a property list file and writes one back as XML, passing on a missing
 * data object as null when reading and as false when writing.
 */
#include "Foundation/NSDictionary+PropertyList.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace {
id readPropertyList(const std::string& path, NSPropertyListReadOptions options) {
    auto data = NSData::dataWithContentsOfFile(path);
    return data ? NSPropertyListSerialization::propertyListWithData(data, options) : nullptr;
}
}  // namespace

std::shared_ptr<NSDictionary> dictionaryWithContentsOfFile(const std::string& path) {
    return as<NSDictionary>(readPropertyList(path, NSPropertyListImmutable));
}

std::shared_ptr<NSMutableDictionary> mutableDictionaryWithContentsOfFile(const std::string& path) {
    // Mutable containers are requested because the result has to be an NSMutableDictionary itself,
    // not an immutable dictionary.
    return as<NSMutableDictionary>(readPropertyList(path, NSPropertyListMutableContainers));
}

bool writeToFile(const NSDictionary& dictionary, const std::string& path, bool atomically) {
    // The serializer takes a non-const object, so constness is cast away from the dictionary's own
    // pointer and the dictionary is not copied here.
    auto self = std::const_pointer_cast<NSObject>(dictionary.self());
    auto data = NSPropertyListSerialization::dataWithPropertyList(self, NSPropertyListXMLFormat_v1_0, 0);
    return data && data->writeToFile(path, atomically);
}
