// What the demo servers need to know of the app's bundle: its identifier and
// version, read from the bundle's Info.plist (an XML property list, as the
// build stages it).
#pragma once

#include <map>
#include <string>

struct AppBundleInfo {
    std::string bundleIdentifier;  // "CFBundleIdentifier"
    // "CFBundleShortVersionString", or "CFBundleVersion" when the bundle has no
    // short version: the version the app compares the store's with.
    std::string version;
};

// The text values (<string>) of the top dictionary of an XML property list,
// by key; values of other kinds, and everything inside them, are passed over.
// Raises std::runtime_error saying what is wrong for text that is not such a
// property list.
std::map<std::string, std::string> propertyListStrings(const std::string& text);

// Reads "<folder>/Info.plist". Raises std::runtime_error naming the file and
// the fault when it cannot be read, is no property list, or lacks the
// identifier or a version (an empty one counts as missing).
AppBundleInfo readAppBundleInfo(const std::string& folder);
