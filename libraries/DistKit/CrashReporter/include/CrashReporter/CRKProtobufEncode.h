// The crash report's protocol-buffer encoder: no heap, no library, async-safe.
// Every message routine of the writer runs twice, first in sizing mode (no
// output file: nothing is written, the byte count is returned), then, after the
// message's key and that length, in writing mode, where it must emit exactly the
// counted bytes. A nested message is therefore encoded as its key and the length
// given here; its content follows from the routine's second run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CrashReporter/CRKAsync.h"

enum crk_protobuf_type : uint32_t {
    CRK_PROTOBUF_TYPE_INT32 = 0,
    CRK_PROTOBUF_TYPE_SINT32,
    CRK_PROTOBUF_TYPE_SFIXED32,
    CRK_PROTOBUF_TYPE_INT64,
    CRK_PROTOBUF_TYPE_SINT64,
    CRK_PROTOBUF_TYPE_SFIXED64,
    CRK_PROTOBUF_TYPE_UINT32,
    CRK_PROTOBUF_TYPE_FIXED32,
    CRK_PROTOBUF_TYPE_UINT64,
    CRK_PROTOBUF_TYPE_FIXED64,
    CRK_PROTOBUF_TYPE_FLOAT,
    CRK_PROTOBUF_TYPE_DOUBLE,
    CRK_PROTOBUF_TYPE_BOOL,
    CRK_PROTOBUF_TYPE_ENUM,
    CRK_PROTOBUF_TYPE_STRING,
    CRK_PROTOBUF_TYPE_BYTES,
    CRK_PROTOBUF_TYPE_MESSAGE,
};

// A bytes value: length and pointer.
struct crk_protobuf_bytes {
    size_t len;
    const void* data;
};

// Encodes one field: the key and the value. value points at the value of the type (int32_t,
// uint64_t, float, a one-byte bool, an enum as int32_t, a NUL-terminated string, a
// crk_protobuf_bytes, or, for a message, its length as a size_t). Returns the bytes that key and
// value take; with a file (writing mode) also writes them, without checking the result. Any other
// type ends the process.
size_t crk_protobuf_encode(crk_async_file_t* file, uint32_t field, crk_protobuf_type type, const void* value);
