/*
 * Describes a download by the size of its body instead of its contents.
 */
#include "DataObjects/ORBBinaryObject.h"

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"

std::shared_ptr<NSString> ORBBinaryObject::description() const {
    // Narrowed to match "%u", which reads an unsigned int.
    unsigned length = data_ ? static_cast<unsigned>(data_->length()) : 0;
    return NSString::stringWithFormat("\tstatusCode: %i\n\tdescription: %@\n\tdata length: %u\n\terror: %@\n",
                                      statusCode(), message(), length, error());
}
