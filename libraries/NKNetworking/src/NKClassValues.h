// What the class operations of the HTTP operation classes share: the content
// types added to a class (by class name), the request test of canProcessRequest
// and the processing queues.
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>

#include "Foundation/Dispatch.h"

class NSSet;
class NSURLRequest;

// The class's acceptable content types: what was added to it, else its own defaults.
std::shared_ptr<NSSet> NKAcceptableContentTypesOfClass(std::string_view className,
                                                       const std::shared_ptr<NSSet>& defaults);
// Adds types to the class's answer (the union with its current answer).
void NKAddAcceptableContentTypesToClass(std::string_view className, const std::shared_ptr<NSSet>& defaults,
                                        const std::shared_ptr<NSSet>& added);
// A set of strings.
std::shared_ptr<NSSet> NKStringSet(std::initializer_list<const char*> strings);
// Whether a response-type class takes the request: its URL's path extension is
// one of the class's, else the request's Accept header names one of its types.
bool NKRequestMatchesClass(const std::shared_ptr<NSURLRequest>& request,
                           std::initializer_list<const char*> pathExtensions,
                           const std::shared_ptr<NSSet>& acceptableContentTypes);
// The serial processing queue labelled "<prefix>.<suffix>", made once per suffix.
dispatch_queue_t NKProcessingQueue(std::string_view suffix);
