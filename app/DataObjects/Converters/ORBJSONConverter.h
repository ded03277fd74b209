// A converter turns a JSON value into the value to store. An attribute of the
// object model names its converter class in its user info under "converter";
// the class is found here by that name.
#pragma once

#include <string>

#include "Foundation/NSObject.h"

// The class operation convertFromObject of a converter class.
using ORBJSONConverter = id (*)(const id& object);

// The converter class of that name, or null for a name no converter has:
// "ORBDateTimeConverter", "ORBDateCompactConverter", "ORBDateRFC822Converter",
// "ORBTimestampConverter".
ORBJSONConverter ORBJSONConverterNamed(const std::string& className);
