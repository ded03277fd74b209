// The wallet's URLs: "wallet://pass/<type identifier>/<serial number>", each
// identifier percent-escaped outside the letters, digits and "-._~".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

class NSURL;

inline constexpr const char* kPKPassURLScheme = "wallet";

// The identifier escaped as in a pass URL.
std::string PKPassEscaped(const std::string& identifier);

// ASCII letters in lower case (schemes, hexadecimal digests).
std::string PKPassLowercased(std::string text);

std::shared_ptr<NSURL> PKPassURLFor(const std::string& passTypeIdentifier, const std::string& serialNumber);
// The type identifier and serial number a pass URL names; nullopt for any
// other URL (another scheme or host, not two parts, a bad escape, an empty part).
std::optional<std::pair<std::string, std::string>> PKPassURLParse(const NSURL& url);
