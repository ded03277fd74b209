// Reads keyed archives written by NSKeyedArchiver. Objects of classes other
// than the built-in ones are made by the factory registered for their class
// name. A damaged archive (bad structure, references out of range, values of
// the wrong kind, unknown classes, cycles other than through announced
// objects) gives nil and an error (NSCocoaErrorDomain 4864), never a crash.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSCoder.h"

class NSData;
class NSNumber;

class NSKeyedUnarchiver : public NSCoder {
public:
    // Builds an object of a registered class from the coder; nil means failure.
    // A factory whose object may be referred to by its own members calls
    // coder.announceObject(object) before decoding them.
    using Factory = std::function<id(NSCoder&)>;

    // Registers (or replaces) the factory for a class name, for every unarchiver.
    static void registerClass(const std::string& className, Factory factory);

    // An unarchiver reading the top-level keys of the archive; error() is set
    // when the data is not a keyed archive.
    explicit NSKeyedUnarchiver(const std::shared_ptr<NSData>& data);
    ~NSKeyedUnarchiver() override;

    // The root object of an archive made by archivedDataWithRootObject, or nil and an error.
    [[nodiscard]] static id unarchiveObjectWithData(const std::shared_ptr<NSData>& data,
                                                    std::shared_ptr<NSError>* error = nullptr);
    [[nodiscard]] static id unarchiveObjectWithFile(const std::string& path, std::shared_ptr<NSError>* error = nullptr);

    bool containsValueForKey(std::string_view key) const override;
    id decodeObjectForKey(std::string_view key) override;
    bool decodeBoolForKey(std::string_view key) override;
    int decodeIntForKey(std::string_view key) override;
    long decodeIntegerForKey(std::string_view key) override;
    int64_t decodeInt64ForKey(std::string_view key) override;
    double decodeDoubleForKey(std::string_view key) override;
    void announceObject(const id& object) override;

private:
    struct State;
    id value(std::string_view key) const;
    std::shared_ptr<NSNumber> number(std::string_view key);
    id object(uint64_t uid);
    id build(const std::string& className);
    bool references(std::string_view key, std::vector<uint64_t>& out);
    void fail(const std::string& detail);
    std::unique_ptr<State> state_;
};
