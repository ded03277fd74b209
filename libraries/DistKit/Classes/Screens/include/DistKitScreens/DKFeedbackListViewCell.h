// One message of the feedback thread in the list screen: a title line (the
// message's time today, its date on other days, or the pending mark while it
// waits or is being sent) above the text, whose links the attributed label
// finds. The user's own messages sit on the right, the developers' on the
// left. Two looks: 0 before the version 7 system (grey rows on a background
// view, alternate rows darker), 1 from it (white rows).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "UIKit/UITableViewCell.h"

class DKAttributedLabel;
class DKFeedbackMessage;
class NSDate;
class NSDateFormatter;
class UIColor;
class UILabel;

class DKFeedbackListViewCell : public UITableViewCell {
public:
    enum : uint64_t {
        DKFeedbackListViewCellPresentationStyleDefault = 0,  // the look before version 7
        DKFeedbackListViewCellPresentationStyleOS7 = 1,
    };
    enum : uint64_t {
        DKFeedbackListViewCellBackgroundStyleNormal = 0,
        DKFeedbackListViewCellBackgroundStyleAlternate = 1,
    };

    // The labels (title in the system font 12; text in the system font 15,
    // unlimited lines, every kind of link found) and the formatters.
    void initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier) override;
    std::string className() const override { return "DKFeedbackListViewCell"; }

    // The row height of a message in a table of that width: the text in the
    // system font 15 measured within (width - 20) and unlimited height, plus
    // 8 + 25 + 5, rounded up. Measured as the look measures text: from version
    // 7 with line fragments and the font's leading, before it by the older
    // size measurement.
    static CGFloat heightForRowWithMessage(const std::shared_ptr<DKFeedbackMessage>& message, CGFloat tableViewWidth,
                                           uint64_t presentationStyle);

    // Whether the two dates fall on the same day, month and year of the current calendar.
    static bool isSameDayWithDate1(const std::shared_ptr<NSDate>& date1, const std::shared_ptr<NSDate>& date2);

    // The colour of the row: white in the version 7 look; else 245 grey, or
    // 235 grey for the alternate background.
    std::shared_ptr<UIColor> cellBackgroundColor() const;

    void layoutSubviews() override;

    const std::shared_ptr<DKFeedbackMessage>& message() const { return message_; }
    void setMessage(const std::shared_ptr<DKFeedbackMessage>& message);
    // The look (the spec's `style`; UITableViewCell::style() is the cell's layout style).
    uint64_t presentationStyle() const { return presentationStyle_; }
    void setPresentationStyle(uint64_t style);
    uint64_t backgroundStyle() const { return backgroundStyle_; }
    void setBackgroundStyle(uint64_t style);
    const std::shared_ptr<DKAttributedLabel>& labelText() const { return labelText_; }
    const std::shared_ptr<UILabel>& labelTitle() const { return labelTitle_; }
    const std::shared_ptr<NSDateFormatter>& dateFormatter() const { return dateFormatter_; }
    const std::shared_ptr<NSDateFormatter>& timeFormatter() const { return timeFormatter_; }

private:
    std::shared_ptr<DKFeedbackMessage> message_;
    uint64_t presentationStyle_ = DKFeedbackListViewCellPresentationStyleOS7;
    uint64_t backgroundStyle_ = DKFeedbackListViewCellBackgroundStyleNormal;
    std::shared_ptr<DKAttributedLabel> labelText_;
    std::shared_ptr<UILabel> labelTitle_;
    std::shared_ptr<NSDateFormatter> dateFormatter_;
    std::shared_ptr<NSDateFormatter> timeFormatter_;
    // The text the label was last given, with the colour and alignment it was styled with.
    std::optional<std::string> shownText_;
    // The row background of the older look, made once per cell.
    std::shared_ptr<UIView> rowBackground_;
};
