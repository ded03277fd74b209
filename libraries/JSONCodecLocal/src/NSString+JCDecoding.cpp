/*
 * Decodes JSON text held in an NSString, in mutable or immutable form. All four public functions
 * meet in decode, which checks the string's bytes before passing them to jcDecodeDocument.
 */
#include "JSONCodecLocal/NSString+JCDecoding.h"

#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "JCDecoding.h"

namespace {
id decode(const NSString& string, JCParseOptionFlags parseOptions, bool mutableCollections,
          std::shared_ptr<NSError>* error) {
    // The size goes along with the pointer in both calls below, so a zero byte inside the text
    // does not shorten it.
    const std::string& text = string.text();
    // Bytes that are not valid UTF-8 end here with a null result and code -1 in JCErrorDomain,
    // before any parsing.
    if (!NSString::isValidUTF8(text.data(), text.size())) {
        NSSetError(error, NSError::errorWithDescription(
                              JCErrorDomain, -1, "An error occurred converting the contents of a NSString to UTF8."));
        return nullptr;
    }
    return jcDecodeDocument(text.data(), text.size(), parseOptions, mutableCollections, error);
}
}  // namespace

id objectFromJSONString(const NSString& string) { return decode(string, JCParseOptionStrict, false, nullptr); }

id objectFromJSONStringWithParseOptions(const NSString& string, JCParseOptionFlags parseOptions,
                                        std::shared_ptr<NSError>* error) {
    return decode(string, parseOptions, false, error);
}

id mutableObjectFromJSONString(const NSString& string) { return decode(string, JCParseOptionStrict, true, nullptr); }

id mutableObjectFromJSONStringWithParseOptions(const NSString& string, JCParseOptionFlags parseOptions,
                                               std::shared_ptr<NSError>* error) {
    return decode(string, parseOptions, true, error);
}
