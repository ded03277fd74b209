// Small utilities the tag manager shares: work off the main thread with a
// result on the main thread, small property lists in the Documents folder,
// hexadecimal and base-64 text forms of bytes, and the boolean object of
// container booleans.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/Dispatch.h"
#include "Foundation/NSCoding.h"
#include "Foundation/NSData.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

// One BOOL as an object: what container booleans become as plain objects.
class TKBoolean : public NSObject, public NSCoding {
public:
    explicit TKBoolean(bool value = false) : boolValue_(value) {}

    static std::shared_ptr<TKBoolean> booleanWithBool(bool value) { return std::make_shared<TKBoolean>(value); }
    // The two shared objects.
    static const std::shared_ptr<TKBoolean>& yes();
    static const std::shared_ptr<TKBoolean>& no();
    // A new YES for "true", NO for "false", in any letter case; nil otherwise.
    static std::shared_ptr<TKBoolean> booleanWithString(const std::shared_ptr<NSString>& text);

    bool boolValue() const { return boolValue_; }
    void setBoolValue(bool value) { boolValue_ = value; }
    std::shared_ptr<TKBoolean> copy() const { return booleanWithBool(boolValue_); }

    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override { return boolValue_ ? 123 : 838; }
    std::string className() const override { return "TKBoolean"; }
    // The value under the key "value".
    void encodeWithCoder(NSCoder& coder) const override;
    // Registers the class with NSKeyedUnarchiver (done at load time).
    static void registerForUnarchiving();

protected:
    bool equals(const NSObject& other) const override;

private:
    bool boolValue_;
};

class TKAsyncUtil {
public:
    TKAsyncUtil() = delete;
    // Runs work on the shared background queue of default priority, then
    // resultBlock (when given) with its result on the main thread. Work that
    // raises logs "Caught exception: <description>" and calls nothing.
    static void invokeAsync(std::function<id()> work, std::function<void(const id&)> resultBlock = nullptr);
    // The same with the work on the given queue.
    static void invokeAsync(const dispatch_queue_t& queue, std::function<id()> work,
                            std::function<void(const id&)> resultBlock = nullptr);
};

class TKPropertyListUtil {
public:
    TKPropertyListUtil() = delete;
    // <Documents folder>/<name>.
    static std::shared_ptr<NSString> plistFilePath(const std::string& name);
    // The list with mutable containers and leaves, or nil (a debug line when
    // there is no file, an info line when it does not parse).
    static id readPropertyList(const std::string& name);
    // Writes the list in the binary format, atomically; false (and a warning)
    // when it cannot be serialised.
    static bool writePropertyList(const std::string& name, const id& list);
    // The same in the background, one write after another in call order.
    static void writePropertyListAsync(const std::string& name, const id& list);
    // Waits until every background write asked for so far has ended.
    static void waitForAsyncWrites();
    static bool removePropertyList(const std::string& name);
};

class TKBase16 {
public:
    TKBase16() = delete;
    // Upper-case hexadecimal, high nibble first.
    static std::shared_ptr<NSString> encode(const std::shared_ptr<NSData>& data);
    // Raises "IllegalArgumentException" for an odd length or a non-hex character.
    static std::shared_ptr<NSData> decode(const std::shared_ptr<NSString>& text);
};

class TKBase64Encoder {
public:
    TKBase64Encoder() = delete;
    static std::shared_ptr<NSString> encode(const std::shared_ptr<NSData>& data, bool noPadding);
    static std::shared_ptr<NSString> encodeWebSafe(const std::shared_ptr<NSData>& data, bool noPadding);
    // nil for text the codec rejects.
    static std::shared_ptr<NSData> decode(const std::shared_ptr<NSString>& text, bool noPadding);
    static std::shared_ptr<NSData> decodeWebSafe(const std::shared_ptr<NSString>& text, bool noPadding);
};
