// HTTP operation classes by name, for clients that pick the class of an
// operation from its request. A class is known once NKHTTPOperationClassOf<T>()
// has been called for it; the library's own four response types and the plain
// HTTP operation are known from the start.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "NKNetworking/NKHTTPRequestOperation.h"

struct NKHTTPOperationClass {
    std::string name;
    std::function<bool(const std::shared_ptr<NSURLRequest>& request)> canProcessRequest;
    std::function<std::shared_ptr<NKHTTPRequestOperation>(const std::shared_ptr<NSURLRequest>& request)>
        operationWithRequest;
};

// Makes the class known under its name and returns it.
void NKRegisterHTTPOperationClass(NKHTTPOperationClass operationClass);
// The known class of that name.
std::optional<NKHTTPOperationClass> NKHTTPOperationClassNamed(const std::string& name);

// The class of T, an NKHTTPRequestOperation subclass with the class operations
// kClassName and canProcessRequest; made known on the first call.
template <class T>
const NKHTTPOperationClass& NKHTTPOperationClassOf() {
    static_assert(std::is_base_of_v<NKHTTPRequestOperation, T>,
                  "an HTTP operation class derives from NKHTTPRequestOperation");
    static const NKHTTPOperationClass operationClass = [] {
        NKHTTPOperationClass made{
            T::kClassName, &T::canProcessRequest, [](const std::shared_ptr<NSURLRequest>& request) {
                return std::static_pointer_cast<NKHTTPRequestOperation>(std::make_shared<T>(request));
            }};
        NKRegisterHTTPOperationClass(made);
        return made;
    }();
    return operationClass;
}
