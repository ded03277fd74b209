// Free functions shared by the distribution kit: URL escaping, the kit's
// settings folder, e-mail validation, the keychain service name, the bundle
// identifier and display name, version comparison, the anonymous installation
// id, the kit's resource bundle and texts, and image helpers for its screens.
//
// The settings folder, the keychain service name, the anonymous installation
// id and the resource bundle are worked out once per process, on first use
// from any thread, and answered unchanged afterwards.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSForward.h"

class NSBundle;
class UIImage;

// The folder of the kit's files below the caches folder.
inline constexpr char DKKitSettingsFolderName[] = "net.tallowmere.sdk.ios";
// The kit's resource bundle among the main bundle's resources, and its strings table.
inline constexpr char DKKitResourcesBundleName[] = "DistKitResources.bundle";
inline constexpr char DKKitStringsTable[] = "DistKit";

// The text percent-escaped as UTF-8 for a query value: everything but ASCII
// letters, digits and "-._~" becomes "%XX".
std::string dk_URLEncodedString(const std::string& string);
// The identifier escaped the same way for use inside API paths; the main
// bundle's identifier when there is none.
std::string dk_encodeAppIdentifier(const std::optional<std::string>& identifier);
// The kit's settings folder: the caches folder + "/" + DKKitSettingsFolderName,
// made (with its parents, permissions 0755) by the first call when missing; a
// failure to make it is not reported.
std::string dk_settingsDir();
// Whether the text is an e-mail address by the kit's pattern, ignoring case.
bool dk_validateEmail(const std::string& email);
// "<main bundle identifier>.DistKit": the service of every keychain item of the kit.
std::string dk_keychainDistKitServiceName();
// The main bundle's "CFBundleIdentifier", or nothing when it has none that is text.
std::optional<std::string> dk_mainBundleIdentifier();
// The order of two version strings. Each is cut before its first letter
// ("1.2b3" to "1.2", "b1" to ""), and the cut strings compared with digit runs
// by value ("1.9" before "1.10"); when they are the same, the whole strings
// are compared that way.
NSComparisonResult dk_versionCompare(const std::string& stringA, const std::string& stringB);
// The app's display name: the localised "CFBundleDisplayName", else the
// information dictionary's, else the placeholder.
std::string dk_appName(const std::string& placeholder);
// A new random UUID in upper case with hyphens (36 characters).
std::string dk_UUID();
// The same made with the C-level identifier functions.
std::string dk_UUIDPreiOS6();
// The anonymous installation id: the keychain item "appAnonID" of the kit's
// service, or a new dk_UUID stored there (this device only). Nothing only when
// no id can be made at all.
std::optional<std::string> dk_appAnonID();
// Tests only: forgets the process's anonymous id, so that the next dk_appAnonID reads or makes it again.
void dk_resetAppAnonIDForTesting();
// The kit's resource bundle beside the main bundle's resources, or nil when it is missing.
std::shared_ptr<NSBundle> DKKitBundle();
// The kit's text for a key: the main bundle's own translation when it has one
// that differs from the key, else the kit bundle's (table DKKitStringsTable),
// else the key. The empty string for no key.
std::string DKKitLocalizedString(const std::optional<std::string>& key);

// --- Images for the kit's screens, each a new image (nil when there is none) -------------------

// The image at <main bundle resources>/<bundle folder name>/<file name>.
std::shared_ptr<UIImage> dk_imageNamed(const std::string& fileName, const std::string& bundleName);
// The image of the file, or on a screen of scale 2 of its "<name>@2x.<extension>"
// sibling when there is one (read at scale 2); nil when it cannot be read.
std::shared_ptr<UIImage> dk_newWithContentsOfResolutionIndependentFile(const std::string& path);
// The image itself when its bitmap has alpha; else a copy whose bitmap has it.
std::shared_ptr<UIImage> dk_imageWithAlpha(const std::shared_ptr<UIImage>& image);
// The image scaled, keeping its proportions, to fit fitSize (points): the
// longer side fills its bound and the other is rounded, halves away from zero.
// Drawn at the screen's scale when honorScaleFactor is YES, at scale 1 otherwise.
std::shared_ptr<UIImage> dk_imageToFitSize(const std::shared_ptr<UIImage>& image, CGSize fitSize,
                                           bool honorScaleFactor);
// The image clipped to a rounded rectangle inset by borderSize on every side,
// whose corners are ovals of cornerSize x cornerSize; at the screen's scale.
std::shared_ptr<UIImage> dk_roundedCornerImage(const std::shared_ptr<UIImage>& image, long cornerSize, long borderSize);
// Adds the rectangle with corners of ovalWidth x ovalHeight to the context's
// path (the plain rectangle when either is 0); the context's state is kept.
void dk_addRoundedRectToPath(const CGContextRef& context, CGRect rect, CGFloat ovalWidth, CGFloat ovalHeight);
