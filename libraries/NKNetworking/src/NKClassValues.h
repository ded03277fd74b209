// What the class operations of the HTTP operation classes keep: the content
// types added to a class, by class name.
#pragma once

#include <memory>
#include <string_view>

class NSSet;

// The class's acceptable content types: what was added to it, else its own defaults.
std::shared_ptr<NSSet> NKAcceptableContentTypesOfClass(std::string_view className,
                                                       const std::shared_ptr<NSSet>& defaults);
// Adds types to the class's answer (the union with its current answer).
void NKAddAcceptableContentTypesToClass(std::string_view className, const std::shared_ptr<NSSet>& defaults,
                                        const std::shared_ptr<NSSet>& added);
