#include "NKNetworking/NKQueryStringPair.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"

namespace {

// Brackets, "%" and "#" are escaped too, though URL escaping leaves them: left
// bare, brackets ("list[]") and a "%" without two hex digits after it ("100%")
// make a query that URL parsing refuses, so that the request would have no
// URL; a "%" with them would arrive as another character, and a "#" would end
// the query there.
std::string escaped(const id& object, NSStringEncoding encoding) {
    auto text = object ? object->description() : NSStr("(null)");
    auto escapedText = text->stringByAddingPercentEscapes("", ":/.?&=;+!@$()~[]%#", encoding);
    return escapedText ? escapedText->text() : std::string();
}

}  // namespace

std::shared_ptr<NSString> NKQueryStringPair::URLEncodedStringValueWithEncoding(NSStringEncoding encoding) const {
    return NSStr(escaped(field_, encoding) + "=" + escaped(value_, encoding));
}

std::vector<std::shared_ptr<NKQueryStringPair>> NKQueryStringPairsFromKeyAndValue(const id& key, const id& value) {
    std::vector<std::shared_ptr<NKQueryStringPair>> pairs;
    auto append = [&pairs](std::vector<std::shared_ptr<NKQueryStringPair>> more) {
        pairs.insert(pairs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    if (auto dictionary = as<NSDictionary>(value)) {
        dictionary->enumerateKeysAndObjects([&](const id& entryKey, const id& entryValue, bool&) {
            id nestedKey = key ? id(NSString::stringWithFormat("%@[%@]", key, entryKey)) : entryKey;
            append(NKQueryStringPairsFromKeyAndValue(nestedKey, entryValue));
        });
    } else if (auto array = as<NSArray>(value)) {
        id nestedKey = NSString::stringWithFormat("%@[]", key);
        for (std::size_t i = 0; i < array->count(); ++i)
            append(NKQueryStringPairsFromKeyAndValue(nestedKey, array->objectAtIndex(i)));
    } else {
        pairs.push_back(std::make_shared<NKQueryStringPair>(key, value));
    }
    return pairs;
}

std::shared_ptr<NSString> NKQueryStringFromParametersWithEncoding(const std::shared_ptr<NSDictionary>& parameters,
                                                                  NSStringEncoding encoding) {
    std::string text;
    if (!parameters) return NSStr(text);
    for (const auto& pair : NKQueryStringPairsFromKeyAndValue(nullptr, parameters)) {
        if (!text.empty()) text += "&";
        text += pair->URLEncodedStringValueWithEncoding(encoding)->text();
    }
    return NSStr(text);
}
