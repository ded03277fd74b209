#include "JCDoubleText.h"

#include <charconv>
#include <cstdint>
#include <cstring>

// The 17 digits are the value times a power of ten, rounded to an integer.
// With the value as m x 2^e that product is m x 5^k x 2^(k+e) (or m x 2^e
// divided by 10^-k), exact in 128 bits for values from 1e-16 up to 2^128, which
// covers what documents hold; other values take std::to_chars.

namespace jc {
namespace {

using u128 = unsigned __int128;

constexpr uint64_t kTen16 = 10000000000000000ull;
constexpr uint64_t kTen17 = 100000000000000000ull;
constexpr int kMaxFivePower = 32;  // 2^53 x 5^32 < 2^128
constexpr int kMaxTenPower = 38;   // 10^38 < 2^127
constexpr int kMaxLeftShift = 74;  // 2^53 x 2^74 < 2^128

struct Powers {
    u128 five[kMaxFivePower + 1];
    u128 ten[kMaxTenPower + 1];
    constexpr Powers() : five(), ten() {
        five[0] = ten[0] = 1;
        for (int i = 1; i <= kMaxFivePower; ++i) five[i] = five[i - 1] * 5;
        for (int i = 1; i <= kMaxTenPower; ++i) ten[i] = ten[i - 1] * 10;
    }
};
constexpr Powers kPowers;

// m x 2^e x 10^k as its integer part and whether the rest is below (-1), at
// (0) or above (1) one half. False when it does not fit the 128-bit forms.
bool scale(uint64_t m, int e, int k, u128& whole, int& half) {
    if (k >= 0) {
        if (k > kMaxFivePower) return false;
        const u128 product = static_cast<u128>(m) * kPowers.five[k];
        const int shift = k + e;
        if (shift >= 0) {
            if (shift > 127 || (shift > 0 && (product >> (128 - shift)) != 0)) return false;
            whole = product << shift;
            half = -1;
            return true;
        }
        if (-shift > 127) return false;
        const int right = -shift;
        whole = product >> right;
        const u128 rest = product & ((static_cast<u128>(1) << right) - 1);
        const u128 halfway = static_cast<u128>(1) << (right - 1);
        half = rest < halfway ? -1 : rest == halfway ? 0 : 1;
        return true;
    }
    if (-k > kMaxTenPower || e < 0 || e > kMaxLeftShift) return false;
    const u128 numerator = static_cast<u128>(m) << e;
    const u128 divisor = kPowers.ten[-k];
    whole = numerator / divisor;
    const u128 rest = numerator % divisor;  // below 2^127, so doubling it cannot overflow
    half = rest * 2 < divisor ? -1 : rest * 2 == divisor ? 0 : 1;
    return true;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The 17 digits of n (10^16 <= n < 10^17) at digits.
void seventeenDigits(uint64_t n, char* digits) {
    digits[16] = static_cast<char>('0' + n % 10);
    n /= 10;
    for (int i = 14; i >= 0; i -= 2) {
        std::memcpy(digits + i, kDigitPairs + 2 * (n % 100), 2);
        n /= 100;
    }
}

// "%.17g" of n x 10^(exponent - 16).
char* format(uint64_t n, int exponent, char* out) {
    char digits[17];
    seventeenDigits(n, digits);
    int last = 16;  // the last digit kept: trailing zeros go
    while (last > 0 && digits[last] == '0') --last;
    if (exponent < -4 || exponent >= 17) {
        *out++ = digits[0];
        if (last > 0) {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<std::size_t>(last));
            out += last;
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude >= 100) {
            *out++ = static_cast<char>('0' + magnitude / 100);
            magnitude %= 100;
        }
        std::memcpy(out, kDigitPairs + 2 * magnitude, 2);
        return out + 2;
    }
    if (exponent >= 0) {
        std::memcpy(out, digits, static_cast<std::size_t>(exponent + 1));
        out += exponent + 1;
        if (last > exponent) {
            *out++ = '.';
            std::memcpy(out, digits + exponent + 1, static_cast<std::size_t>(last - exponent));
            out += last - exponent;
        }
        return out;
    }
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > exponent; --i) *out++ = '0';
    std::memcpy(out, digits, static_cast<std::size_t>(last + 1));
    return out + last + 1;
}

}  // namespace

char* writeDouble(double value, char* out) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = bits >> 63;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0 && fraction == 0) {
        if (negative) *out++ = '-';
        *out++ = '0';
        return out;
    }
    const uint64_t m = biased ? fraction | (uint64_t{1} << 52) : fraction;
    const int e = biased ? biased - 1075 : -1074;
    // The value lies in [2^top, 2^(top + 1)), so its decimal exponent is
    // floor(top x log10 2) or one more.
    const int top = e + 63 - __builtin_clzll(m);
    int exponent = (top * 78913) >> 18;
    for (int attempt = 0; attempt < 3; ++attempt) {
        u128 whole;
        int half;
        if (!scale(m, e, 16 - exponent, whole, half)) break;
        if (whole >= kTen17) {
            ++exponent;
            continue;
        }
        if (whole < kTen16) {
            --exponent;
            continue;
        }
        auto n = static_cast<uint64_t>(whole);
        if (half > 0 || (half == 0 && (n & 1))) ++n;
        if (n == kTen17) {
            n = kTen16;
            ++exponent;
        }
        if (negative) *out++ = '-';
        return format(n, exponent, out);
    }
    return std::to_chars(out, out + kDoubleTextMax, value, std::chars_format::general, 17).ptr;
}

}  // namespace jc
