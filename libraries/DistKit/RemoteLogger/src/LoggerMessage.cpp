/*
 * Builds, trims and decodes the logger's binary messages and renders them as console text. A
 * message is a byte vector: a big-endian 32-bit length that leaves out its own four bytes, a
 * 16-bit part count, then parts made of a key byte, a type byte and a value. Parts are added
 * through LoggerMessagePrepareForPart, which keeps length and count current. Until
 * LoggerMessageFinalize cuts it, the vector may carry zero padding behind the counted bytes, so
 * its size is not the message length. LoggerMessageGetSeq and LoggerConsoleLine read the same
 * layout back.
 */
#include "RemoteLogger/LoggerMessage.h"

#include <pthread.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"

namespace {

// Smallest buffer, and the slack LoggerMessageFinalize tolerates. The roundings with 63 and 68
// below assume this value, so they have to change together with it.
constexpr std::size_t kInitialSize = 64;
constexpr char kThreadNameKey[] = "__$RemoteLoggerThreadName$__";

// The put and get helpers store the most significant byte first whatever the host's byte order:
// 0x1234 becomes 12 34.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) << 32 | get32(p + 4); }

// Strings and blobs carry six bytes of framing (key, type, 32-bit length), so a text of 5 bytes
// takes 11.
void addBytesPart(LoggerMessage& message, uint8_t key, uint8_t type, const uint8_t* bytes, std::size_t length) {
    const std::size_t at = LoggerMessagePrepareForPart(message, static_cast<uint32_t>(6 + length));
    message[at] = key;
    message[at + 1] = type;
    put32(&message[at + 2], static_cast<uint32_t>(length));
    // With length 0 the pointer may be null, as LoggerMessageAddData lets that through, and memcpy
    // must not be given a null pointer.
    if (length) std::memcpy(&message[at + 6], bytes, length);
}

// The length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b = static_cast<uint8_t>(s[i]);
    std::size_t n;
    uint32_t c;
    if (b < 0x80) return 1;
    // Lead bytes c0 and c1 could only start overlong forms, and bytes above f4 would pass
    // U+10FFFF. Both end in the 0 case below, as does a stray continuation byte (80 to bf).
    if (b >= 0xc2 && b <= 0xdf) {
        n = 2;
        c = b & 0x1f;
    } else if (b >= 0xe0 && b <= 0xef) {
        n = 3;
        c = b & 0x0f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        n = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, and the loop below never reads
    // past it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<uint8_t>(s[i + k]);
        if ((t & 0xc0) != 0x80) return 0;
        c = c << 6 | (t & 0x3f);
    }
    // Catches what the lead byte alone lets through: overlong forms (e0 80 80 decodes to 0),
    // UTF-16 surrogates (ed a0 80 decodes to d800) and values past the last code point (f4 90 80
    // 80 decodes to 110000).
    if ((n == 3 && (c < 0x800 || (c >= 0xd800 && c <= 0xdfff))) || (n == 4 && (c < 0x10000 || c > 0x10ffff))) return 0;
    return n;
}

}  // namespace

namespace {

// The first 64 bytes of a message, in a buffer with room for `capacity` bytes.
LoggerMessage newMessage(uint32_t sequence, std::size_t capacity) {
    LoggerMessage message;
    message.reserve(std::max(capacity, kInitialSize));
    message.resize(kInitialSize, 0);
    // The length starts at 2 because it covers the part count but not itself.
    put32(&message[0], 2);
    put16(&message[4], 0);
    // Sequence 0 means that no sequence part is written. Otherwise it has to be the first part,
    // since LoggerMessageGetSeq looks nowhere else.
    if (sequence != 0) LoggerMessageAddInt32(message, static_cast<int32_t>(sequence), PART_KEY_MESSAGE_SEQ);
    return message;
}

// Declared ahead for LoggerMessageCreate. The definition further down sits in the same unnamed
// namespace, so it is the same function.
void addTimeAndThread(LoggerMessage& message, const std::string& thread);

}  // namespace

LoggerMessage LoggerMessageCreateBare(uint32_t sequence) { return newMessage(sequence, kInitialSize); }

// partsToFollow is a number of bytes, framing included, not a number of parts. The thread text is
// fetched first because the size depends on it.
LoggerMessage LoggerMessageCreate(uint32_t sequence, std::size_t partsToFollow) {
    const std::string thread = LoggerThreadText();
    // Header, sequence, the two times and the thread (a name, or a 64-bit handle).
    const std::size_t size =
        6 + (sequence != 0 ? 6 : 0) + 20 + (thread.empty() ? 10 : 6 + thread.size()) + partsToFollow;
    // Rounds up to a multiple of 64. Sequence 7, "Main thread" and 100 bytes to follow make 6 + 6
    // + 20 + 17 + 100 = 149, so 192 bytes are reserved while the vector itself starts at 64.
    LoggerMessage message = newMessage(sequence, (size + 63) & ~std::size_t(63));
    addTimeAndThread(message, thread);
    return message;
}

// Makes room for a part of `size` bytes and counts it at once, so the caller must then fill
// exactly that many bytes from the returned position. The message must already have its six header
// bytes. The result is an index and not a pointer because growing can move the buffer.
std::size_t LoggerMessagePrepareForPart(LoggerMessage& message, uint32_t size) {
    const uint32_t n = get32(&message[0]);
    const std::size_t at = 4 + std::size_t(n);
    // Room is needed for n + 4 + size bytes; the sum rounds that up to a later multiple of 64.
    // With n = 58 and size = 10 the part would end at 72 in a 64-byte buffer, which grows to 128.
    // The new bytes are zero.
    if (at + size > message.size()) message.resize((std::size_t(n) + size + 68) & ~std::size_t(63), 0);
    put32(&message[0], n + size);
    put16(&message[4], static_cast<uint16_t>(get16(&message[4]) + 1));
    return at;
}

void LoggerMessageAddInt16(LoggerMessage& message, int16_t value, uint8_t key) {
    const std::size_t at = LoggerMessagePrepareForPart(message, 4);
    message[at] = key;
    message[at + 1] = PART_TYPE_INT16;
    put16(&message[at + 2], static_cast<uint16_t>(value));
}

void LoggerMessageAddInt32(LoggerMessage& message, int32_t value, uint8_t key) {
    const std::size_t at = LoggerMessagePrepareForPart(message, 6);
    message[at] = key;
    message[at + 1] = PART_TYPE_INT32;
    put32(&message[at + 2], static_cast<uint32_t>(value));
}

void LoggerMessageAddInt64(LoggerMessage& message, int64_t value, uint8_t key) {
    const std::size_t at = LoggerMessagePrepareForPart(message, 10);
    message[at] = key;
    message[at + 1] = PART_TYPE_INT64;
    put64(&message[at + 2], static_cast<uint64_t>(value));
}

// Stores the text as valid UTF-8, replacing each byte that cannot be decoded with '?'. Empty text
// still adds a part, of length 0.
void LoggerMessageAddString(LoggerMessage& message, std::string_view text, uint8_t key) {
    // Text that is UTF-8 already (nearly all of it) goes in as it is, without a copy.
    std::size_t valid = 0;
    while (valid < text.size()) {
        // Eight ASCII bytes at a time, then one sequence.
        uint64_t eight;
        // memcpy allows the load at any alignment. A clear top bit in all eight bytes means eight
        // ASCII characters; otherwise the text advances by a single sequence before the next try.
        if (valid + 8 <= text.size() &&
            (std::memcpy(&eight, text.data() + valid, 8), (eight & 0x8080808080808080u) == 0)) {
            valid += 8;
            continue;
        }
        const std::size_t n = utf8SequenceLength(text, valid);
        if (n == 0) break;
        valid += n;
    }
    if (valid == text.size()) {
        addBytesPart(message, key, PART_TYPE_STRING, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return;
    }
    std::string utf8;
    utf8.reserve(text.size());
    // The prefix checked above is taken over whole, so decoding resumes at the first bad byte.
    utf8.append(text.substr(0, valid));
    for (std::size_t i = valid; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) {
            utf8 += '?';
            // Skips one byte only, so that a good character right after a broken lead byte
            // survives: e2 41 becomes "?A". One '?' per bad byte also keeps the text's length, on
            // which the size estimate in LoggerMessageCreate relies.
            ++i;
        } else {
            utf8.append(text.substr(i, n));
            i += n;
        }
    }
    addBytesPart(message, key, PART_TYPE_STRING, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

// Reads the bytes as Latin-1, not UTF-8: each byte from 80 up becomes a two-byte sequence, so e9
// is stored as c3 a9. Null or empty text adds no part, unlike LoggerMessageAddString.
void LoggerMessageAddCString(LoggerMessage& message, const char* text, uint8_t key) {
    if (!text || !*text) return;
    std::string utf8;
    for (const char* p = text; *p; ++p) {
        const auto b = static_cast<uint8_t>(*p);
        if (b < 0x80) {
            utf8 += static_cast<char>(b);
        } else {
            utf8 += static_cast<char>(0xc0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3f));
        }
    }
    addBytesPart(message, key, PART_TYPE_STRING, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

void LoggerMessageAddData(LoggerMessage& message, const uint8_t* bytes, std::size_t length, uint8_t partType) {
    if (!bytes && length) return;
    addBytesPart(message, PART_KEY_MESSAGE, partType, bytes, length);
}

// Tries the cheap sources first and parses the thread's description last. An empty result tells
// addTimeAndThread to write the numeric pthread handle instead.
std::string LoggerThreadText() {
    if (NSThread::isMainThread()) return "Main thread";
    if (!NSThread::isMultiThreaded()) return {};
    const auto thread = NSThread::currentThread();
    std::string name = thread->name();
    // Checked ahead of the cached text, so a name given to the thread later takes over from a
    // cached number.
    if (!name.empty()) return name;
    const auto dictionary = thread->threadDictionary();
    if (auto cached = as<NSString>(dictionary->objectForKey(kThreadNameKey))) return cached->text();
    const std::string description = thread->description()->text();
    for (const char* marker : {"num = ", "number = "}) {
        const std::size_t at = description.find(marker);
        if (at == std::string::npos) continue;
        const std::size_t from = at + std::strlen(marker);
        if (from >= description.size()) break;
        // Takes what follows the marker but drops the description's last character, its closing
        // bracket: an ending of "num = 5}" gives "Thread 5".
        name = "Thread " + description.substr(from, description.size() - 1 - from);
        // Kept in the thread's own dictionary, so later messages from this thread skip the
        // parsing.
        dictionary->setObjectForKey(NSString::stringWithText(name), std::string_view(kThreadNameKey));
        return name;
    }
    return {};
}

void LoggerMessageAddTimestampAndThreadID(LoggerMessage& message) { addTimeAndThread(message, LoggerThreadText()); }

namespace {

// Adds the parts that LoggerMessageCreate counts as 20 bytes for the two times plus the thread; a
// change here has to be matched there.
void addTimeAndThread(LoggerMessage& message, const std::string& thread) {
    timeval now{};
    if (gettimeofday(&now, nullptr) == 0) {
        LoggerMessageAddInt64(message, now.tv_sec, PART_KEY_TIMESTAMP_S);
        LoggerMessageAddInt64(message, now.tv_usec, PART_KEY_TIMESTAMP_US);
    } else {
        // Fallback with whole seconds; no microsecond part is written, and LoggerConsoleLine then
        // shows a zero fraction.
        LoggerMessageAddInt64(message, static_cast<int64_t>(time(nullptr)), PART_KEY_TIMESTAMP_S);
    }
    if (!thread.empty())
        LoggerMessageAddString(message, thread, PART_KEY_THREAD_ID);
    else
        LoggerMessageAddInt64(message, static_cast<int64_t>(pthread_self()), PART_KEY_THREAD_ID);
}

}  // namespace

void LoggerMessageFinalize(LoggerMessage& message) {
    // Cuts the zero padding. A message holding just sequence 7 has length 2 + 6 = 8 and ends up as
    // 12 bytes. Parts can still be added afterwards, as LoggerMessagePrepareForPart grows the
    // buffer again.
    message.resize(4 + std::size_t(get32(&message[0])));
    // A buffer made to measure keeps less than a step unused: cutting it would
    // cost a copy of the message for nothing.
    if (message.capacity() - message.size() >= kInitialSize) message.shrink_to_fit();
}

uint32_t LoggerMessageGetSeq(const LoggerMessage& message) {
    // Twelve bytes are the header of 6 plus one 32-bit part of 6. A result of 0 means the message
    // has no sequence part in first place.
    if (message.size() < 12 || get16(&message[4]) == 0) return 0;
    if (message[6] != PART_KEY_MESSAGE_SEQ || message[7] != PART_TYPE_INT32) return 0;
    return get32(&message[8]);
}

namespace {

std::string trimmed(std::string_view text) {
    const char* space = " \t\n\r";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

// Writes rows of 16 bytes with a hex offset in front and the text behind. The bytes 48 69 0a give
// a row " 0000: 48 69 0a", padding, then 'Hi ' in quotes. Zero bytes give the heading alone.
std::string rawDataDump(const uint8_t* bytes, std::size_t length) {
    std::string out;
    char cell[32];
    if (length == 1)
        out = "Raw data, 1 byte:\n";
    else {
        std::snprintf(cell, sizeof cell, "Raw data, %u bytes:\n", static_cast<unsigned>(length));
        out = cell;
    }
    for (std::size_t line = 0; line < length; line += 16) {
        std::snprintf(cell, sizeof cell, " %04x: ", static_cast<unsigned>(line));
        out += cell;
        std::string text;
        for (std::size_t i = line; i < line + 16; ++i) {
            if (i < length) {
                std::snprintf(cell, sizeof cell, "%02x ", bytes[i]);
                out += cell;
                text += (bytes[i] < 32 || bytes[i] >= 128) ? ' ' : static_cast<char>(bytes[i]);
            } else {
                // Blanks as wide as a hex cell keep the text column aligned in a short last row.
                out += "   ";
            }
        }
        out += "'" + text + "'";
        if (line + 16 < length) out += '\n';
    }
    return out;
}

}  // namespace

// Walks the parts in stored order, collecting values by key, and formats them only at the end, so
// the order of parts does not matter. A truncated part, an unknown part type or a message type
// that is not printed gives an empty string.
std::string LoggerConsoleLine(const LoggerMessage& message) {
    if (message.size() < 6) return "LoggerLogToConsole: data is NULL";
    // The smaller of the stated and the actual length bounds the walk: padding is not taken for
    // parts, and a length field that is too large does not lead past the buffer.
    const std::size_t end = std::min<std::size_t>(message.size(), 4 + std::size_t(get32(&message[0])));
    const unsigned parts = get16(&message[4]);
    std::size_t at = 6;
    int64_t seconds = 0, microseconds = 0;
    bool haveMilliseconds = false;
    int64_t milliseconds = 0;
    int64_t type = 0;
    std::string thread, text;
    bool isImage = false;
    int64_t width = 0, height = 0;
    for (unsigned p = 0; p < parts && at + 2 <= end; ++p) {
        const uint8_t key = message[at];
        const uint8_t partType = message[at + 1];
        at += 2;
        int64_t number = 0;
        const uint8_t* bytes = nullptr;
        std::size_t length = 0;
        // Moves `at` past the whole value before the key is looked at, so parts with ignored keys
        // are still stepped over correctly.
        switch (partType) {
            case PART_TYPE_STRING:
            case PART_TYPE_BINARY:
            case PART_TYPE_IMAGE:
                if (at + 4 > end) return {};
                length = get32(&message[at]);
                at += 4;
                if (at + length > end) return {};
                bytes = &message[at];
                at += length;
                break;
            case PART_TYPE_INT16:
                if (at + 2 > end) return {};
                // The signed casts here and below carry the sign into 64 bits: ff ff reads as -1,
                // not 65535.
                number = static_cast<int16_t>(get16(&message[at]));
                at += 2;
                break;
            case PART_TYPE_INT32:
                if (at + 4 > end) return {};
                number = static_cast<int32_t>(get32(&message[at]));
                at += 4;
                break;
            case PART_TYPE_INT64:
                if (at + 8 > end) return {};
                number = static_cast<int64_t>(get64(&message[at]));
                at += 8;
                break;
            default:
                return {};
        }
        if (key > 9) continue;
        char buffer[40];
        switch (key) {
            case PART_KEY_MESSAGE_TYPE:
                type = number;
                break;
            case PART_KEY_TIMESTAMP_S:
                seconds = number;
                break;
            case PART_KEY_TIMESTAMP_MS:
                milliseconds = number;
                haveMilliseconds = true;
                break;
            case PART_KEY_TIMESTAMP_US:
                microseconds = number;
                break;
            case PART_KEY_THREAD_ID:
                if (partType == PART_TYPE_STRING) {
                    thread.assign(reinterpret_cast<const char*>(bytes), length);
                } else if (partType == PART_TYPE_INT32) {
                    std::snprintf(buffer, sizeof buffer, "thread 0x%08x", static_cast<uint32_t>(number));
                    thread = buffer;
                } else if (partType == PART_TYPE_INT64) {
                    std::snprintf(buffer, sizeof buffer, "thread 0x%llx", static_cast<unsigned long long>(number));
                    thread = buffer;
                }
                break;
            case PART_KEY_MESSAGE:
                if (partType == PART_TYPE_STRING)
                    text = trimmed(std::string_view(reinterpret_cast<const char*>(bytes), length));
                else if (partType == PART_TYPE_BINARY)
                    text = rawDataDump(bytes, length);
                // Set anew by each message part, so with several of them the last decides.
                isImage = partType == PART_TYPE_IMAGE;
                break;
            case PART_KEY_IMAGE_WIDTH:
                width = number;
                break;
            case PART_KEY_IMAGE_HEIGHT:
                height = number;
                break;
            default:
                break;
        }
    }
    if (type != LOGMSG_TYPE_LOG && type != 5) return {};
    if (isImage) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "<image width=%lld height=%lld>", static_cast<long long>(width),
                      static_cast<long long>(height));
        // Done after the walk because width and height may be stored behind the image part.
        text = buffer;
    }
    const time_t whole = static_cast<time_t>(seconds);
    tm parts_{};
    // The clock is shown in UTC, not local time.
    gmtime_r(&whole, &parts_);
    char clock[64];
    std::strftime(clock, sizeof clock, "%T", &parts_);
    char fraction[24];
    // A millisecond part wins over microseconds. The number is padded to four digits, so 123456
    // microseconds become 123 and print as ".0123".
    std::snprintf(fraction, sizeof fraction, ".%04d",
                  static_cast<int>(haveMilliseconds ? milliseconds : microseconds / 1000));
    std::string line = std::string(clock) + fraction + " ";
    // Right-aligns the thread in 16 columns: "Main thread" gets five blanks in front. Longer names
    // are not cut.
    if (thread.size() < 16) line.append(16 - thread.size(), ' ');
    return line + thread + " | " + text;
}
