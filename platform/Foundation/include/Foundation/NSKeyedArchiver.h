// Writes an object graph as a keyed archive: a binary property list with
// "$archiver", "$version", "$objects" (every object once, index 0 standing
// for nil) and "$top" (the top-level keys), objects referring to each other
// by index. Shared objects are written once. Cycles through objects that
// adopt NSCoding are kept (their factories announce them, see
// NSKeyedUnarchiver); a collection that contains itself is refused.
//
// Strings, numbers, data, dates, arrays, dictionaries, sets, the null object,
// errors and their mutable forms are built in; other classes adopt NSCoding.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSCoder.h"

class NSData;

class NSKeyedArchiver : public NSCoder {
public:
    NSKeyedArchiver();
    ~NSKeyedArchiver() override;

    // The archive of the graph under root, or nil and an error (NSCoderInvalidValueError)
    // when it holds an object that cannot be archived or is nested too deeply.
    [[nodiscard]] static std::shared_ptr<NSData> archivedDataWithRootObject(const id& root,
                                                                            std::shared_ptr<NSError>* error = nullptr);
    // Archives root and writes the file atomically. False when either step fails.
    [[nodiscard]] static bool archiveRootObject(const id& root, const std::string& path,
                                                std::shared_ptr<NSError>* error = nullptr);

    void encodeObject(const id& object, std::string_view key) override;
    void encodeBool(bool value, std::string_view key) override;
    void encodeInt(int value, std::string_view key) override;
    void encodeInteger(long value, std::string_view key) override;
    void encodeInt64(int64_t value, std::string_view key) override;
    void encodeDouble(double value, std::string_view key) override;

    // Finishes the archive; encoding afterwards raises NSInvalidArgumentException.
    void finishEncoding();
    // The archive (finishing it first), or nil when encoding failed.
    std::shared_ptr<NSData> encodedData();

private:
    struct State;
    void setValue(const id& value, std::string_view key);
    uint64_t reference(const id& object);
    std::unique_ptr<State> state_;
};
