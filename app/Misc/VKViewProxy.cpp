/*
 * Makes proxies that hash and compare by the view they hold, so a new proxy matches a listed one
 * for the same view; the hash becomes 0 once the view has gone.
 */
#include "Misc/VKViewProxy.h"

#include "UIKit/UIView.h"

std::shared_ptr<VKViewProxy> VKViewProxy::initWithView(const std::shared_ptr<UIView>& view) {
    auto proxy = std::make_shared<VKViewProxy>();
    proxy->setView(view);
    return proxy;
}

std::size_t VKViewProxy::hash() const {
    auto held = view();
    return held ? held->hash() : 0;
}

bool VKViewProxy::equals(const NSObject& other) const {
    auto proxy = dynamic_cast<const VKViewProxy*>(&other);
    if (!proxy) return false;
    return isEqualObjects(view(), proxy->view());
}
