#include "JSONCodecLocal/JCCodec.h"

#include "Foundation/NSException.h"

const std::string JCErrorDomain = "JCErrorDomain";
const std::string JCAtIndexKey = "JCAtIndexKey";
const std::string JCLineNumberKey = "JCLineNumberKey";

void JCRaiseDelegateDoesNotRespond() {
    NSException::raise(
        NSInvalidArgumentException,
        "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the selector argument.");
}
