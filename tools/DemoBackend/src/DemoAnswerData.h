// What a scripted answer holds (DemoAnswer in DemoBackend/DemoBackend.h).
#pragma once

#include <cstddef>

#include "DemoBackend/DemoBackend.h"

struct DemoAnswer::Data {
    enum class Kind {
        Endpoint,    // the endpoint's own answer
        Fixed,       // `fixed`, sent as it is
        ResetAfter,  // the endpoint's own answer, the connection reset after `resetAfter` body bytes
    };
    Kind kind = Kind::Endpoint;
    TestAnswer fixed{};
    std::size_t resetAfter = 0;
    bool held = false;
};
