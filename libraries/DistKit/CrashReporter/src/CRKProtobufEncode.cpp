/*
 * Encodes single protocol buffer fields, each as a key followed by its value, and returns the
 * number of bytes they take. With a null file nothing is written and only the size is computed, so
 * the same call can first measure a message and then write it. Sizing and writing share one path,
 * so the two agree. The value pointer must refer to the type that the field type calls for.
 */
#include "CrashReporter/CRKProtobufEncode.h"

#include <cstring>

#include "CRKInternal.h"

namespace {

enum : uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

// The bytes are built on the stack and handed to the file only in writing mode.
size_t put(crk_async_file_t* file, const void* data, size_t length) {
    // The full length is returned even if the file took less, so sizes do not depend on the file's
    // state.
    if (file) (void)crk_async_file_write(file, data, length);  // the file keeps what fits; see its limit
    return length;
}

// Seven bits go into each byte, lowest first, and the top bit says that more follow: 300 becomes
// 0xAC 0x02. Ten bytes are enough for 64 bits. The loop runs at least once, so zero still takes
// one byte.
size_t varint64(crk_async_file_t* file, uint64_t value) {
    uint8_t bytes[10];
    size_t n = 0;
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        bytes[n++] = byte | (value ? 0x80 : 0);
    } while (value);
    return put(file, bytes, n);
}

size_t varint32(crk_async_file_t* file, uint32_t value) { return varint64(file, value); }

// The wire type takes the low three bits: field 1 with wire type 2 gives 0x0A.
size_t key(crk_async_file_t* file, uint32_t field, uint32_t wire) {
    // Field numbers from 2^29 up do not fit a 32-bit key.
    if (field >= (1u << 29)) return varint64(file, (static_cast<uint64_t>(field) << 3) | wire);
    return varint32(file, (field << 3) | wire);
}

size_t fixed(crk_async_file_t* file, const void* value, size_t length) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "fixed-width values are written little-endian");
    return put(file, value, length);
}

}  // namespace

size_t crk_protobuf_encode(crk_async_file_t* file, uint32_t field, crk_protobuf_type type, const void* value) {
    switch (type) {
        case CRK_PROTOBUF_TYPE_INT32: {
            // A negative value is sign-extended to ten bytes.
            int32_t v = crk_load<int32_t>(value);
            return key(file, field, kVarint) + (v < 0 ? varint64(file, static_cast<uint64_t>(static_cast<int64_t>(v)))
                                                      : varint32(file, static_cast<uint32_t>(v)));
        }
        case CRK_PROTOBUF_TYPE_ENUM: {
            int32_t v = crk_load<int32_t>(value);
            // Unlike the INT32 case, a negative number is not widened: -1 takes five bytes here
            // and ten there.
            return key(file, field, kVarint) + varint32(file, static_cast<uint32_t>(v));
        }
        case CRK_PROTOBUF_TYPE_UINT32:
            return key(file, field, kVarint) + varint32(file, crk_load<uint32_t>(value));
        case CRK_PROTOBUF_TYPE_SINT32: {
            int32_t v = crk_load<int32_t>(value);
            // Maps small magnitudes of either sign to small numbers: 0, -1, 1, -2 become 0, 1, 2,
            // 3. The right shift yields all ones for a negative value, which flips the doubled
            // bits.
            uint32_t zigzag = (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
            return key(file, field, kVarint) + varint32(file, zigzag);
        }
        case CRK_PROTOBUF_TYPE_INT64:
        case CRK_PROTOBUF_TYPE_UINT64:
            return key(file, field, kVarint) + varint64(file, crk_load<uint64_t>(value));
        case CRK_PROTOBUF_TYPE_SINT64: {
            int64_t v = crk_load<int64_t>(value);
            uint64_t zigzag = (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
            return key(file, field, kVarint) + varint64(file, zigzag);
        }
        case CRK_PROTOBUF_TYPE_BOOL: {
            // Exactly the stored byte.
            uint8_t byte = crk_load<uint8_t>(value);
            return key(file, field, kVarint) + put(file, &byte, 1);
        }
        case CRK_PROTOBUF_TYPE_SFIXED32:
        case CRK_PROTOBUF_TYPE_FIXED32:
        case CRK_PROTOBUF_TYPE_FLOAT:
            // The three 4-byte types differ only in meaning, so their bytes are passed on
            // unchanged.
            return key(file, field, kFixed32) + fixed(file, value, 4);
        case CRK_PROTOBUF_TYPE_SFIXED64:
        case CRK_PROTOBUF_TYPE_FIXED64:
        case CRK_PROTOBUF_TYPE_DOUBLE:
            return key(file, field, kFixed64) + fixed(file, value, 8);
        case CRK_PROTOBUF_TYPE_STRING: {
            const char* text = static_cast<const char*>(value);
            // The text must end in a zero byte, which is neither counted nor written.
            size_t length = std::strlen(text);
            return key(file, field, kLengthDelimited) + varint32(file, static_cast<uint32_t>(length)) +
                   put(file, text, length);
        }
        case CRK_PROTOBUF_TYPE_BYTES: {
            auto bytes = crk_load<crk_protobuf_bytes>(value);
            return key(file, field, kLengthDelimited) + varint32(file, static_cast<uint32_t>(bytes.len)) +
                   put(file, bytes.data, bytes.len);
        }
        case CRK_PROTOBUF_TYPE_MESSAGE: {
            // Only the key and the length: the message's routine writes its content.
            size_t length = crk_load<size_t>(value);
            return key(file, field, kLengthDelimited) + varint32(file, static_cast<uint32_t>(length));
        }
    }
    // Reached only when the type matches none of the cases.
    crk_async_fatal("unknown protocol buffer type");
}
