// The attribute keys Core Text reads from an attributed string. Values: a
// CTFont; a CGColor; an NSNumber read as a boolean (the colour of text
// without a colour of its own comes from the context's fill colour); a
// CTParagraphStyle; an NSNumber of CTUnderlineStyle; an NSNumber (1 raised
// and shrunk, -1 lowered and shrunk, 0 on the baseline); an NSNumber of
// points added after each character. Any other key is carried to the glyph
// runs untouched.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::string_view kCTFontAttributeName = "NSFont";
inline constexpr std::string_view kCTForegroundColorAttributeName = "CTForegroundColor";
inline constexpr std::string_view kCTForegroundColorFromContextAttributeName = "CTForegroundColorFromContext";
inline constexpr std::string_view kCTParagraphStyleAttributeName = "NSParagraphStyle";
inline constexpr std::string_view kCTUnderlineStyleAttributeName = "NSUnderline";
inline constexpr std::string_view kCTSuperscriptAttributeName = "NSSuperScript";
inline constexpr std::string_view kCTKernAttributeName = "NSKern";

enum CTUnderlineStyle : int32_t {
    kCTUnderlineStyleNone = 0x00,
    kCTUnderlineStyleSingle = 0x01,
    kCTUnderlineStyleThick = 0x02,
    kCTUnderlineStyleDouble = 0x09,
};
