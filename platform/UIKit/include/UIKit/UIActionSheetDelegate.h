// What an action sheet tells the object that follows it.
#pragma once

class UIActionSheet;

// What an action sheet tells its delegate (held weakly); every method is empty here.
class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet& /*actionSheet*/, long /*buttonIndex*/) {}
    virtual void willPresentActionSheet(UIActionSheet& /*actionSheet*/) {}
    virtual void didPresentActionSheet(UIActionSheet& /*actionSheet*/) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet& /*actionSheet*/, long /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet& /*actionSheet*/, long /*buttonIndex*/) {}
};
