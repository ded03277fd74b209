// The wallet's pass library: the passes this app has added, kept as their
// archives in the app's home under Library/Passes, one file per pass type
// identifier and serial number. The desktop has no wallet shared between
// apps, so each app's library holds only its own passes.
//
// Made with std::make_shared<PKPassLibrary>(); every library object reads the
// same folder, so a pass added through one is found through any other and
// after a relaunch. Lookups never create the folder. A file in the folder
// that no longer reads as a pass is left out (and logged).
//
// May be used on any thread.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class NSArray;
class NSString;
class PKPass;

class PKPassLibrary : public NSObject {
public:
    PKPassLibrary() = default;

    // Always true, unless a test switched it off
    // (PKPassLibrarySetUnavailableForTesting): the library lives in the app's home.
    static bool isPassLibraryAvailable();

    // The passes of the library (PKPass objects) in the order of their file
    // names; empty when there are none.
    std::shared_ptr<NSArray> passes() const;
    // The pass with this type identifier and serial number; nil when the
    // library has none (or either is nil).
    std::shared_ptr<PKPass> passWithPassTypeIdentifier(const std::shared_ptr<NSString>& passTypeIdentifier,
                                                       const std::shared_ptr<NSString>& serialNumber) const;
    // Whether the library holds a pass with the type identifier and serial number of this one.
    bool containsPass(const std::shared_ptr<PKPass>& pass) const;
    // Removes the library's pass with the type identifier and serial number
    // of this one; nothing happens when there is none.
    void removePass(const std::shared_ptr<PKPass>& pass);

    std::string className() const override { return "PKPassLibrary"; }
};

// For tests: true makes isPassLibraryAvailable() answer false until it is
// switched back with false, so that the branch of a device without a wallet
// runs. The library's other operations work on as before. Call it on the main
// thread.
void PKPassLibrarySetUnavailableForTesting(bool unavailable);
