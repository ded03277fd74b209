// The blocks of the response types' factories: success (request, response,
// result) and failure (request, response, error, result) made into the
// operation's own success and failure blocks.
#pragma once

#include <memory>

#include "FoundationNetworking/NSURLResponse.h"
#include "NKNetworking/NKHTTPRequestOperation.h"

// Nil for a nil block; the result is handed over as an Object.
template <class Object, class RequestSuccess>
NKHTTPRequestOperation::Success NKAdaptRequestSuccess(RequestSuccess success) {
    if (!success) return nullptr;
    return [success](const std::shared_ptr<NKHTTPRequestOperation>& operation, const id& result) {
        success(operation->request(), operation->HTTPResponse(), std::static_pointer_cast<Object>(result));
    };
}

// Nil for a nil block; the result is what the operation's resultOf member gives.
template <class Operation, class RequestFailure, class Result>
NKHTTPRequestOperation::Failure NKAdaptRequestFailure(RequestFailure failure, Result (Operation::*resultOf)() const) {
    if (!failure) return nullptr;
    return [failure, resultOf](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                               const std::shared_ptr<NSError>& error) {
        auto typed = std::static_pointer_cast<Operation>(operation);
        failure(operation->request(), operation->HTTPResponse(), error, ((*typed).*resultOf)());
    };
}
