#include "UIKit/UIFont.h"

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "Foundation/NSString.h"

namespace {

// Fonts are immutable; a screen asks for the same few faces and sizes over
// and over, and making one loads the face's metrics, so they are kept.
std::shared_ptr<UIFont> sharedFont(const CTFontTableEntry* entry, CGFloat size) {
    if (!entry || !(size > 0) || !std::isfinite(size)) {
        return nullptr;
    }
    static std::mutex mutex;
    static std::map<std::pair<const CTFontTableEntry*, CGFloat>, std::shared_ptr<UIFont>> fonts;
    std::lock_guard lock(mutex);
    auto& font = fonts[{entry, size}];
    if (!font) {
        font = std::make_shared<UIFont>(*entry, size);
    }
    return font;
}

}  // namespace

std::shared_ptr<UIFont> UIFont::fontWithName(std::string_view name, CGFloat size) {
    return sharedFont(CTFontTableEntryForName(name), size);
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(CGFloat size) {
    return sharedFont(CTFontTableEntryForName(kCTFontSystemFontName), size);
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(CGFloat size) {
    return sharedFont(CTFontTableEntryForName(kCTFontBoldSystemFontName), size);
}

std::shared_ptr<UIFont> UIFont::fontWithSize(CGFloat size) const { return sharedFont(&entry(), size); }

std::shared_ptr<NSString> UIFont::description() const {
    return NSString::stringWithFormat("<UIFont> font-family: \"%s\"; font-size: %.2fpt", familyName().c_str(),
                                      pointSize());
}
