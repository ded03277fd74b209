/*
 * Draws one feedback message as a small title line, with the date or a pending mark, above the
 * message text. The setters merely store their value and ask for a layout; layoutSubviews then
 * works out colours, title, alignment and frames from the stored state, so the setters may be
 * called in whatever order. heightForRowWithMessage serves both the table, which needs the height
 * before the cell exists, and the layout itself, so the text label fits the row it was given.
 */
#include "DistKitScreens/DKFeedbackListViewCell.h"

#include <cfloat>
#include <cmath>

#include "DKScreenValues.h"
#include "DistKit/DKFeedbackMessage.h"
#include "DistKit/DKKitHelper.h"
#include "DistKitScreens/DKAttributedLabel.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/NSString+NSStringDrawing.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

namespace {

constexpr CGFloat kTextFontSize = 15;
constexpr CGFloat kTitleFontSize = 12;
constexpr CGFloat kSideMargin = 10;
constexpr CGFloat kTitleTop = 11;
constexpr CGFloat kTitleHeight = 15;
// The row height is built from kTextTop and kTextBottom, and the layout takes the same two off
// again for the label. Changing one use alone would cut or misplace the text.
constexpr CGFloat kTextTop = 25;
constexpr CGFloat kTextBottom = 5;

bool isWaitingToGo(const DKFeedbackMessage& message) {
    return message.status() == DKFeedbackMessageStatusSendPending ||
           message.status() == DKFeedbackMessageStatusSendInProgress;
}

std::shared_ptr<NSDateFormatter> relativeFormatter(NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle) {
    auto formatter = std::make_shared<NSDateFormatter>();
    formatter->setTimeStyle(timeStyle);
    formatter->setDateStyle(dateStyle);
    formatter->setLocale(NSLocale::currentLocale());
    // Dates near today come out as words such as "Yesterday" where the locale has them; this
    // affects the date part and not the time.
    formatter->setDoesRelativeDateFormatting(true);
    return formatter;
}

}  // namespace

void DKFeedbackListViewCell::initWithStyle(UITableViewCellStyle style,
                                           const std::shared_ptr<NSString>& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    backgroundStyle_ = DKFeedbackListViewCellBackgroundStyleNormal;
    presentationStyle_ = DKFeedbackListViewCellPresentationStyleOS7;

    // One formatter writes the date alone and the other the time alone; layoutSubviews picks the
    // time for messages of today.
    dateFormatter_ = relativeFormatter(NSDateFormatterStyle::NSDateFormatterMediumStyle,
                                       NSDateFormatterStyle::NSDateFormatterNoStyle);
    timeFormatter_ = relativeFormatter(NSDateFormatterStyle::NSDateFormatterNoStyle,
                                       NSDateFormatterStyle::NSDateFormatterShortStyle);

    labelTitle_ = UIView::make<UILabel>(CGRectZero);
    labelTitle_->setFont(UIFont::systemFontOfSize(kTitleFontSize));
    contentView()->addSubview(labelTitle_);

    labelText_ = UIView::make<DKAttributedLabel>(CGRectZero);
    labelText_->setFont(UIFont::systemFontOfSize(kTextFontSize));
    // Zero lines means no limit, so long text wraps instead of being cut.
    labelText_->setNumberOfLines(0);
    labelText_->setDataDetectorTypes(DKDataDetectorTypePhoneNumber | DKDataDetectorTypeLink |
                                     DKDataDetectorTypeAddress | DKDataDetectorTypeCalendarEvent);
    contentView()->addSubview(labelText_);
}

// With a table 320 wide the text wraps at 300. Text 17.9 high gives 17.9 + 8 + 25 + 5 = 55.9,
// rounded up to 56, so a fraction never costs the last line. A missing message or text is measured
// as an empty string.
CGFloat DKFeedbackListViewCell::heightForRowWithMessage(const std::shared_ptr<DKFeedbackMessage>& message,
                                                        CGFloat tableViewWidth, uint64_t presentationStyle) {
    const auto text = NSStr(message ? message->text().value_or("") : "");
    // Has to be the font given to labelText_ in initWithStyle, or the measured height would not
    // match the drawn text.
    const auto font = UIFont::systemFontOfSize(kTextFontSize);
    const CGSize bounds{tableViewWidth - 2 * kSideMargin, FLT_MAX};
    CGFloat textHeight = 0;
    if (presentationStyle == DKFeedbackListViewCellPresentationStyleOS7) {
        textHeight =
            boundingRectWithSize(*text, bounds, NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading,
                                 NSDictionary::dictionaryWithPairs({{NSStr(NSFontAttributeName), font}}))
                .size.height;
    } else {
        textHeight = sizeWithFont(*text, font, bounds, NSLineBreakByWordWrapping).height;
    }
    return std::ceil(textHeight + 8 + kTextTop + kTextBottom);
}

bool DKFeedbackListViewCell::isSameDayWithDate1(const std::shared_ptr<NSDate>& date1,
                                                const std::shared_ptr<NSDate>& date2) {
    if (!date1 || !date2) return false;
    return NSCalendar::currentCalendar()->isDateInSameDayAsDate(date1, date2);
}

std::shared_ptr<UIColor> DKFeedbackListViewCell::cellBackgroundColor() const {
    // The background style matters in the older look alone, where it gives the rows alternating
    // greys.
    if (presentationStyle_ == DKFeedbackListViewCellPresentationStyleOS7) return UIColor::whiteColor();
    return backgroundStyle_ == DKFeedbackListViewCellBackgroundStyleNormal ? DKScreenValues::grey(245)
                                                                           : DKScreenValues::grey(235);
}

void DKFeedbackListViewCell::setMessage(const std::shared_ptr<DKFeedbackMessage>& message) {
    message_ = message;
    setNeedsLayout();
}

void DKFeedbackListViewCell::setPresentationStyle(uint64_t style) {
    presentationStyle_ = style;
    setNeedsLayout();
}

void DKFeedbackListViewCell::setBackgroundStyle(uint64_t style) {
    backgroundStyle_ = style;
    setNeedsLayout();
}

void DKFeedbackListViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect bounds = this->bounds();
    const auto colour = cellBackgroundColor();

    // The older look's row background: one view per cell, made at the first layout, twice as
    // wide as the row so that the swipe's sideways slide shows no edge.
    if (presentationStyle_ == DKFeedbackListViewCellPresentationStyleDefault) {
        if (!rowBackground_) {
            rowBackground_ = UIView::make<UIView>(CGRectZero);
            rowBackground_->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
            rowBackground_->setClipsToBounds(true);
            addSubview(rowBackground_);
            // It is added after the content view, so it has to go behind it to leave the labels
            // visible.
            sendSubviewToBack(rowBackground_.get());
        }
        // Starting at 2 leaves a narrow gap above each row: in a row 56 high the background covers
        // 2 to 56.
        rowBackground_->setFrame(CGRectMake(0, 2, bounds.size.width * 2, bounds.size.height - 2));
        rowBackground_->setBackgroundColor(colour);
        rowBackground_->setHidden(false);
    } else if (rowBackground_) {
        // Hidden and kept, since a reused cell may return to the older look.
        rowBackground_->setHidden(true);
    }
    contentView()->setBackgroundColor(colour);
    labelTitle_->setBackgroundColor(colour);
    labelText_->setBackgroundColor(colour);

    labelTitle_->setTextColor(DKScreenValues::grey(75));
    const bool waiting = message_ && isWaitingToGo(*message_);
    labelText_->setTextColor(waiting ? DKScreenValues::grey(75) : DKScreenValues::grey(25));

    std::string title;
    // Pending wins over the date. A message of today shows its time, an earlier one its date, and
    // a message without a date has an empty title.
    if (waiting) {
        title = DKKitLocalizedString("Pending");
    } else if (message_ && message_->date()) {
        const auto& formatter = isSameDayWithDate1(message_->date(), NSDate::date()) ? timeFormatter_ : dateFormatter_;
        if (const auto text = formatter->stringFromDate(message_->date())) title = text->text();
    }
    labelTitle_->setText(title);

    const CGFloat width = bounds.size.width - 2 * kSideMargin;
    labelTitle_->setFrame(CGRectMake(kSideMargin, kTitleTop, width, kTitleHeight));
    const NSTextAlignment alignment = message_ && message_->userMessage() ? NSTextAlignmentRight : NSTextAlignmentLeft;
    labelTitle_->setTextAlignment(alignment);
    labelText_->setTextAlignment(alignment);

    // An archive of an older version may hold a message without text: it shows as empty. The
    // label styles its text with its colour and alignment when it is given the text, so it is
    // given the text again when any of the three changed, and not at every layout (each setting
    // redraws it).
    const std::string text = message_ ? message_->text().value_or("") : std::string();
    // The key joins text, waiting state and alignment. "Hi" while waiting starts with "Hi\n0" and
    // once sent with "Hi\n1", so the changed colour is applied although the text is the same. The
    // key is never empty, so even an empty message is set on a new cell.
    const std::string styledAs = text + (waiting ? "\n0" : "\n1") + std::to_string(static_cast<int>(alignment));
    if (shownText_ != styledAs) {
        labelText_->setText(std::string_view(text));
        shownText_ = styledAs;
    }
    // The same calculation the table uses for the row. A row of 56 leaves the label 56 - 25 - 5 =
    // 26.
    const CGFloat height = heightForRowWithMessage(message_, bounds.size.width, presentationStyle_);
    labelText_->setFrame(CGRectMake(kSideMargin, kTextTop, width, height - kTextTop - kTextBottom));
}
