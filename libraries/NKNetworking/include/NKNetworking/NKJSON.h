// The HTTP library's JSON encoding and decoding, used by the JSON operation and
// by the client's JSON parameter encoding. Both go to the JSON codec with its
// strict options (0).
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class NSData;
class NSError;

// The JSON text of an array or a dictionary, or nil with *error set when the
// codec refuses the tree. Any other object has no JSON encoder: raises
// NSInternalInconsistencyException "No JSON generation functionality available".
std::shared_ptr<NSData> NKJSONEncode(const id& object, std::shared_ptr<NSError>* error = nullptr);
// The object the bytes hold, or nil with *error set for text that is no JSON.
// Nil bytes give nil.
id NKJSONDecode(const std::shared_ptr<NSData>& data, std::shared_ptr<NSError>* error = nullptr);
