// What the dialog tests share: the driver, and closing every box a test left
// open so that none outlives its test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Foundation/NSArray.h"
#include "Modals/ORBModalController.h"
#include "app/Misc/KitViewTestApp.h"

namespace modal_test_support {

class ModalTest : public ::testing::Test {
protected:
    void TearDown() override { closeAll(); }
    void closeAll() {
        auto open = NSArray::arrayWithArray(*ORBModalController::references());
        for (std::size_t i = 0; i < open->count(); ++i) as<ORBModalController>(open->objectAtIndex(i))->remove();
        app.advance(0.6);
    }
    std::size_t openBoxes() const { return ORBModalController::references()->count(); }
    // The topmost open box of the class, nil when none.
    template <class T>
    std::shared_ptr<T> topmost() const {
        auto open = ORBModalController::references();
        for (std::size_t i = open->count(); i-- > 0;)
            if (auto box = as<T>(open->objectAtIndex(i))) return box;
        return nullptr;
    }
    void tapAndWait(const std::shared_ptr<UIView>& view) {
        app.tap(view);
        app.advance(0.6);
    }

    kit_view_tests::KitViewTestApp app;
};

}  // namespace modal_test_support
