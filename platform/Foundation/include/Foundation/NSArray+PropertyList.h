// Arrays read from and written to property-list files.
#pragma once

#include <memory>
#include <string>

class NSArray;
class NSMutableArray;

// The array in an XML or binary property-list file; nil when the file is
// missing, unreadable or holds something other than an array.
[[nodiscard]] std::shared_ptr<NSArray> arrayWithContentsOfFile(const std::string& path);
// The same with every container mutable.
[[nodiscard]] std::shared_ptr<NSMutableArray> mutableArrayWithContentsOfFile(const std::string& path);

// Writes the array as an XML property list; atomically replaces the file as a
// whole. False when the array is not a property list or the write fails.
[[nodiscard]] bool writeToFile(const NSArray& array, const std::string& path, bool atomically);
