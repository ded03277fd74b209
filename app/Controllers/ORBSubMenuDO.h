// One entry of the side menu: its texts, icon, row shape, what choosing it
// does and whether it reacts.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

// Row shapes: a single row, or the top, a middle or the bottom row of a group.
enum : int {
    ORBSubMenuRowSingle = 1,
    ORBSubMenuRowTop = 2,
    ORBSubMenuRowMiddle = 3,
    ORBSubMenuRowBottom = 4,
};

class ORBSubMenuDO : public NSObject {
public:
    // initWithMainText:subText:image:type:selectAction:enabled:
    static std::shared_ptr<ORBSubMenuDO> make(const std::shared_ptr<NSString>& mainText,
                                              const std::shared_ptr<NSString>& subText,
                                              const std::shared_ptr<NSString>& image, int type, int selectAction,
                                              bool enabled);

    std::string className() const override { return "ORBSubMenuDO"; }

    std::shared_ptr<NSString> mainText() const { return mainText_; }
    void setMainText(std::shared_ptr<NSString> text) { mainText_ = std::move(text); }
    std::shared_ptr<NSString> subText() const { return subText_; }
    void setSubText(std::shared_ptr<NSString> text) { subText_ = std::move(text); }
    std::shared_ptr<NSString> image() const { return image_; }
    void setImage(std::shared_ptr<NSString> image) { image_ = std::move(image); }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    int selectAction() const { return selectAction_; }
    void setSelectAction(int action) { selectAction_ = action; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

private:
    std::shared_ptr<NSString> mainText_, subText_, image_;
    int type_ = 0;
    int selectAction_ = 0;
    bool enabled_ = false;
};
