/*
 * Builds the multi-line text of a plain result; the JSON and binary results override it.
 */
#include "DataObjects/ORBBaseObject.h"

#include "Foundation/NSError.h"
#include "Foundation/NSString.h"

std::shared_ptr<NSString> ORBBaseObject::description() const {
    return NSString::stringWithFormat("\tstatusCode: %i\n\tdescription: %@\n\terror: %@\n", statusCode_, message_,
                                      error_);
}
