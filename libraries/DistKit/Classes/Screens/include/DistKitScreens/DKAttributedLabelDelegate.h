// What the attributed label tells its owner when a link is tapped.
//
// Every operation is optional: the defaults answer false ("not implemented"),
// and an implementation answers true, so that the label can fall back to the
// next operation for the link's kind.
#pragma once

#include <memory>

#include "Foundation/NSDate.h"

class DKAttributedLabel;
class NSDictionary;
class NSString;
class NSTextCheckingResult;
class NSTimeZone;
class NSURL;

class DKAttributedLabelDelegate {
public:
    virtual ~DKAttributedLabelDelegate() = default;

    virtual bool attributedLabelDidSelectLinkWithURL(DKAttributedLabel& /*label*/,
                                                     const std::shared_ptr<NSURL>& /*url*/) {
        return false;
    }
    virtual bool attributedLabelDidSelectLinkWithAddress(DKAttributedLabel& /*label*/,
                                                         const std::shared_ptr<NSDictionary>& /*addressComponents*/) {
        return false;
    }
    virtual bool attributedLabelDidSelectLinkWithPhoneNumber(DKAttributedLabel& /*label*/,
                                                             const std::shared_ptr<NSString>& /*phoneNumber*/) {
        return false;
    }
    virtual bool attributedLabelDidSelectLinkWithDate(DKAttributedLabel& /*label*/,
                                                      const std::shared_ptr<NSDate>& /*date*/) {
        return false;
    }
    virtual bool attributedLabelDidSelectLinkWithDate(DKAttributedLabel& /*label*/,
                                                      const std::shared_ptr<NSDate>& /*date*/,
                                                      const std::shared_ptr<NSTimeZone>& /*timeZone*/,
                                                      NSTimeInterval /*duration*/) {
        return false;
    }
    virtual bool attributedLabelDidSelectLinkWithTextCheckingResult(
        DKAttributedLabel& /*label*/, const std::shared_ptr<NSTextCheckingResult>& /*result*/) {
        return false;
    }
};
