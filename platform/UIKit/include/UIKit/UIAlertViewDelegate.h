// What an alert view tells the object that follows it.
#pragma once

class UIAlertView;

// What an alert tells its delegate (held weakly); every method is empty here.
class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView& /*alertView*/, long /*buttonIndex*/) {}
    virtual void willPresentAlertView(UIAlertView& /*alertView*/) {}
    virtual void didPresentAlertView(UIAlertView& /*alertView*/) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView& /*alertView*/, long /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView& /*alertView*/, long /*buttonIndex*/) {}
};
