/*
 * Turns a bundle's "nib" resources into a list of faults by trying to load every one. A first read
 * of the property list finds the declared owner class, the class registry makes an object of it,
 * and the nib loader gets that object as owner. The try block sits inside the loop, so a file that
 * raises adds its line and the next file still gets its turn.
 */
#include "InterfaceFileCheck.h"

#include <filesystem>
#include <memory>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "UIKit/NSBundle+UINibLoading.h"

namespace interface_file_check {

namespace {

// The owner class the file declares: empty when it declares none. Raises
// for a file that is not a property list (the load would refuse it too).
std::string declaredOwner(const std::string& path) {
    auto data = NSData::dataWithContentsOfFile(path);
    // Null data skips the parse and, like a root of another kind, ends in the raise below.
    id plist = data ? NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable) : nullptr;
    auto root = as<NSDictionary>(plist);
    if (!root) NSException::raise(NSInvalidArgumentException, "not a compiled interface file");
    auto owner = as<NSString>(root->objectForKey("owner"));
    return owner ? owner->text() : std::string();
}

}  // namespace

std::vector<std::string> checkInterfaceFiles(NSBundle& bundle) {
    std::vector<std::string> faults;
    auto paths = bundle.pathsForResourcesOfType("nib");
    for (std::size_t i = 0; i < paths->count(); ++i) {
        const std::string path = as<NSString>(paths->objectAtIndex(i))->text();
        // The loader takes a name and no path: ".../BrokenAction.nib" gives "BrokenAction", which
        // also heads the fault line.
        const std::string name = std::filesystem::path(path).stem().string();
        const std::string file = name + ".nib: ";
        try {
            const std::string ownerClass = declaredOwner(path);
            // Stays null when no class is declared; the load then runs without an owner.
            id owner;
            if (!ownerClass.empty()) {
                const NSClass* cls = NSClassFromString(ownerClass);
                if (!cls) {
                    faults.push_back(file + "the owner class " + ownerClass + " is not registered");
                    continue;
                }
                owner = cls->instantiate();
                if (!owner) {
                    faults.push_back(file + "the owner class " + ownerClass + " cannot be made by name");
                    continue;
                }
            }
            (void)loadNibNamed(bundle, name, owner);
        } catch (const NSExceptionError& error) {
            // Takes the raise of declaredOwner as well as the loader's own.
            faults.push_back(file + error.name() + ": " + error.reason());
        }
    }
    return faults;
}

}  // namespace interface_file_check
