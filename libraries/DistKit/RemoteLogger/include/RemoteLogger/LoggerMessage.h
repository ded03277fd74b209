// The messages of the remote debug logger. All integers are big-endian:
//   4 bytes   N, the number of bytes that follow
//   2 bytes   the number of parts
//   parts     1 byte key, 1 byte type, then by type: 0 text and 1 binary data and
//             5 image (4-byte length, then the bytes), 2, 3 and 4 integers of 16, 32 and 64 bits
// Keys: 0 message type (0 entry, 3 client information), 1 seconds, 2 milliseconds,
// 3 microseconds, 4 thread, 5 tag, 6 level, 7 the text, data or image, 8 and 9 image
// width and height, 10 sequence number, 11 file, 12 line, 13 function, 20 client
// name, 21 client version, 22 system name, 23 system version, 24 device model,
// 25 device name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Logger;

enum : uint8_t {
    PART_TYPE_STRING = 0,
    PART_TYPE_BINARY = 1,
    PART_TYPE_INT16 = 2,
    PART_TYPE_INT32 = 3,
    PART_TYPE_INT64 = 4,
    PART_TYPE_IMAGE = 5,
};
enum : uint8_t {
    PART_KEY_MESSAGE_TYPE = 0,
    PART_KEY_TIMESTAMP_S = 1,
    PART_KEY_TIMESTAMP_MS = 2,
    PART_KEY_TIMESTAMP_US = 3,
    PART_KEY_THREAD_ID = 4,
    PART_KEY_TAG = 5,
    PART_KEY_LEVEL = 6,
    PART_KEY_MESSAGE = 7,
    PART_KEY_IMAGE_WIDTH = 8,
    PART_KEY_IMAGE_HEIGHT = 9,
    PART_KEY_MESSAGE_SEQ = 10,
    PART_KEY_FILENAME = 11,
    PART_KEY_LINENUMBER = 12,
    PART_KEY_FUNCTIONNAME = 13,
    PART_KEY_CLIENT_NAME = 20,
    PART_KEY_CLIENT_VERSION = 21,
    PART_KEY_OS_NAME = 22,
    PART_KEY_OS_VERSION = 23,
    PART_KEY_CLIENT_MODEL = 24,
    PART_KEY_UNIQUEID = 25,
};
enum : int32_t { LOGMSG_TYPE_LOG = 0, LOGMSG_TYPE_CLIENTINFO = 3 };

// A message being built: its buffer (grown in 64-byte steps) and, once
// finalized, exactly the framed bytes.
using LoggerMessage = std::vector<uint8_t>;

// A message with its sequence part (none for 0), the time and the thread.
// `partsToFollow`: the size of the parts the caller adds next, when known; the
// buffer then has room for them from the start and is never grown.
LoggerMessage LoggerMessageCreate(uint32_t sequence, std::size_t partsToFollow = 0);
// The header and the sequence part only (no time, no thread).
LoggerMessage LoggerMessageCreateBare(uint32_t sequence);
// Room for a part of `size` bytes at the end; returns its offset.
std::size_t LoggerMessagePrepareForPart(LoggerMessage& message, uint32_t size);
void LoggerMessageAddInt16(LoggerMessage& message, int16_t value, uint8_t key);
void LoggerMessageAddInt32(LoggerMessage& message, int32_t value, uint8_t key);
void LoggerMessageAddInt64(LoggerMessage& message, int64_t value, uint8_t key);
// UTF-8 text; bytes that are not UTF-8 become "?" each. An empty text adds a part of length 0.
void LoggerMessageAddString(LoggerMessage& message, std::string_view text, uint8_t key);
// Bytes read as ISO 8859-1; nothing for a null or empty string.
void LoggerMessageAddCString(LoggerMessage& message, const char* text, uint8_t key);
// Key 7 with the type (binary or image).
void LoggerMessageAddData(LoggerMessage& message, const uint8_t* bytes, std::size_t length, uint8_t partType);
// The time of day (keys 1 and 3) and the thread (key 4).
void LoggerMessageAddTimestampAndThreadID(LoggerMessage& message);
// Cuts the message to the framed bytes (the memory kept is cut too, unless
// less than one 64-byte step of it is unused).
void LoggerMessageFinalize(LoggerMessage& message);
uint32_t LoggerMessageGetSeq(const LoggerMessage& message);

// The calling thread as key 4 shows it: "Main thread", the thread's name, a
// name made from its description, or empty (the handle is sent instead).
std::string LoggerThreadText();

// The console printer's line for a message (entries and images only; empty otherwise).
std::string LoggerConsoleLine(const LoggerMessage& message);

// Inserts a finished message into the logger's queue by sequence number and wakes its worker.
void LoggerPushMessageToQueue(Logger* logger, LoggerMessage message);
