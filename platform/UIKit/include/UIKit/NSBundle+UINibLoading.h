// Loading an interface file of a bundle (UINib.h) in one call.
#pragma once

#include <memory>
#include <string_view>

#include "Foundation/NSForward.h"

class NSArray;
class NSBundle;
class NSDictionary;

// Builds "<name>.nib" of bundle with owner as the file's owner and answers its
// top-level objects in file order (UINib::instantiateWithOwner). A file that
// the bundle does not hold raises NSInternalInconsistencyException ("Could not
// load NIB in bundle: '<bundle path>' with name '<name>'"); the other errors
// are UINib's.
std::shared_ptr<NSArray> loadNibNamed(NSBundle& bundle, std::string_view name, const id& owner,
                                      const std::shared_ptr<NSDictionary>& options = nullptr);
