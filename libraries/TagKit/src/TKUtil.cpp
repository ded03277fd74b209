/*
 * Supplies the helpers for booleans as objects, background work, property lists on disk, and
 * base16 and base64 text. Property lists are files in the user's documents folder, located by name
 * for reading, writing and removal alike. Background writes share one serial queue, and
 * waitForAsyncWrites blocks until that queue has caught up. Exceptions thrown by queued work are
 * caught inside the block and logged, so they don't escape into the dispatch library.
 */
#include "TagKit/TKUtil.h"

#include <strings.h>

#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKStringEncoding.h"

// The static is created on the first call and shared from then on.
const std::shared_ptr<TKBoolean>& TKBoolean::yes() {
    static const auto shared = std::make_shared<TKBoolean>(true);
    return shared;
}

const std::shared_ptr<TKBoolean>& TKBoolean::no() {
    static const auto shared = std::make_shared<TKBoolean>(false);
    return shared;
}

// Ignores case, so "TRUE" is accepted, but nothing else may surround the word. The size checks
// matter because strcasecmp stops at the first NUL character, and text that goes on after one
// would otherwise match. Null or other text gives null, which leaves the choice of a default to
// the caller.
std::shared_ptr<TKBoolean> TKBoolean::booleanWithString(const std::shared_ptr<NSString>& text) {
    if (!text) return nullptr;
    if (strcasecmp(text->UTF8String(), "true") == 0 && text->text().size() == 4) return booleanWithBool(true);
    if (strcasecmp(text->UTF8String(), "false") == 0 && text->text().size() == 5) return booleanWithBool(false);
    return nullptr;
}

std::shared_ptr<NSString> TKBoolean::description() const {
    return NSString::stringWithText(boolValue_ ? "true" : "false");
}

// An object of another class makes the cast give null, so it compares as unequal.
bool TKBoolean::equals(const NSObject& other) const {
    const auto* boolean = dynamic_cast<const TKBoolean*>(&other);
    return boolean && boolean->boolValue_ == boolValue_;
}

void TKBoolean::encodeWithCoder(NSCoder& coder) const { coder.encodeBool(boolValue_, "value"); }

// The key "value" must stay the same as in encodeWithCoder, or archived booleans can't be read
// back.
void TKBoolean::registerForUnarchiving() {
    NSKeyedUnarchiver::registerClass(
        "TKBoolean", [](NSCoder& coder) -> id { return std::make_shared<TKBoolean>(coder.decodeBoolForKey("value")); });
}

void TKAsyncUtil::invokeAsync(std::function<id()> work, std::function<void(const id&)> resultBlock) {
    invokeAsync(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), std::move(work), std::move(resultBlock));
}

// Runs work on the given queue and then hands its result to resultBlock on the main queue. If work
// throws an NSExceptionError, the error is logged and resultBlock is never called, so a caller
// must not count on hearing back. An empty resultBlock is allowed.
void TKAsyncUtil::invokeAsync(const dispatch_queue_t& queue, std::function<id()> work,
                              std::function<void(const id&)> resultBlock) {
    dispatch_async(queue, [work = std::move(work), resultBlock = std::move(resultBlock)] {
        id result;
        try {
            result = work();
        } catch (const NSExceptionError& error) {
            TKLog::error(NSString::stringWithFormat("Caught exception: %@", error.exception()->description()));
            return;
        }
        if (resultBlock) {
            dispatch_async(dispatch_get_main_queue(), [resultBlock, result] { resultBlock(result); });
        }
    });
}

// Falls back to the bare name, a relative path, when no documents folder is found.
std::shared_ptr<NSString> TKPropertyListUtil::plistFilePath(const std::string& name) {
    const auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    const auto folder = as<NSString>(folders->firstObject());
    return folder ? folder->stringByAppendingPathComponent(name) : NSString::stringWithText(name);
}

// Returns null both when the file can't be read and when its content can't be parsed; only the log
// level tells the two apart. The containers and leaves are asked for as mutable, so the caller can
// edit the result.
id TKPropertyListUtil::readPropertyList(const std::string& name) {
    const auto path = plistFilePath(name);
    std::shared_ptr<NSError> error;
    const auto data = NSData::dataWithContentsOfFile(path->text(), &error);
    if (!data) {
        TKLog::debug(NSString::stringWithFormat("No plist file: %@ found.", path));
        return nullptr;
    }
    NSPropertyListFormat format = NSPropertyListBinaryFormat_v1_0;
    auto list = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListMutableContainersAndLeaves,
                                                                  &format, &error);
    if (!list) {
        TKLog::info(NSString::stringWithFormat("Error reading plist: %@, format: %lur", error,
                                               static_cast<unsigned long>(format)));
    }
    return list;
}

// Serialises before touching the disk, so a list that can't be serialised leaves the existing file
// as it was.
bool TKPropertyListUtil::writePropertyList(const std::string& name, const id& list) {
    std::shared_ptr<NSError> error;
    const auto data =
        NSPropertyListSerialization::dataWithPropertyList(list, NSPropertyListBinaryFormat_v1_0, 0, &error);
    if (!data) {
        TKLog::warning(NSString::stringWithFormat("Failed to Write property list %@ with error %@",
                                                  NSString::stringWithText(name), error));
        return false;
    }
    // The answer is the serialisation's: a failed file write does not change it.
    (void)data->writeToFile(plistFilePath(name)->text(), true);
    return true;
}

namespace {

// One serial queue for the background writes: on the shared concurrent
// queue two writes of one list could finish out of order, and an older
// copy would replace a newer one in the file.
// Kept until exit, since a write may still be under way then.
const dispatch_queue_t& propertyListWriteQueue() {
    static const dispatch_queue_t* const queue =
        new dispatch_queue_t(dispatch_queue_create("TKPropertyListUtil.write"));
    return *queue;
}

}  // namespace

void TKPropertyListUtil::waitForAsyncWrites() {
    // On a serial queue this empty block runs only after everything queued before it, so its
    // return means those writes are done. Calling this from a block on the same queue would
    // deadlock.
    dispatch_sync(propertyListWriteQueue(), [] {});
}

void TKPropertyListUtil::writePropertyListAsync(const std::string& name, const id& list) {
    // The block holds a reference to list, which is serialised only when the block runs, so the
    // caller should not change the list after passing it in.
    dispatch_async(propertyListWriteQueue(), [name, list] {
        try {
            writePropertyList(name, list);
        } catch (const NSExceptionError& error) {
            TKLog::error(NSString::stringWithFormat("Caught exception: %@", error.exception()->description()));
        }
    });
}

bool TKPropertyListUtil::removePropertyList(const std::string& name) {
    const auto path = plistFilePath(name);
    std::shared_ptr<NSError> error;
    if (NSFileManager::defaultManager()->removeItemAtPath(path->text(), &error)) return true;
    // A file that was not there is not logged, but the result is still false, since nothing was
    // removed.
    if (!error || error->code() != NSFileNoSuchFileError) {
        TKLog::error(NSString::stringWithFormat("Error clearing out plist: %@ with error: %@", path, error));
    }
    return false;
}

// Writes the high half of each byte first, so the byte 0xAF gives "AF". Null data gives the same
// text as empty data.
std::shared_ptr<NSString> TKBase16::encode(const std::shared_ptr<NSData>& data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (data) {
        text.reserve(2 * data->length());
        for (std::size_t i = 0; i < data->length(); ++i) {
            text.push_back(kDigits[data->bytes()[i] >> 4]);
            text.push_back(kDigits[data->bytes()[i] & 0x0F]);
        }
    }
    return NSString::stringWithText(std::move(text));
}

namespace {

// Accepts both cases although encode writes upper case. Any other character raises an exception,
// so no error value is returned.
int byteFromChar(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    NSException::raise("IllegalArgumentException", "Purported base16 string has illegal char");
}

// The flag is turned round here: callers say noPadding, while the codec wants to know whether to
// pad.
std::shared_ptr<TKStringEncoding> base64(bool webSafe, bool noPadding) {
    auto codec = webSafe ? TKStringEncoding::rfc4648Base64WebsafeStringEncoding()
                         : TKStringEncoding::rfc4648Base64StringEncoding();
    codec->setDoPad(!noPadding);
    return codec;
}

}  // namespace

std::shared_ptr<NSData> TKBase16::decode(const std::shared_ptr<NSString>& text) {
    // The conditional yields a temporary string, and binding it to a const reference keeps it
    // alive until the method ends. Null text is decoded as having no digits.
    const std::string& digits = text ? text->text() : std::string();
    if (digits.size() % 2 != 0) {
        NSException::raise("IllegalArgumentException", "Purported base16 string has odd number of characters");
    }
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // The even length checked above makes i + 1 a valid index. For "4f" this computes 4 << 4 |
        // 15, which is 79.
        bytes.push_back(static_cast<char>(byteFromChar(digits[i]) << 4 | byteFromChar(digits[i + 1])));
    }
    return NSData::dataWithString(bytes);
}

std::shared_ptr<NSString> TKBase64Encoder::encode(const std::shared_ptr<NSData>& data, bool noPadding) {
    return base64(false, noPadding)->encode(data);
}
std::shared_ptr<NSString> TKBase64Encoder::encodeWebSafe(const std::shared_ptr<NSData>& data, bool noPadding) {
    return base64(true, noPadding)->encode(data);
}
std::shared_ptr<NSData> TKBase64Encoder::decode(const std::shared_ptr<NSString>& text, bool noPadding) {
    return base64(false, noPadding)->decode(text);
}
std::shared_ptr<NSData> TKBase64Encoder::decodeWebSafe(const std::shared_ptr<NSString>& text, bool noPadding) {
    return base64(true, noPadding)->decode(text);
}
