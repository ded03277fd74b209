/*
 * Builds plain texts from their arguments alone, with no shared state. The caller centres each
 * banner field first and passes the results to the banner, which only frames them. A nil argument
 * counts as empty text throughout.
 */
#include "Helpers/ORBLaunchText.h"

std::shared_ptr<NSString> createCenteredStringToWidth(const std::shared_ptr<NSString>& text, std::size_t width) {
    const std::string body = text ? text->text() : std::string();
    const std::size_t length = text ? text->length() : 0;
    // The frame was drawn for texts that fit; a longer one is shown whole.
    if (length >= width) return NSStr(body);
    // Cannot wrap, since the return above leaves width greater than length. With width 46 and a
    // 5-unit text, leftover is 41: 20 spaces go in front and 21 behind.
    const std::size_t leftover = width - length;
    const std::size_t front = leftover / 2;
    return NSStr(std::string(front, ' ') + body + std::string(leftover - front, ' '));
}

std::shared_ptr<NSString> ORBLaunchBanner(const std::shared_ptr<NSString>& title,
                                          const std::shared_ptr<NSString>& buildKind,
                                          const std::shared_ptr<NSString>& shortVersion,
                                          const std::shared_ptr<NSString>& version,
                                          const std::shared_ptr<NSString>& memory) {
    const std::string indent(24, ' ');
    std::string diamonds;
    for (int i = 0; i < 32; ++i) diamonds += "<>";
    // 9 + 46 + 9 makes 64 characters, the same as the 32 two-character diamonds, so the right edge
    // lines up only when each field is 46 wide.
    const std::string blank = "~~~~~~~~~" + std::string(ORBLaunchBannerWidth, ' ') + "~~~~~~~~~";
    auto field = [](const std::shared_ptr<NSString>& text) {
        return "~~~~~~~~~" + (text ? text->text() : std::string()) + "~~~~~~~~~";
    };
    std::string banner = "\n\n\n\n";
    for (const std::string& line :
         {diamonds, blank, field(title), field(buildKind), field(shortVersion), field(version), blank, diamonds,
          "Memory " + (memory ? memory->text() : std::string())}) {
        banner += indent + line + "\n";
    }
    banner += "\n\n";
    return NSStr(banner);
}

std::shared_ptr<NSString> ORBCleanedDeviceToken(const std::shared_ptr<NSString>& description) {
    std::string cleaned;
    if (description) {
        for (const char c : description->text()) {
            if (c != '<' && c != '>' && c != ' ') cleaned += c;
        }
    }
    return NSStr(cleaned);
}
