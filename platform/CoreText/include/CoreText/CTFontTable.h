// The fonts the app names, each mapped to the face that draws it. Every
// family is drawn with Nimbus Sans (metric-compatible with Helvetica), with
// DejaVu Sans for the characters it lacks; no other font file is used.
#pragma once

#include <string_view>

struct CTFontTableEntry {
    std::string_view name;  // as the app names it: PostScript or full name
    std::string_view postScriptName;
    std::string_view familyName;  // the family the name belongs to
    bool bold;
    bool italic;
};

// The entry of a font name (exact, case-sensitive); null for a name not in the table.
const CTFontTableEntry* CTFontTableEntryForName(std::string_view name);

// The names of the system font and the bold system font.
inline constexpr std::string_view kCTFontSystemFontName = ".HelveticaNeueInterface-M3";
inline constexpr std::string_view kCTFontBoldSystemFontName = ".HelveticaNeueInterface-MediumP4";
