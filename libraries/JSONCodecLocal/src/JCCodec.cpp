/*
 * Raises NSInvalidArgumentException with one fixed message, for a delegate that lacks the chosen
 * selector.
 */
#include "JSONCodecLocal/JCCodec.h"

#include "Foundation/NSException.h"

void JCRaiseDelegateDoesNotRespond() {
    NSException::raise(
        NSInvalidArgumentException,
        "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the selector argument.");
}
