// Dictionaries read from and written to property-list files.
#pragma once

#include <memory>
#include <string>

class NSDictionary;
class NSMutableDictionary;

// The dictionary in an XML or binary property-list file; nil when the file is
// missing, unreadable or holds something other than a dictionary.
[[nodiscard]] std::shared_ptr<NSDictionary> dictionaryWithContentsOfFile(const std::string& path);
// The same with every container mutable.
[[nodiscard]] std::shared_ptr<NSMutableDictionary> mutableDictionaryWithContentsOfFile(const std::string& path);

// Writes the dictionary as an XML property list; atomically replaces the file
// as a whole. False when the dictionary is not a property list or the write fails.
[[nodiscard]] bool writeToFile(const NSDictionary& dictionary, const std::string& path, bool atomically);
