#include "UITextEditing.h"

#include <algorithm>

#include "Foundation/NSString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UITextInputTraits.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace {

bool gForcedResign = false;

}  // namespace

std::shared_ptr<UIView> UITextMakeCaret() {
    auto caret = UIView::make<UIView>(CGRectMake(0, 0, kUITextCaretWidth, 0));
    caret->setBackgroundColor(UIColor::colorWithRed(0.26, 0.42, 0.95, 1));
    caret->setUserInteractionEnabled(false);
    caret->setHidden(true);
    return caret;
}

std::shared_ptr<NSTimer> UITextStartCaret(const std::shared_ptr<UIView>& caret,
                                          const std::shared_ptr<NSTimer>& running) {
    if (running) running->invalidate();
    caret->setHidden(false);
    std::weak_ptr<UIView> weak = caret;
    return NSTimer::scheduledTimerWithTimeInterval(kUITextCaretBlinkInterval, true,
                                                   [weak](const std::shared_ptr<NSTimer>& timer) {
                                                       auto view = weak.lock();
                                                       if (!view) {
                                                           timer->invalidate();
                                                           return;
                                                       }
                                                       view->setHidden(!view->isHidden());
                                                   });
}

void UITextStopCaret(const std::shared_ptr<UIView>& caret, std::shared_ptr<NSTimer>& timer) {
    if (timer) timer->invalidate();
    timer = nullptr;
    if (caret) caret->setHidden(true);
}

NSRange UITextBackspaceRange(const NSString& text) {
    const auto length = text.length();
    if (length == 0) return NSMakeRange(0, 0);
    return text.rangeOfComposedCharacterSequenceAtIndex(length - 1);
}

NSRange UITextClampRange(NSRange range, std::size_t length) {
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    return range;
}

void UITextEndEditingLeavingWindow(UIView& view, const std::shared_ptr<UIWindow>& newWindow) {
    if (newWindow == view.window() || !view.isFirstResponder()) return;
    UITextForcedResign forced;
    view.resignFirstResponder();
}

bool UITextResignIsForced() { return gForcedResign; }

UITextForcedResign::UITextForcedResign() : previous_(gForcedResign) { gForcedResign = true; }

UITextForcedResign::~UITextForcedResign() { gForcedResign = previous_; }

void UITextDecodeTraits(NSCoder& coder, UITextInputTraits& traits) {
    if (auto type = UINibDecodeIntegerInRange(coder, "keyboardType", 0, static_cast<long>(UIKeyboardType::WebSearch))) {
        traits.setKeyboardType(static_cast<UIKeyboardType>(*type));
    }
    if (auto type =
            UINibDecodeIntegerInRange(coder, "returnKeyType", 0, static_cast<long>(UIReturnKeyType::EmergencyCall))) {
        traits.setReturnKeyType(static_cast<UIReturnKeyType>(*type));
    }
    if (auto type = UINibDecodeIntegerInRange(coder, "autocapitalizationType", 0,
                                              static_cast<long>(UITextAutocapitalizationType::AllCharacters))) {
        traits.setAutocapitalizationType(static_cast<UITextAutocapitalizationType>(*type));
    }
    if (auto type = UINibDecodeIntegerInRange(coder, "autocorrectionType", 0,
                                              static_cast<long>(UITextAutocorrectionType::Yes))) {
        traits.setAutocorrectionType(static_cast<UITextAutocorrectionType>(*type));
    }
    if (auto secure = UINibDecodeBool(coder, "secureTextEntry")) traits.setSecureTextEntry(*secure);
}
