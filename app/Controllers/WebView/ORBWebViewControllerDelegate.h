// What the web view screen tells its delegate (held weakly): the close button.
#pragma once

class ORBWebViewScreen;

class ORBWebViewControllerDelegate {
public:
    virtual ~ORBWebViewControllerDelegate() = default;
    virtual void webViewControllerCloseTouched(ORBWebViewScreen& screen) = 0;
};
