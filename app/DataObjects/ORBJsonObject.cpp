/*
 * Describes a JSON result without printing its contents.
 */
#include "DataObjects/ORBJsonObject.h"

#include "Foundation/NSError.h"
#include "Foundation/NSString.h"

std::shared_ptr<NSString> ORBJsonObject::description() const {
    // Returns plain C strings because the format below reads them with "%s", not "%@".
    auto presence = [](const id& value) { return value ? "<DATA_PRESENT>" : "<nil>"; };
    return NSString::stringWithFormat("\tstatusCode: %i\n\tdescription: %@\n\tresult: %s\n\tjson: %s\n\terror: %@\n",
                                      statusCode(), message(), presence(result_), presence(json_), error());
}
