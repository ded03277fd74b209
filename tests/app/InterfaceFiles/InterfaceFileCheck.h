// The check of a bundle's interface files: each "<Name>.nib" is loaded with a
// new owner of the class it declares (none when it declares none), and every
// file that cannot be loaded so is reported, one line each: a declared owner
// class that is not registered or cannot be made by name, and whatever the
// load refuses (an unknown class, outlet or action, a property of the wrong
// shape).
#pragma once

#include <string>
#include <vector>

class NSBundle;

namespace interface_file_check {

// One line per faulty file, "<Name>.nib: <what>", in the order of the files' names.
std::vector<std::string> checkInterfaceFiles(NSBundle& bundle);

}  // namespace interface_file_check
