/*
 * Builds description texts for exceptions, by way of ATKExceptionParser, and for errors.
 */
#include "AnalyticsKit/ATKUtil.h"

#include "AnalyticsKit/ATKExceptionParser.h"

std::shared_ptr<NSString> ATKUtil::descriptionFromException(const std::shared_ptr<NSException>& exception) {
    return ATKExceptionParser::exceptionDescription(exception, 150);
}

std::shared_ptr<NSString> ATKUtil::descriptionFromError(const std::shared_ptr<NSError>& error) {
    if (!error) {
        return nullptr;
    }
    // Gives domain, code and message, as in "NSURLErrorDomain -1001: The request timed out."
    return NSString::stringWithFormat("%@ %ld: %@", error->domain(), error->code(), error->localizedDescription());
}
