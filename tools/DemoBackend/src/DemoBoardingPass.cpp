#include "DemoBoardingPass.h"

#include <cctype>
#include <cstdio>

namespace {

// Letters beyond ASCII in the barcode's capitals: Latin-1's and Latin
// Extended-A's, by ranges of code points.
struct Transliteration {
    char32_t from, to;
    const char* letters;
};
constexpr Transliteration kTransliterations[] = {
    {0xC0, 0xC5, "A"},   {0xC6, 0xC6, "AE"},  {0xC7, 0xC7, "C"},   {0xC8, 0xCB, "E"},      {0xCC, 0xCF, "I"},
    {0xD0, 0xD0, "D"},   {0xD1, 0xD1, "N"},   {0xD2, 0xD6, "O"},   {0xD8, 0xD8, "O"},      {0xD9, 0xDC, "U"},
    {0xDD, 0xDD, "Y"},   {0xDE, 0xDE, "TH"},  {0xDF, 0xDF, "SS"},  {0xE0, 0xE5, "A"},      {0xE6, 0xE6, "AE"},
    {0xE7, 0xE7, "C"},   {0xE8, 0xEB, "E"},   {0xEC, 0xEF, "I"},   {0xF0, 0xF0, "D"},      {0xF1, 0xF1, "N"},
    {0xF2, 0xF6, "O"},   {0xF8, 0xF8, "O"},   {0xF9, 0xFC, "U"},   {0xFD, 0xFD, "Y"},      {0xFE, 0xFE, "TH"},
    {0xFF, 0xFF, "Y"},   {0x100, 0x105, "A"}, {0x106, 0x10D, "C"}, {0x10E, 0x111, "D"},    {0x112, 0x11B, "E"},
    {0x11C, 0x123, "G"}, {0x124, 0x127, "H"}, {0x128, 0x131, "I"}, {0x132, 0x133, "IJ"},   {0x134, 0x135, "J"},
    {0x136, 0x138, "K"}, {0x139, 0x142, "L"}, {0x143, 0x14B, "N"}, {0x14C, 0x151, "O"},    {0x152, 0x153, "OE"},
    {0x154, 0x159, "R"}, {0x15A, 0x161, "S"}, {0x162, 0x167, "T"}, {0x168, 0x173, "U"},    {0x174, 0x175, "W"},
    {0x176, 0x178, "Y"}, {0x179, 0x17E, "Z"}, {0x17F, 0x17F, "S"}, {0x1E9E, 0x1E9E, "SS"},
};

// The next code point of `text` from `at` (moved past it); a byte that starts
// no well-formed sequence gives U+FFFD and is passed over alone.
char32_t nextCodePoint(const std::string& text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = lead < 0x80             ? 1
                 : (lead & 0xE0) == 0xC0 ? 2
                 : (lead & 0xF0) == 0xE0 ? 3
                 : (lead & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return 0xFFFD;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    at += length;
    return code;
}

// The letters and digits of `text` in capitals (a booking reference, an airport code).
std::string codeOf(const std::string& text) {
    std::string kept;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            kept += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return kept;
}

// `text` cut to `width` characters or padded with blanks to it.
std::string fitted(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// The digits of `text`, the last `width` of them, with zeros before them to `width`.
std::string digitsOf(const std::string& text, std::size_t width) {
    std::string digits;
    for (char c : text)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() > width) digits.erase(0, digits.size() - width);
    return std::string(width - digits.size(), '0') + digits;
}

// "WM603" as "WM " and "0603 ": the leading letters, the digits after them
// and a letter after those.
std::string flightFields(const std::string& code) {
    std::size_t at = 0;
    while (at < code.size() && std::isalpha(static_cast<unsigned char>(code[at]))) ++at;
    const std::string carrier = code.substr(0, at);
    const std::size_t digitsStart = at;
    while (at < code.size() && std::isdigit(static_cast<unsigned char>(code[at]))) ++at;
    const std::string number = code.substr(digitsStart, at - digitsStart);
    const char suffix = at < code.size() && std::isalpha(static_cast<unsigned char>(code[at]))
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(code[at])))
                            : ' ';
    return fitted(demoBoardingPassLetters(carrier), 3) + digitsOf(number, 4) + suffix;
}

// The day of the year of "yyyy-MM-dd...", "001" to "366"; blanks for a text that is no date.
std::string dayOfYear(const std::string& date) {
    int year = 0, month = 0, day = 0;
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3 || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return "   ";
    static const int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    char text[16];
    std::snprintf(text, sizeof text, "%03d", kDaysBefore[month - 1] + day + (leap && month > 2 ? 1 : 0));
    return text;
}

// "12A" as "012A"; blanks for a seat without a number.
std::string seatField(const std::string& seat) {
    std::size_t at = 0;
    while (at < seat.size() && std::isdigit(static_cast<unsigned char>(seat[at]))) ++at;
    if (at == 0) return "    ";
    const char letter = at < seat.size() && std::isalpha(static_cast<unsigned char>(seat[at]))
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(seat[at])))
                            : ' ';
    return digitsOf(seat.substr(0, at), 3) + letter;
}

// "AB-012" as "0012 " (the digits after the first "-", or of the whole text without one).
std::string sequenceField(const std::string& sequence) {
    const auto dash = sequence.find('-');
    const std::string number = dash == std::string::npos ? sequence : sequence.substr(dash + 1);
    if (number.find_first_of("0123456789") == std::string::npos) return "     ";
    return digitsOf(number, 4) + " ";
}

}  // namespace

std::string demoBoardingPassLetters(const std::string& utf8) {
    std::string letters;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t code = nextCodePoint(utf8, at);
        if (code < 0x80) {
            const char c = static_cast<char>(std::toupper(static_cast<int>(code)));
            if ((c >= 'A' && c <= 'Z') || c == ' ' || c == '/') letters += c;
            continue;
        }
        for (const auto& entry : kTransliterations)
            if (code >= entry.from && code <= entry.to) {
                letters += entry.letters;
                break;
            }
    }
    return letters;
}

std::string demoBoardingPassMessage(const DemoBoardingData& data) {
    std::string message = "M1";
    message += fitted(demoBoardingPassLetters(data.lastName + "/" + data.firstName), 20);
    message += "E";
    message += fitted(codeOf(data.reference), 7);
    message += fitted(codeOf(data.origin), 3) + fitted(codeOf(data.destination), 3);
    message += flightFields(data.flightCode);
    message += dayOfYear(data.departureLocal);
    message += "Y";
    message += data.checkedIn ? seatField(data.seatNumber) : "    ";
    message += data.checkedIn ? sequenceField(data.sequenceNumber) : "     ";
    message += data.checkedIn ? "1" : "0";
    message += "00";
    return message;
}
