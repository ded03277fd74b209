#include "ORBTitleViewGenerator.h"

#include <mutex>

std::shared_ptr<ORBTitleViewGenerator> ORBTitleViewGenerator::sharedORBTitleViewGenerator() {
    static std::once_flag once;
    static std::shared_ptr<ORBTitleViewGenerator> shared;
    std::call_once(once, [] { shared = std::make_shared<ORBTitleViewGenerator>(Private{}); });
    return shared;
}
