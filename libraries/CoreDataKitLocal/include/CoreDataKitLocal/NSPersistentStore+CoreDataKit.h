// Stores and store locations of the helpers (free functions; each also
// answers to its name without the CDK_ prefix).
#pragma once

#include <memory>
#include <string>

#include "CoreDataKitLocal/CoreDataKitShorthand.h"
#include "Foundation/NSPathUtilities.h"

class NSPersistentStore;
class NSString;
class NSURL;

std::shared_ptr<NSPersistentStore> CDK_defaultPersistentStore();
void CDK_setDefaultPersistentStore(const std::shared_ptr<NSPersistentStore>& store);
// The last user-domain folder of that kind, tilde expanded.
std::shared_ptr<NSString> CDK_directory(NSSearchPathDirectory directory);
std::shared_ptr<NSString> CDK_applicationDocumentsDirectory();
// Application Support with the bundle's CFBundleName appended.
std::shared_ptr<NSString> CDK_applicationStorageDirectory();
// Documents/<name> when that file exists, else Application Support/<CFBundleName>/<name>.
std::shared_ptr<NSURL> CDK_urlForStoreName(const std::string& name);
// No cloud containers exist on this platform: always nil.
std::shared_ptr<NSURL> CDK_cloudURLForUbiqutiousContainer(const std::string& containerID);
// CDK_urlForStoreName of "CoreDataStore.sqlite".
std::shared_ptr<NSURL> CDK_defaultLocalStoreUrl();

CDK_SHORTHAND(defaultPersistentStore)
CDK_SHORTHAND(setDefaultPersistentStore)
CDK_SHORTHAND(directory)
CDK_SHORTHAND(applicationDocumentsDirectory)
CDK_SHORTHAND(applicationStorageDirectory)
CDK_SHORTHAND(urlForStoreName)
CDK_SHORTHAND(cloudURLForUbiqutiousContainer)
CDK_SHORTHAND(defaultLocalStoreUrl)
