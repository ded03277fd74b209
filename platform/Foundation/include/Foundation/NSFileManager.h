// File system operations on paths. Failures never raise: they answer NO or nil
// and fill the error out-parameter with an NSError in NSCocoaErrorDomain (the
// file error codes below) whose user info holds NSFilePathErrorKey (the path
// concerned), a localized description and, under NSUnderlyingErrorKey, the
// system's error in NSPOSIXErrorDomain (code = errno).
#pragma once

#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSStringConstant.h"

class NSArray;
class NSData;
class NSDictionary;
class NSDirectoryEnumerator;
class NSError;

// File error codes of NSCocoaErrorDomain.
constexpr long NSFileNoSuchFileError = 4;
constexpr long NSFileReadUnknownError = 256;
constexpr long NSFileReadNoPermissionError = 257;
constexpr long NSFileReadInvalidFileNameError = 258;
constexpr long NSFileReadNoSuchFileError = 260;
constexpr long NSFileReadTooLargeError = 263;
constexpr long NSFileWriteUnknownError = 512;
constexpr long NSFileWriteNoPermissionError = 513;
constexpr long NSFileWriteInvalidFileNameError = 514;
constexpr long NSFileWriteFileExistsError = 516;
constexpr long NSFileWriteOutOfSpaceError = 640;
constexpr long NSFileWriteVolumeReadOnlyError = 642;

// Attribute keys and NSFileType values.
inline constexpr NSStringConstant NSFileSize{"NSFileSize"};                          // NSNumber, bytes
inline constexpr NSStringConstant NSFileModificationDate{"NSFileModificationDate"};  // NSDate
inline constexpr NSStringConstant NSFileType{"NSFileType"};                          // NSString, one of the types below
inline constexpr NSStringConstant NSFilePosixPermissions{
    "NSFilePosixPermissions"};  // NSNumber, the permission bits (e.g. 0755)
inline constexpr NSStringConstant NSFileTypeDirectory{"NSFileTypeDirectory"};
inline constexpr NSStringConstant NSFileTypeRegular{"NSFileTypeRegular"};
inline constexpr NSStringConstant NSFileTypeSymbolicLink{"NSFileTypeSymbolicLink"};
inline constexpr NSStringConstant NSFileTypeSocket{"NSFileTypeSocket"};
inline constexpr NSStringConstant NSFileTypeCharacterSpecial{"NSFileTypeCharacterSpecial"};
inline constexpr NSStringConstant NSFileTypeBlockSpecial{"NSFileTypeBlockSpecial"};
inline constexpr NSStringConstant NSFileTypeUnknown{"NSFileTypeUnknown"};

class NSFileManager : public NSObject {
public:
    // The shared manager. Managers hold no state: a new one behaves the same.
    static std::shared_ptr<NSFileManager> defaultManager();

    // True when something exists at path (symbolic links followed).
    bool fileExistsAtPath(const std::string& path);
    bool fileExistsAtPath(const std::string& path, bool* isDirectory);

    // Creates the folder; with intermediates also its missing parents, and an
    // existing folder is success. NSFilePosixPermissions in attributes sets
    // the permissions of every folder made, regardless of the umask.
    [[nodiscard]] bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                             const std::shared_ptr<NSDictionary>& attributes,
                                             std::shared_ptr<NSError>* error);
    // Writes data (nil: an empty file) atomically, replacing a file that is
    // there. Attributes may give NSFilePosixPermissions and NSFileModificationDate.
    [[nodiscard]] bool createFileAtPath(const std::string& path, const std::shared_ptr<NSData>& data,
                                        const std::shared_ptr<NSDictionary>& attributes);
    // The file's bytes, or nil.
    [[nodiscard]] std::shared_ptr<NSData> contentsAtPath(const std::string& path);

    // Removes a file, a symbolic link (not its target) or a folder with everything in it.
    [[nodiscard]] bool removeItemAtPath(const std::string& path, std::shared_ptr<NSError>* error);
    // Copies a file, link or folder tree with permissions and modification
    // dates. Fails when something exists at toPath or toPath lies inside a
    // copied folder; a failed copy leaves nothing behind.
    [[nodiscard]] bool copyItemAtPath(const std::string& path, const std::string& toPath,
                                      std::shared_ptr<NSError>* error);
    // Renames; across file systems copies and removes. Fails when something
    // exists at toPath.
    [[nodiscard]] bool moveItemAtPath(const std::string& path, const std::string& toPath,
                                      std::shared_ptr<NSError>* error);

    // The names in a folder (no "." or ".."), sorted.
    [[nodiscard]] std::shared_ptr<NSArray> contentsOfDirectoryAtPath(const std::string& path,
                                                                     std::shared_ptr<NSError>* error);
    // Walks the folder tree below path, depth first: each folder comes before
    // its contents, names within a folder sorted, paths relative to path.
    // Symbolic links are listed but not followed. nil when nothing exists at path.
    [[nodiscard]] std::shared_ptr<NSDirectoryEnumerator> enumeratorAtPath(const std::string& path);
    // NSFileSize, NSFileModificationDate, NSFileType and NSFilePosixPermissions
    // of the item itself (a symbolic link is not followed).
    [[nodiscard]] std::shared_ptr<NSDictionary> attributesOfItemAtPath(const std::string& path,
                                                                       std::shared_ptr<NSError>* error);

    // File URLs of the folders NSSearchPathForDirectoriesInDomains names.
    std::shared_ptr<NSArray> URLsForDirectory(NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask);

    std::string className() const override { return "NSFileManager"; }
};
