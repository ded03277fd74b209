// The app's places on disk. Everything lives below one home folder:
//   <home>/Documents
//   <home>/Library, Library/Application Support, Library/Caches, Library/Preferences
//   <home>/tmp
// The home folder is $WAYMINDER_HOME when set, else $XDG_DATA_HOME/wayminder,
// else ~/.local/share/wayminder. The variables are read on every call (tests
// point WAYMINDER_HOME at a fresh folder), and the folders are created when
// first asked for.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class NSArray;
class NSString;

enum NSSearchPathDirectory : unsigned long {
    NSLibraryDirectory = 5,
    NSDocumentDirectory = 9,
    NSCachesDirectory = 13,
    NSApplicationSupportDirectory = 14,
};

// Domains combine with "|".
using NSSearchPathDomainMask = unsigned long;
constexpr NSSearchPathDomainMask NSUserDomainMask = 1;
constexpr NSSearchPathDomainMask NSLocalDomainMask = 2;
constexpr NSSearchPathDomainMask NSNetworkDomainMask = 4;
constexpr NSSearchPathDomainMask NSSystemDomainMask = 8;
constexpr NSSearchPathDomainMask NSAllDomainsMask = 0x0ffff;

// The home folder, absolute, without a trailing "/".
std::shared_ptr<NSString> NSHomeDirectory();
// <home>/tmp/, with the trailing "/".
std::shared_ptr<NSString> NSTemporaryDirectory();
// The folders for a directory kind: only the user domain has any, so the array
// holds one path when domainMask includes NSUserDomainMask and none
// otherwise, or for a kind the app has no folder for. Without expandTilde the
// path starts with "~" standing for the home folder.
std::shared_ptr<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask, bool expandTilde);

// Path text helpers shared by Foundation's classes; "/" separates components.
namespace NSPathSupport {
// The path without trailing "/" ("/" itself stays).
std::string_view withoutTrailingSlashes(std::string_view path);
// Duplicate "/" collapsed and no trailing "/" except for the root.
std::string cleaned(std::string_view path);
// The last component: "c" for "/b/c/", "/" for "/", the whole path when it has no "/".
std::string_view lastComponent(std::string_view path);
// path + "/" + component, cleaned; the component alone (cleaned) when path is empty.
std::string appendingComponent(std::string_view path, std::string_view component);
// The app's home folder as NSHomeDirectory answers it, without making any
// folder: for code that only looks whether a file is there.
std::string homePath();
// The user's own home folder ($HOME, else the user database's entry), cleaned;
// empty when neither is known.
std::string userHome();
}  // namespace NSPathSupport
