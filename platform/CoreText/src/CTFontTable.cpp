/*
 * Resolves a requested font name to its row in a fixed table of faces, by exact match over a
 * compile-time array.
 */
#include "CoreText/CTFontTable.h"

#include <array>

namespace {

// Several names may lead to one face: "Helvetica Neue" and "HelveticaNeue" differ only in the
// first field, the one that is searched.
constexpr std::array kEntries = {
    CTFontTableEntry{"Helvetica", "Helvetica", "Helvetica", false, false},
    CTFontTableEntry{"Helvetica-Bold", "Helvetica-Bold", "Helvetica", true, false},
    CTFontTableEntry{"HelveticaNeue", "HelveticaNeue", "Helvetica Neue", false, false},
    CTFontTableEntry{"HelveticaNeue-Bold", "HelveticaNeue-Bold", "Helvetica Neue", true, false},
    CTFontTableEntry{"Helvetica Neue", "HelveticaNeue", "Helvetica Neue", false, false},
    CTFontTableEntry{"Helvetica Neue Bold", "HelveticaNeue-Bold", "Helvetica Neue", true, false},
    CTFontTableEntry{"HelveticaNeueLTStd-Roman", "HelveticaNeueLTStd-Roman", "Helvetica Neue LT Std", false, false},
    CTFontTableEntry{"HelveticaNeueLTStd-Bd", "HelveticaNeueLTStd-Bd", "Helvetica Neue LT Std", true, false},
    CTFontTableEntry{kCTFontSystemFontName, kCTFontSystemFontName, ".Helvetica Neue Interface", false, false},
    CTFontTableEntry{kCTFontBoldSystemFontName, kCTFontBoldSystemFontName, ".Helvetica Neue Interface", true, false},
};

}  // namespace

// The match is case-sensitive, and an unknown name gives null, not a substitute face. The result
// points into static storage, so callers must not free it.
const CTFontTableEntry* CTFontTableEntryForName(std::string_view name) {
    for (const auto& entry : kEntries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}
