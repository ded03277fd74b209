/*
 * Keeps passes as files in one folder and finds them again by type identifier and serial number.
 * The file name is built from those two identifiers, so storing, looking up and removing a pass
 * meet at the same path without an index. The library object shows no state of its own here:
 * passes are read from disk and parsed again on each request. Listing walks the folder, while a
 * lookup opens a single file and checks the identity inside it.
 */
#include "PassKit/PKPassLibrary.h"

#include <atomic>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "PKPassContents.h"
#include "PKPassLibraryStore.h"
#include "PKPassURL.h"
#include "PassKit/PKPass.h"

namespace {

// Used both to build file names and to filter the folder listing, so the two stay in step.
constexpr std::string_view kExtension = ".pkpass";

// Switched by PKPassLibrarySetUnavailableForTesting; read from any thread.
std::atomic<bool> unavailableForTesting{false};

// The pass in a file of the library; nil when there is no file, and nil with
// a log line when the file does not read as a pass.
std::shared_ptr<PKPass> passInFile(const std::string& path) {
    auto data = NSData::dataWithContentsOfFile(path);
    // A file that cannot be read ends here without a log line, since looking for a pass that was
    // never stored is ordinary.
    if (!data) return nullptr;
    std::shared_ptr<NSError> error;
    auto pass = PKPass::initWithData(data, &error);
    if (!pass) {
        const auto detail = as<NSString>(error->userInfo()->objectForKey(std::string_view("NSDebugDescription")));
        NSLog("PKPassLibrary: " + path + " is left out: " + (detail ? detail->text() : std::string("not a pass")));
    }
    return pass;
}

}  // namespace

std::string PKPassLibraryFolder() {
    return NSPathSupport::appendingComponent(NSPathSupport::homePath(), "Library/Passes");
}

// The escaping leaves the joining "+" as the only one in the name, so two different pairs cannot
// share a file. Type "pass.demo" with serial "a b" gives "pass.demo+a%20b.pkpass".
std::string PKPassLibraryFileFor(const std::string& passTypeIdentifier, const std::string& serialNumber) {
    return NSPathSupport::appendingComponent(
        PKPassLibraryFolder(),
        PKPassEscaped(passTypeIdentifier) + "+" + PKPassEscaped(serialNumber) + std::string(kExtension));
}

bool PKPassLibraryStore(const PKPass& pass, std::shared_ptr<NSError>* error) {
    const auto& contents = pass.contents();
    // The folder must exist before the write; a failure here returns early with the error this
    // call reported.
    if (!NSFileManager::defaultManager()->createDirectoryAtPath(PKPassLibraryFolder(), true, nullptr, error))
        return false;
    return contents.archive->writeToFile(PKPassLibraryFileFor(contents.passTypeIdentifier, contents.serialNumber), true,
                                         error);
}

// The flag changes this answer only; listing, lookup and removal do not consult it.
bool PKPassLibrary::isPassLibraryAvailable() { return !unavailableForTesting.load(); }

void PKPassLibrarySetUnavailableForTesting(bool unavailable) { unavailableForTesting.store(unavailable); }

// Passes come in the order of the folder listing, unsorted. A folder that cannot be listed gives
// an empty array, and a file that does not parse is skipped without losing the rest.
std::shared_ptr<NSArray> PKPassLibrary::passes() const {
    std::vector<id> found;
    const std::string folder = PKPassLibraryFolder();
    const auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(folder, nullptr);
    if (names) {
        for (const auto& object : *names) {
            const std::string name = std::static_pointer_cast<NSString>(object)->text();
            if (!name.ends_with(kExtension)) continue;
            if (auto pass = passInFile(NSPathSupport::appendingComponent(folder, name))) found.push_back(pass);
        }
    }
    return NSArray::arrayWithObjects(std::move(found));
}

std::shared_ptr<PKPass> PKPassLibrary::passWithPassTypeIdentifier(const std::shared_ptr<NSString>& passTypeIdentifier,
                                                                  const std::shared_ptr<NSString>& serialNumber) const {
    if (!passTypeIdentifier || !serialNumber) return nullptr;
    auto pass = passInFile(PKPassLibraryFileFor(passTypeIdentifier->text(), serialNumber->text()));
    // A file put there by hand under another pass's name is not this pass.
    if (!pass || pass->contents().passTypeIdentifier != passTypeIdentifier->text() ||
        pass->contents().serialNumber != serialNumber->text())
        return nullptr;
    return pass;
}

// Compares identifiers, not contents: a stored pass with other fields but the same type and serial
// number counts as contained.
bool PKPassLibrary::containsPass(const std::shared_ptr<PKPass>& pass) const {
    return pass && passWithPassTypeIdentifier(pass->passTypeIdentifier(), pass->serialNumber()) != nullptr;
}

void PKPassLibrary::removePass(const std::shared_ptr<PKPass>& pass) {
    if (!pass) return;
    const std::string path = PKPassLibraryFileFor(pass->contents().passTypeIdentifier, pass->contents().serialNumber);
    std::shared_ptr<NSError> error;
    // The existence check comes first so that removing a pass that is not stored stays silent;
    // only a failed removal is logged.
    if (NSFileManager::defaultManager()->fileExistsAtPath(path) &&
        !NSFileManager::defaultManager()->removeItemAtPath(path, &error))
        NSLog("PKPassLibrary: " + path + " could not be removed: " + error->localizedDescription()->text());
}
