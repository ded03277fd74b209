/*
 * Builds errors in the app's domain from a result code, filling the user info only with the parts
 * that were given. One builder takes a list of messages and a cause, the other a single message
 * and a URL.
 */
#include "DataObjects/ORBErrorHelper.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

std::shared_ptr<NSError> ORBErrorHelper::errorWithDescriptionForErrorCode(int32_t code,
                                                                          const std::shared_ptr<NSArray>& messages,
                                                                          const std::shared_ptr<NSError>& cause) {
    auto userInfo = NSMutableDictionary::dictionary();
    if (cause) userInfo->setObjectForKey(cause, NSUnderlyingErrorKey);
    if (messages && messages->count() > 0) {
        userInfo->setObjectForKey(messages, ORBErrorDictionaryMessageKey);
        auto description = NSMutableString::string();
        // The messages "A" and "B" give the description "A\nB\n", so a single message ends in a
        // line break too.
        for (std::size_t i = 0; i < messages->count(); ++i)
            description->appendFormat("%@\n", messages->objectAtIndex(i));
        userInfo->setObjectForKey(description, NSLocalizedDescriptionKey);
    }
    return NSError::errorWithDomain(ORBErrorDomain, code, userInfo);
}

std::shared_ptr<NSError> ORBErrorHelper::ORBErrorWithCode(int32_t code, const std::shared_ptr<NSString>& message,
                                                          const std::shared_ptr<NSURL>& url) {
    auto userInfo = NSMutableDictionary::dictionary();
    if (message) userInfo->setObjectForKey(message, NSLocalizedDescriptionKey);
    // The URL is stored twice, as an object and as text, because the two failing-URL keys hold
    // different types; the text is left out when the URL has none.
    if (url) {
        userInfo->setObjectForKey(url, NSURLErrorFailingURLErrorKey);
        if (auto text = url->absoluteString()) userInfo->setObjectForKey(text, NSURLErrorFailingURLStringErrorKey);
    }
    return NSError::errorWithDomain(ORBErrorDomain, code, userInfo);
}
