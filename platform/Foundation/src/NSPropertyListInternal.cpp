/*
 * Holds the helpers that the property-list code shares: conversion between time intervals and XML
 * date text, base-64 in both directions, and a stable order for dictionary entries. Dates pass
 * through a count of days since 1 January 1970, and the parser uses the reverse conversion to
 * reject days that do not exist. The functions keep no state; those that can fail say so by
 * returning false or by filling in an error string.
 */
#include "NSPropertyListInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"

namespace NSPropertyListInternal {

namespace {

// Calendar arithmetic for XML dates (proleptic Gregorian, GMT).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day is the last day of its year. 1 January 1970
    // becomes year 1969, day 306; its era gives 584388 days and its place in the era 135080, and
    // their sum less 719468 is 0.
    y -= m <= 2;
    // Division truncates towards zero, so the shift by 399 makes negative years round down to
    // their own era.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of daysFromCivil. Day 59 lands on year 370 of era 4, day 0 of the March-based year,
// which is 1 March 1970.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

bool formatXMLDate(NSTimeInterval sinceReferenceDate, std::string& out) {
    // Fractions of a second are dropped downwards. The range is checked before the conversion to
    // an integer, which would be undefined for NaN or a value too large.
    double unix = std::floor(sinceReferenceDate + NSTimeIntervalSince1970);
    if (!std::isfinite(unix) || unix < -62135596800.0 || unix > 253402300799.0) return false;
    long long total = static_cast<long long>(unix);
    // Rounds down for times before 1970 too, so secs stays between 0 and 86399: a total of -1
    // gives day -1 and second 86399, which is 1969-12-31T23:59:59Z.
    long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    long long secs = total - days * 86400;
    long long y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m, d, secs / 3600, secs / 60 % 60,
                  secs % 60);
    out = buffer;
    return true;
}

bool parseXMLDate(std::string_view text, NSTimeInterval& out) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return false;
    }
    // Accepts digits only, so signs and spaces within a field are refused.
    auto number = [&](std::size_t at, std::size_t len, unsigned& value) {
        value = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return true;
    };
    unsigned year, month, day, hour, minute, second;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
    long long days = daysFromCivil(year, month, day);
    long long y;
    unsigned m, d;
    // Converting back exposes days that the month lacks: 31 April comes back as 1 May, and the
    // month differs.
    civilFromDays(days, y, m, d);
    if (m != month || d != day) return false;  // 31 April and the like
    double unix = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    out = unix - NSTimeIntervalSince1970;
    return true;
}

std::string base64Encode(const uint8_t* bytes, std::size_t length) {
    std::string out;
    // Four characters for every group of three bytes, counting a partial one: 5 bytes need 8.
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < length; i += 3) {
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    // One byte is left over: 4D gives the symbols 19 and 16 and so "TQ==".
    if (i + 1 == length) {
        uint32_t v = uint32_t{bytes[i]} << 16;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == length) {
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool base64Decode(std::string_view text, std::vector<uint8_t>& out) {
    // acc collects six bits a symbol, and bits counts those not yet output. "TQ" brings 12 bits:
    // the upper 8 give 4D and the last 4 are dropped. Older bits shifted off the top of acc have
    // already been output. Bytes are appended to out, which may hold some even when the result is
    // false.
    uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    std::size_t symbols = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        if (padding) return false;  // data after the padding
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            return false;
        ++symbols;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // A single symbol left after the groups of four carries only six bits, too few for a byte.
    return symbols % 4 != 1;
}

std::vector<std::pair<std::shared_ptr<NSString>, id>> sortedEntries(const NSDictionary& dict, std::string& error) {
    std::vector<std::pair<std::shared_ptr<NSString>, id>> entries;
    entries.reserve(dict.count());
    dict.enumerateKeysAndObjects([&](const id& key, const id& object, bool& stop) {
        if (!key || key->valueKind() != NSValueKind::String) {
            // The enumeration stops here and the entries gathered so far are still returned, so
            // callers must look at error before using the result.
            error = "dictionary keys must be strings, not " + (key ? key->className() : std::string("nil"));
            stop = true;
            return;
        }
        entries.emplace_back(std::static_pointer_cast<NSString>(key), object);
    });
    // Each key is converted to UTF-16 once, not at every comparison, and carries the index of its
    // entry. The order can differ from that of the UTF-8 bytes: U+1F600 starts with the unit D83D
    // and so sorts before U+FF61.
    std::vector<std::pair<std::u16string, std::size_t>> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) order.emplace_back(entries[i].first->utf16(), i);
    std::sort(order.begin(), order.end());
    std::vector<std::pair<std::shared_ptr<NSString>, id>> sorted;
    sorted.reserve(entries.size());
    for (auto& [key, index] : order) sorted.push_back(entries[index]);
    return sorted;
}

std::string unsupported(const NSObject* object) {
    return "property lists cannot contain objects of type '" + (object ? object->className() : std::string("nil")) +
           "'";
}

}  // namespace NSPropertyListInternal
