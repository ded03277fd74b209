// What a navigation bar asks the object that manages it. Held weakly.
#pragma once

class UINavigationBar;
class UINavigationItem;

class UINavigationBarDelegate {
public:
    virtual ~UINavigationBarDelegate() = default;
    // Asked when the user taps the back button: yes lets the bar pop its top
    // item. Yes unless overridden.
    virtual bool navigationBarShouldPopItem(UINavigationBar& bar, UINavigationItem& item);
};
