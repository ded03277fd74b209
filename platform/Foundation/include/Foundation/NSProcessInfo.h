// Facts about the running process.
#pragma once

#include "Foundation/NSObject.h"

class NSArray;
class NSDictionary;

class NSProcessInfo : public NSObject {
public:
    // The shared object for this process.
    static std::shared_ptr<NSProcessInfo> processInfo();

    // The program's file name.
    std::shared_ptr<NSString> processName() const;
    int processIdentifier() const;
    // The environment variables as they are now, name to value.
    std::shared_ptr<NSDictionary> environment() const;
    // The command line: the program, then its arguments.
    std::shared_ptr<NSArray> arguments() const;
    // A text no other call, in this or any other process, gives: an upper-case
    // UUID, the process identifier and a 16-digit counter, joined by "-".
    // Safe as a file name.
    std::shared_ptr<NSString> globallyUniqueString() const;

    std::string className() const override { return "NSProcessInfo"; }
};
