// A self-help row of the contact screen: a title and the page it opens (nil
// when the configuration gave no valid address).
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class NSURL;

class ORBSelfHelpLinkCellDO : public NSObject {
public:
    std::string className() const override { return "ORBSelfHelpLinkCellDO"; }

    std::shared_ptr<NSString> title() const { return title_; }
    void setTitle(const std::shared_ptr<NSString>& title) { title_ = title ? title->copy() : nullptr; }
    std::shared_ptr<NSURL> url() const { return url_; }
    void setUrl(std::shared_ptr<NSURL> url) { url_ = std::move(url); }

private:
    std::shared_ptr<NSString> title_;
    std::shared_ptr<NSURL> url_;
};
