// The texts the application delegate builds at launch and on push
// registration, kept apart from the delegate so that they can be checked
// without a display: the centred banner fields, the console banner and the
// cleaned push token.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSString.h"

// The text with (width - length) / 2 spaces in front, rounded down, and the
// rest behind (an odd leftover space goes behind). The length counts UTF-16
// units, as the banner's frame does. A text longer than width comes back as it
// is, without padding; nil counts as the empty text.
std::shared_ptr<NSString> createCenteredStringToWidth(const std::shared_ptr<NSString>& text, std::size_t width);

// The banner field width (the length of the frame's blank line).
inline constexpr std::size_t ORBLaunchBannerWidth = 46;

// The console banner: four line breaks, a frame indented by 24 spaces whose
// four middle lines carry the fields (each already centred to the banner
// width), the memory line, three line breaks.
std::shared_ptr<NSString> ORBLaunchBanner(const std::shared_ptr<NSString>& title,
                                          const std::shared_ptr<NSString>& buildKind,
                                          const std::shared_ptr<NSString>& shortVersion,
                                          const std::shared_ptr<NSString>& version,
                                          const std::shared_ptr<NSString>& memory);

// The push token as stored and sent: its description ("<0a1b2c3d 4e5f...>")
// with every "<", ">" and " " removed, the rest kept in order. nil gives the
// empty text.
std::shared_ptr<NSString> ORBCleanedDeviceToken(const std::shared_ptr<NSString>& description);
