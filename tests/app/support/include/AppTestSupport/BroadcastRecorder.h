// Records what is posted under a broadcast name while it lives: the object of
// every post, in order, and optionally a look at the app's state at the
// moment of each post.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"

class BroadcastRecorder {
public:
    explicit BroadcastRecorder(const std::string& name, std::function<void(const id& object)> onPost = nullptr) {
        token_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, nullptr,
            [objects = objects_, onPost = std::move(onPost)](const std::shared_ptr<NSNotification>& notice) {
                objects->push_back(notice->object());
                if (onPost) onPost(notice->object());
            });
    }
    ~BroadcastRecorder() { NSNotificationCenter::defaultCenter()->removeObserver(token_.get()); }
    BroadcastRecorder(const BroadcastRecorder&) = delete;
    BroadcastRecorder& operator=(const BroadcastRecorder&) = delete;

    const std::vector<id>& objects() const { return *objects_; }

private:
    std::shared_ptr<std::vector<id>> objects_ = std::make_shared<std::vector<id>>();
    id token_;
};
