/*
 * Answers macros from their parameters, the device, the app bundle, the data layer or the current
 * event. Each class hands its base a function id and the parameter names it relies on; evaluate
 * then looks values up by key, where null means absent, converts them through TKTypes and wraps
 * the answer as a value. Input that cannot be used gives TKTypes::defaultValue(), a shared object
 * that the code recognises by comparing pointers. The advertiser macros read a slot that
 * TKAdIdAccess::load fills, so load has to run before they can find an id.
 */
#include "TagKit/TKMacros.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <vector>

#include "CommonCrypto/CommonDigest.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSTextCheckingResult.h"
#include "TKRuleParameters.h"
#include "TagKit/TKClickReferrer.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKPredicates.h"
#include "TagKit/TKTypes.h"
#include "TagKit/TKUtil.h"
#include "TagKit/TKValueEscapeUtil.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

const char* const kTKManagerVersion = "3.07";

using tk_rules::parameter;
using tk_rules::text;

namespace {

// The string form of a present parameter, or the fallback.
std::shared_ptr<NSString> stringParameter(const TKParameters& parameters, const std::string& key,
                                          const char* fallback) {
    const auto value = parameter(parameters, key);
    // The fallback stands in only for an absent key. A parameter that is present but holds the
    // default value goes through valueToString like any other.
    return value ? TKTypes::valueToString(value) : NSString::stringWithText(fallback);
}

// The text cut into its characters (UTF-8 sequences).
std::vector<std::string> utf8Characters(const std::string& text) {
    std::vector<std::string> characters;
    // Each piece takes its first byte unseen, then the following bytes of the form 10xxxxxx. The
    // bytes 61 C3 A9 give two pieces, 61 and C3 A9. Starting the length at 1 keeps the loop moving
    // even on a stray continuation byte, and the pieces joined again are the input unchanged.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

TKPValueRef objectValue(const id& object) { return TKTypes::objectToValue(object); }

// Shared by the three advertiser-id macros below. An empty id counts as no id, which is also how a
// missing access class shows up here, since retrieveId then returns an empty string.
TKPValueRef advertiserId() {
    const auto identifier = TKAdIdAccess::retrieveId();
    return identifier && identifier->length() > 0 ? objectValue(identifier) : TKTypes::defaultValue();
}

}  // namespace

namespace {

// The slot of the advertiser-id class, filled once by the load-time hook
// (before main, before any thread) and never changed.
struct AdIdAccessSlot {
    // The pointer is written only inside the call_once on this flag. Readers take neither the flag
    // nor a lock, so the write has to be over before a second thread reads.
    std::once_flag loaded;
    std::shared_ptr<const TKAdIdAccessProtocol> access;
};
AdIdAccessSlot& adIdAccessSlot() {
    // Built on first use, so it works whichever static initialiser comes first, and never deleted,
    // so it stays valid while the process exits.
    static AdIdAccessSlot* const slot = new AdIdAccessSlot();
    return *slot;
}

// Before the hook has run (a caller in another static initialiser), the slot is empty.
std::shared_ptr<const TKAdIdAccessProtocol> adIdAccess() { return adIdAccessSlot().access; }

}  // namespace

// Finds the implementation by its class name at run time, so this code needs no link to it. A
// class that is absent, or whose class object fails the cast, leaves the pointer null. That
// outcome is final: call_once has completed, and a later load does not look again.
void TKAdIdAccess::load() {
    auto& slot = adIdAccessSlot();
    std::call_once(slot.loaded, [&slot] {
        const NSClass* found = NSClassFromString("TKActualAdIdAccess");
        // The C++ type test stands for the protocol test.
        if (found) slot.access = std::dynamic_pointer_cast<const TKAdIdAccessProtocol>(found->classObject());
    });
}

std::shared_ptr<NSString> TKAdIdAccess::retrieveId() {
    const auto access = adIdAccess();
    return access ? access->retrieveId() : NSString::string();
}

bool TKAdIdAccess::retrieveTrackingFlag() {
    const auto access = adIdAccess();
    // Without an access class the answer is false, the same as for tracking switched off.
    return access && access->retrieveTrackingFlag();
}

// Defines the static functionId of one macro class. The string is a local static, so a constructor
// can pass it to its base even when the macro is built during another file's static
// initialisation.
#define TK_MACRO_ID(Name, id)                     \
    const std::string& Name::functionId() {       \
        static const std::string functionId = id; \
        return functionId;                        \
    }

TK_MACRO_ID(TKAdvertiserId, "_adi")
TKAdvertiserId::TKAdvertiserId() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKAdvertiserId::evaluate(const TKParameters&) { return advertiserId(); }

TK_MACRO_ID(TKAdvertiserIdFixed, "_aid")
TKAdvertiserIdFixed::TKAdvertiserIdFixed() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKAdvertiserIdFixed::evaluate(const TKParameters&) { return advertiserId(); }

TK_MACRO_ID(TKMobileAdUniqueIdMacro, "_awid")
TKMobileAdUniqueIdMacro::TKMobileAdUniqueIdMacro() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKMobileAdUniqueIdMacro::evaluate(const TKParameters&) { return advertiserId(); }

TK_MACRO_ID(TKAdvertisingTrackingEnabledMacro, "_ate")
TKAdvertisingTrackingEnabledMacro::TKAdvertisingTrackingEnabledMacro() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKAdvertisingTrackingEnabledMacro::evaluate(const TKParameters&) {
    // Gives a boolean in either case, so a missing access class reads as false here and not as the
    // default value.
    return objectValue(TKBoolean::booleanWithBool(TKAdIdAccess::retrieveTrackingFlag()));
}

TK_MACRO_ID(TKAdClickReferrer, "_awcr")
TKAdClickReferrer::TKAdClickReferrer() : TKSimpleMacro(functionId(), {"conversion_id"}, true) {}
TKPValueRef TKAdClickReferrer::evaluate(const TKParameters& parameters) {
    // The constructor lists conversion_id, so it is converted without a test for absence. The
    // component is optional, and its absence is passed on as null, which keeps it distinct from an
    // empty component.
    const auto conversionId = TKTypes::valueToString(parameter(parameters, "conversion_id"));
    const auto componentValue = parameter(parameters, "component");
    const auto component = componentValue ? TKTypes::valueToString(componentValue) : nullptr;
    const auto referrer = TKClickReferrerUtil::clickReferrerForConversionId(conversionId, component);
    return referrer ? objectValue(referrer) : TKTypes::defaultValue();
}

TK_MACRO_ID(TKAppId, "_ai")
TKAppId::TKAppId() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKAppId::evaluate(const TKParameters&) { return objectValue(NSBundle::mainBundle()->bundleIdentifier()); }

TK_MACRO_ID(TKAppName, "_an")
TKAppName::TKAppName() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKAppName::evaluate(const TKParameters&) {
    // The bundle name is preferred and the identifier is the substitute. A value that is not a
    // string, or is empty, counts as missing, so the error is logged only after both keys have
    // failed.
    for (const char* key : {"CFBundleName", "CFBundleIdentifier"}) {
        const auto name = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(key));
        if (name && name->length() > 0) return objectValue(name);
    }
    TKLog::error(text("Application name cannot be retrieved."));
    return TKTypes::defaultValue();
}

TK_MACRO_ID(TKAppVersion, "_av")
TKAppVersion::TKAppVersion() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKAppVersion::evaluate(const TKParameters&) {
    return objectValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
}

TK_MACRO_ID(TKConstantMacro, "_c")
TKConstantMacro::TKConstantMacro() : TKSimpleMacro(functionId(), {"value"}, true) {}
TKPValueRef TKConstantMacro::evaluate(const TKParameters& parameters) {
    const auto value = parameter(parameters, "value");
    // The value is handed back as it is, without conversion, so a list or map stays a list or map.
    return value ? value : TKTypes::defaultValue();
}

TK_MACRO_ID(TKContainerVersionMacro, "_ctv")
TKContainerVersionMacro::TKContainerVersionMacro(std::shared_ptr<NSString> version)
    : TKSimpleMacro(functionId(), {}, true), version_(std::move(version)) {}
TKPValueRef TKContainerVersionMacro::evaluate(const TKParameters&) { return objectValue(version_); }

TK_MACRO_ID(TKDataLayerMacro, "_v")
TKDataLayerMacro::TKDataLayerMacro(std::shared_ptr<TKDataLayer> dataLayer)
    : TKSimpleMacro(functionId(), {"name"}, false), dataLayer_(std::move(dataLayer)) {}
TKPValueRef TKDataLayerMacro::evaluate(const TKParameters& parameters) {
    const id stored = dataLayer_->get(TKTypes::valueToString(parameter(parameters, "name")));
    // A stored NSNull means the key was set to nothing on purpose of the data, so it gives the
    // default value and default_value is not consulted. That parameter serves only when the data
    // layer returns nothing for the name.
    if (as<NSNull>(stored)) return TKTypes::defaultValue();
    if (stored) return objectValue(stored);
    const auto fallback = parameter(parameters, "default_value");
    return fallback ? fallback : TKTypes::defaultValue();
}

TK_MACRO_ID(TKDeviceName, "_dn")
TKDeviceName::TKDeviceName() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKDeviceName::evaluate(const TKParameters&) { return objectValue(UIDevice::currentDevice()->model()); }

TK_MACRO_ID(TKEncode, "_enc")
TKEncode::TKEncode() : TKSimpleMacro(functionId(), {"arg0"}, true) {}
TKPValueRef TKEncode::evaluate(const TKParameters& parameters) {
    const auto argument = parameter(parameters, "arg0");
    const auto input = argument ? TKTypes::valueToString(argument) : nullptr;
    // Checked before the two formats, so empty input gives the default value without an error even
    // when a format name is unknown.
    if (!input || input->length() == 0) return TKTypes::defaultValue();
    const auto inputFormat = stringParameter(parameters, "input_format", "text")->text();
    const auto outputFormat = stringParameter(parameters, "output_format", "base16")->text();
    const auto noPaddingValue = parameter(parameters, "no_padding");
    // The one flag governs both directions: it is passed to the base-64 decoders for the input and
    // to the encoders for the output.
    const bool noPadding = noPaddingValue && TKTypes::valueToBoolean(noPaddingValue)->boolValue();
    std::shared_ptr<NSData> bytes;
    // Decoding may raise on malformed input, and the handler turns that into a logged error and
    // the default value. Input "Hi" with the default formats becomes the bytes 48 69 and then the
    // text 4869; with base64 output it is SGk= and, with no_padding set, SGk.
    try {
        if (inputFormat == "text") {
            bytes = NSData::dataWithString(input->text());
        } else if (inputFormat == "base16") {
            bytes = TKBase16::decode(input);
        } else if (inputFormat == "base64") {
            bytes = TKBase64Encoder::decode(input, noPadding);
        } else if (inputFormat == "base64url") {
            bytes = TKBase64Encoder::decodeWebSafe(input, noPadding);
        } else {
            TKLog::error(NSString::stringWithFormat("Encode: unknown input format: %@", text(inputFormat)));
            return TKTypes::defaultValue();
        }
    } catch (const NSExceptionError&) {
        TKLog::error(NSString::stringWithFormat("Encode: invalid input: %@", input));
        return TKTypes::defaultValue();
    }
    // Text the base-64 codec rejects gives no bytes, which encode to empty text.
    if (!bytes) bytes = NSData::dataWithString("");
    if (outputFormat == "base16") return objectValue(TKBase16::encode(bytes));
    if (outputFormat == "base64") return objectValue(TKBase64Encoder::encode(bytes, noPadding));
    if (outputFormat == "base64url") return objectValue(TKBase64Encoder::encodeWebSafe(bytes, noPadding));
    // The output format is looked at last, so an unknown one is reported only when the input has
    // decoded.
    TKLog::error(NSString::stringWithFormat("Encode: unknown output format: %@", text(outputFormat)));
    return TKTypes::defaultValue();
}

TK_MACRO_ID(TKEventMacro, "_e")
TKEventMacro::TKEventMacro(const TKEventNameSource* runtime)
    : TKSimpleMacro(functionId(), {}, false), runtime_(runtime) {}
TKPValueRef TKEventMacro::evaluate(const TKParameters&) {
    // A missing event source and a source with no current event name end alike, in the default
    // value.
    const auto name = runtime_ ? runtime_->currentEventName() : nullptr;
    return name ? objectValue(name) : TKTypes::defaultValue();
}

TK_MACRO_ID(TKKitVersionMacro, "_tkv")
TKKitVersionMacro::TKKitVersionMacro() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKKitVersionMacro::evaluate(const TKParameters&) { return objectValue(text(kTKManagerVersion)); }

TK_MACRO_ID(TKHashMacro, "_hsh")
TKHashMacro::TKHashMacro() : TKSimpleMacro(functionId(), {"arg0"}, true) {}
TKPValueRef TKHashMacro::evaluate(const TKParameters& parameters) {
    using Digest = std::function<std::shared_ptr<NSData>(const NSData&)>;
    // Wraps a CommonCrypto one-shot function and its digest length as a single callable. Both are
    // captured by value, because the wrappers live on in the static table after this call. The
    // length must match the function, which writes that many bytes into the buffer.
    static const auto digest = [](auto function, std::size_t length) -> Digest {
        return [function, length](const NSData& data) {
            std::vector<unsigned char> out(length);
            function(data.bytes(), static_cast<CC_LONG>(data.length()), out.data());
            return NSData::dataWithBytes(out.data(), out.size());
        };
    };
    // Built once, on the first evaluation. Names must match exactly, case and hyphen included:
    // "SHA-256" is found, "sha-256" and "SHA256" are not.
    static const std::map<std::string, Digest> algorithms = {
        {"MD5", digest(CC_MD5, CC_MD5_DIGEST_LENGTH)},
        {"SHA-1", digest(CC_SHA1, CC_SHA1_DIGEST_LENGTH)},
        {"SHA-256", digest(CC_SHA256, CC_SHA256_DIGEST_LENGTH)},
        {"SHA-384", digest(CC_SHA384, CC_SHA384_DIGEST_LENGTH)},
        {"SHA-512", digest(CC_SHA512, CC_SHA512_DIGEST_LENGTH)},
    };
    const auto argument = parameter(parameters, "arg0");
    if (!argument || argument == TKTypes::defaultValue()) return TKTypes::defaultValue();
    const auto input = TKTypes::valueToString(argument);
    const auto algorithm = stringParameter(parameters, "algorithm", "MD5");
    const auto format = stringParameter(parameters, "input_format", "text")->text();
    try {
        std::shared_ptr<NSData> bytes;
        if (format == "text") {
            bytes = NSData::dataWithString(input->text());
        } else if (format == "base16") {
            // Odd or non-hexadecimal text raises here; it is caught below like
            // a digest failure, since macros never raise to the runtime.
            bytes = TKBase16::decode(input);
        } else {
            TKLog::error(NSString::stringWithFormat("Hash: unknown input format: %@", text(format)));
            return TKTypes::defaultValue();
        }
        const auto found = algorithms.find(algorithm->text());
        // Raised inside the try on purpose of control flow: the handler below logs the algorithm
        // and returns the default value, just as for bad base16 input.
        if (found == algorithms.end()) {
            NSException::raise("NoSuchAlgorithmException", "Unknown algorithm" + algorithm->text());
        }
        // The result is the digest in base16, two digits a byte, so MD5 gives 32 digits and
        // SHA-256 gives 64.
        return objectValue(TKBase16::encode(found->second(*bytes)));
    } catch (const NSExceptionError&) {
        TKLog::error(NSString::stringWithFormat("Hash error. Algorithm: %@", algorithm));
        return TKTypes::defaultValue();
    }
}

TK_MACRO_ID(TKJoinerMacro, "_jn")
TKJoinerMacro::TKJoinerMacro() : TKSimpleMacro(functionId(), {"arg0"}, true) {}
// Flattens arg0 into one string. With item_separator "&" and the default "=", a map of a to 1 and
// b to 2 gives a=1&b=2. Separators between items are written raw; only keys, values and list items
// pass through the escape.
TKPValueRef TKJoinerMacro::evaluate(const TKParameters& parameters) {
    const auto itemSeparator = stringParameter(parameters, "item_separator", "")->text();
    const auto keyValueSeparator = stringParameter(parameters, "key_value_separator", "=")->text();
    enum class Escape { None, Url, Backslash } escape = Escape::None;
    if (const auto escapeValue = parameter(parameters, "escape")) {
        const auto type = TKTypes::valueToString(escapeValue)->text();
        if (type == "url") {
            escape = Escape::Url;
        } else if (type == "backslash") {
            escape = Escape::Backslash;
        } else {
            // An unknown escape type ends the evaluation before arg0 is read, so no text goes out
            // unescaped by mistake of the type.
            TKLog::error(text("Joiner: unsupported escape type"));
            return TKTypes::defaultValue();
        }
    }
    // Whole characters (UTF-8 sequences) of the two separators, the backslash excepted.
    std::set<std::string> toBackslash;
    for (const auto& character : utf8Characters(itemSeparator + keyValueSeparator)) {
        // The backslash is left out because the loop below already doubles it. In the set as well,
        // a single backslash would come out as three.
        if (character != "\\") toBackslash.insert(character);
    }
    const auto escaped = [&](const TKPValueRef& value) -> std::string {
        const auto form = TKTypes::valueToString(value);
        switch (escape) {
            case Escape::None:
                return form->text();
            case Escape::Url: {
                const auto encoded = TKValueEscapeUtil::urlEncode(form);
                // Text that cannot be encoded adds an empty string, while its separators are still
                // written.
                return encoded ? encoded->text() : std::string();
            }
            case Escape::Backslash: {
                std::string out;
                // Works on whole characters so that a separator outside ASCII is matched and
                // escaped as a unit. With separators "," and "=", the text a=b\c becomes a\=b\\c.
                for (const auto& character : utf8Characters(form->text())) {
                    if (character == "\\") out += '\\';
                    if (toBackslash.count(character)) out += '\\';
                    out += character;
                }
                return out;
            }
        }
        return form->text();
    };
    const auto argument = parameter(parameters, "arg0");
    if (!argument) return TKTypes::defaultValue();
    std::string joined;
    if (argument->type() == tkp::TKPValue::List) {
        const auto& items = argument->listItems();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) joined += itemSeparator;
            joined += escaped(items[i]);
        }
    } else if (argument->type() == tkp::TKPValue::Map) {
        // Pairs up to the shorter of the two lists: a longer key list is
        // malformed and is not read past the values.
        const auto& keys = argument->mapKeys();
        const auto& values = argument->mapValues();
        // Three keys with two values give two pairs, and the third key is dropped.
        for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
            if (i) joined += itemSeparator;
            joined += escaped(keys[i]) + keyValueSeparator + escaped(values[i]);
        }
    } else {
        // A value that is neither a list nor a map is still escaped, though no separator is
        // written.
        joined = escaped(argument);
    }
    return objectValue(text(joined));
}

TK_MACRO_ID(TKLanguage, "_l")
TKLanguage::TKLanguage() : TKSimpleMacro(functionId(), {}, false) {}
TKPValueRef TKLanguage::evaluate(const TKParameters&) {
    const auto languages = NSLocale::preferredLanguages();
    // An empty list or a first entry that is not a string gives the default value; later entries
    // are not tried. The whole tag is lowercased, so en-US becomes en-us.
    const auto first = languages && languages->count() ? as<NSString>(languages->objectAtIndex(0)) : nullptr;
    return first ? objectValue(first->lowercaseString()) : TKTypes::defaultValue();
}

TK_MACRO_ID(TKOsVersion, "_ov")
TKOsVersion::TKOsVersion() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKOsVersion::evaluate(const TKParameters&) {
    return objectValue(UIDevice::currentDevice()->systemVersion());
}

TK_MACRO_ID(TKSdkVersion, "_sv")
TKSdkVersion::TKSdkVersion() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKSdkVersion::evaluate(const TKParameters&) {
    // The same string that TKOsVersion gives, under a different function id.
    return objectValue(UIDevice::currentDevice()->systemVersion());
}

TK_MACRO_ID(TKPlatform, "_p")
TKPlatform::TKPlatform() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKPlatform::evaluate(const TKParameters&) { return objectValue(text("iOS")); }

TK_MACRO_ID(TKRandom, "_r")
TKRandom::TKRandom() : TKSimpleMacro(functionId(), {}, false) {}
TKPValueRef TKRandom::evaluate(const TKParameters& parameters) {
    double min = 0;
    double max = 2147483647;
    const auto minValue = parameter(parameters, "min");
    const auto maxValue = parameter(parameters, "max");
    // The limits are taken as a pair: one alone is ignored. Limits that are not numbers, or a min
    // above max, also leave the range at 0 to 2147483647, without an error.
    if (minValue && maxValue && minValue != TKTypes::defaultValue() && maxValue != TKTypes::defaultValue()) {
        const auto minNumber = TKTypes::valueToNumber(minValue);
        const auto maxNumber = TKTypes::valueToNumber(maxValue);
        if (minNumber != TKTypes::defaultNumber() && maxNumber != TKTypes::defaultNumber() &&
            minNumber->doubleValue() <= maxNumber->doubleValue()) {
            min = minNumber->doubleValue();
            max = maxNumber->doubleValue();
        }
    }
    const double span = max - min;
    const double n = std::round(span);
    double result;
    // The test keeps the conversion to uint32_t in range. arc4random_uniform excludes its bound,
    // so 10 and 20 draw 0 to 9 and give 10 to 19. Equal limits give a bound of 0, and the result
    // is min itself.
    if (n <= 4294967295.0) {
        const auto bound = static_cast<uint32_t>(n);
        result = min + (bound == 0 ? 0 : arc4random_uniform(bound));
    } else {
        // One 32-bit draw cannot cover a wider span, so two are joined as the high and low halves
        // of a 64-bit number. Dividing by 2 to the 64th gives a fraction from 0 to just under 1,
        // which is scaled to the span and rounded before min is added.
        const double r1 = arc4random_uniform(4294967295u);
        const double r2 = arc4random_uniform(4294967295u);
        result = std::round((r1 * 4294967296.0 + r2) * std::ldexp(1.0, -64) * span) + min;
    }
    // Clamped before the conversion, which is undefined outside the range.
    constexpr double kLow = -9223372036854775808.0;
    // This is 2 to the 63rd, one more than the largest int64_t, which a double cannot hold
    // exactly. The upper test therefore includes equality, while the lower limit is exact and
    // still converts.
    constexpr double kHigh = 9223372036854775808.0;
    int64_t integer;
    if (std::isnan(result)) {
        // Infinite limits can lead here, since infinity minus infinity is not a number, and NaN
        // would slip through both range tests below.
        integer = 0;
    } else if (result >= kHigh) {
        integer = std::numeric_limits<int64_t>::max();
    } else if (result < kLow) {
        integer = std::numeric_limits<int64_t>::min();
    } else {
        // The conversion drops any fraction, so a result of 1.7 becomes 1 and -1.7 becomes -1.
        integer = static_cast<int64_t>(result);
    }
    return objectValue(NSNumber::numberWithLongLong(integer));
}

TK_MACRO_ID(TKRegexGroup, "_reg")
TKRegexGroup::TKRegexGroup() : TKSimpleMacro(functionId(), {"arg0", "arg1"}, true) {}
// Searches arg0 with the pattern in arg1 and returns the text of one group. Subject v12-b7 with
// pattern v(\d+)-b(\d+) gives 12 by default, 7 for group 2 and the whole match for group 0.
TKPValueRef TKRegexGroup::evaluate(const TKParameters& parameters) {
    const auto subjectValue = parameter(parameters, "arg0");
    const auto patternValue = parameter(parameters, "arg1");
    if (!subjectValue || !patternValue || subjectValue == TKTypes::defaultValue() ||
        patternValue == TKTypes::defaultValue()) {
        return TKTypes::defaultValue();
    }
    const auto ignoreCaseValue = parameter(parameters, "ignore_case");
    const bool ignoreCase = ignoreCaseValue && TKTypes::valueToBoolean(ignoreCaseValue)->boolValue();
    int64_t group = 1;
    if (const auto groupValue = parameter(parameters, "group")) {
        const auto number = TKTypes::valueToNumber(groupValue);
        // A group that is not a number is logged as an error, whereas a negative or too large one
        // quietly gives the default value.
        if (number == TKTypes::defaultNumber()) {
            TKLog::error(NSString::stringWithFormat("Invalid group number: %@", TKTypes::valueToString(groupValue)));
            return TKTypes::defaultValue();
        }
        group = TKTypes::getInt64(number);
    }
    if (group < 0) return TKTypes::defaultValue();
    const auto subject = TKTypes::valueToString(subjectValue);
    const auto pattern = TKTypes::valueToString(patternValue);
    const auto expression = TKContainerPattern::compile(pattern->text(), ignoreCase);
    if (!expression) {
        TKLog::error(NSString::stringWithFormat("Invalid regex pattern: %@", pattern));
        return TKTypes::defaultValue();
    }
    // No match (a search that runs out of work included) is the default value.
    const auto match = expression->firstMatchInString(*subject);
    // Range 0 is the whole match, so a pattern with two groups has three ranges: group 2 passes
    // and group 3 is refused. Negative groups are gone by now, so the cast keeps the number as it
    // was.
    if (!match || match->numberOfRanges() <= static_cast<uint64_t>(group)) return TKTypes::defaultValue();
    const NSRange range = match->rangeAtIndex(static_cast<std::size_t>(group));
    // A group that took no part in the match has no text.
    if (range.location == NSNotFound) return TKTypes::defaultValue();
    return objectValue(subject->substringWithRange(range));
}

TK_MACRO_ID(TKResolution, "_rs")
TKResolution::TKResolution() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKResolution::evaluate(const TKParameters&) {
    const auto screen = UIScreen::mainScreen();
    const CGRect bounds = screen->bounds();
    const double scale = screen->scale();
    // Bounds are in points and the scale turns them into pixels: 390 by 844 at scale 3 gives
    // 1170x2532. Narrowing to float first drops tiny errors of the double product, which ceil
    // would otherwise raise to a whole extra pixel.
    const auto width = static_cast<int>(std::ceil(static_cast<float>(bounds.size.width * scale)));
    const auto height = static_cast<int>(std::ceil(static_cast<float>(bounds.size.height * scale)));
    return objectValue(text(std::to_string(width) + "x" + std::to_string(height)));
}

TK_MACRO_ID(TKRuntimeVersion, "_rv")
TKRuntimeVersion::TKRuntimeVersion() : TKSimpleMacro(functionId(), {}, true) {}
TKPValueRef TKRuntimeVersion::evaluate(const TKParameters&) {
    // Answered as a number, where TKKitVersionMacro answers with text.
    return objectValue(NSNumber::numberWithUnsignedInt(65606237u));
}

TK_MACRO_ID(TKTime, "_t")
TKTime::TKTime() : TKSimpleMacro(functionId(), {}, false) {}
TKPValueRef TKTime::evaluate(const TKParameters&) {
    const double millis = NSDate::date()->timeIntervalSince1970() * 1000.0;
    // Whole milliseconds since 1970; the fraction is cut off, so 1234.5 becomes 1234.
    return objectValue(NSNumber::numberWithLongLong(static_cast<long long>(millis)));
}
#undef TK_MACRO_ID
