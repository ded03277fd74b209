// Types, option flags and error keys shared by the JSON decoder and encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Foundation/NSForward.h"
#include "Foundation/NSStringConstant.h"

// Parse options of the decoder. Any value of 16 or more is refused.
using JCParseOptionFlags = uint64_t;
constexpr JCParseOptionFlags JCParseOptionStrict = 0;                    // standard JSON only
constexpr JCParseOptionFlags JCParseOptionComments = 1;                  // /* ... */ and // ... are white space
constexpr JCParseOptionFlags JCParseOptionUnicodeNewlines = 2;           // U+2028, U+2029, U+0085 break lines
constexpr JCParseOptionFlags JCParseOptionLooseUnicode = 4;              // bad UTF-8 and bad \u escapes become U+FFFD
constexpr JCParseOptionFlags JCParseOptionPermitTextAfterValidJSON = 8;  // text after the top-level value is ignored
constexpr JCParseOptionFlags JCParseOptionValidFlags = 15;

// Serialize options of the encoder.
using JCSerializeOptionFlags = uint64_t;
constexpr JCSerializeOptionFlags JCSerializeOptionNone = 0;
constexpr JCSerializeOptionFlags JCSerializeOptionPretty = 1;                 // line breaks, indentation, sorted keys
constexpr JCSerializeOptionFlags JCSerializeOptionEscapeUnicode = 2;          // everything outside ASCII as \u escapes
constexpr JCSerializeOptionFlags JCSerializeOptionEscapeForwardSlashes = 16;  // "/" as "\/"

// What the encoder makes and accepts; set by the category operations.
using JCEncodeOptionType = uint64_t;
constexpr JCEncodeOptionType JCEncodeOptionAsData = 1;
constexpr JCEncodeOptionType JCEncodeOptionAsString = 2;
constexpr JCEncodeOptionType JCEncodeOptionAsTypeMask = 7;
constexpr JCEncodeOptionType JCEncodeOptionCollectionObj = 8;         // the top level must be an array or a dictionary
constexpr JCEncodeOptionType JCEncodeOptionStringObj = 16;            // the top level must be a string
constexpr JCEncodeOptionType JCEncodeOptionStringObjTrimQuotes = 32;  // a top-level string without its quotes

// Formatters for objects the encoder cannot write: they return a replacement
// object to encode instead, or nil.
using JCUnsupportedClassBlock = std::function<id(const id& object)>;
// The delegate form: the selector is performed on the delegate with the object.
using JCUnsupportedClassSelector = std::function<id(NSObject& delegate, const id& object)>;
// Raises NSInvalidArgumentException: a selector was performed on a delegate that lacks it.
[[noreturn]] void JCRaiseDelegateDoesNotRespond();

// Errors of both directions: domain "JCErrorDomain", code -1, the message under
// NSLocalizedDescriptionKey; decoding errors add the byte index and line number.
inline constexpr NSStringConstant JCErrorDomain{"JCErrorDomain"};
inline constexpr NSStringConstant JCAtIndexKey{"JCAtIndexKey"};
inline constexpr NSStringConstant JCLineNumberKey{"JCLineNumberKey"};

// Arrays and dictionaries nested deeper than this are refused by both directions,
// so that neither a hostile document nor a cycle can exhaust the stack.
constexpr std::size_t JCMaximumNestingDepth = 512;
