// A home of its own for a benchmark of the distribution kit: a new temporary
// folder "/tmp/wayminder-<prefix>-XXXXXX" whose "home" becomes WAYMINDER_HOME
// and whose "Bundle" becomes the main bundle (identifier
// "com.quillfare.wayminder", executable "Wayminder", build "1"). Call it
// before anything reads the home or the bundle. A folder or bundle that cannot
// be made ends the program with "<program>: <reason>".
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"

inline std::string benchKitHome(const char* program, const std::string& prefix) {
    std::string folder = "/tmp/wayminder-" + prefix + "-XXXXXX";
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s: %s\n", program, what);
        std::exit(1);
    };
    if (!mkdtemp(folder.data())) fail("no temporary folder");
    setenv("WAYMINDER_HOME", (folder + "/home").c_str(), 1);
    const std::string bundle = folder + "/Bundle";
    std::filesystem::create_directories(bundle);
    const auto info = NSDictionary::dictionaryWithPairs(
        {{NSString::stringWithText("CFBundleIdentifier"), NSString::stringWithText("com.quillfare.wayminder")},
         {NSString::stringWithText("CFBundleExecutable"), NSString::stringWithText("Wayminder")},
         {NSString::stringWithText("CFBundleVersion"), NSString::stringWithText("1")}});
    const auto plist = NSPropertyListSerialization::dataWithPropertyList(info, NSPropertyListXMLFormat_v1_0, 0);
    if (!plist || !plist->writeToFile(bundle + "/Info.plist", true)) fail("no bundle");
    NSBundle::setMainBundlePath(bundle);
    return folder;
}
