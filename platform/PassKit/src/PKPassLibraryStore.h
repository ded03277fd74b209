// Where the library keeps its passes: <home>/Library/Passes/<type>+<serial>.pkpass,
// both escaped as in the pass's URL (so "+" and "/" never appear unescaped).
#pragma once

#include <memory>
#include <string>

class NSError;
class PKPass;

// The folder, as a path; not created.
std::string PKPassLibraryFolder();
// The file of a type identifier and serial number.
std::string PKPassLibraryFileFor(const std::string& passTypeIdentifier, const std::string& serialNumber);
// Writes the pass's archive (atomically, replacing an older one of the same
// type identifier and serial number), making the folder when needed.
[[nodiscard]] bool PKPassLibraryStore(const PKPass& pass, std::shared_ptr<NSError>* error);
