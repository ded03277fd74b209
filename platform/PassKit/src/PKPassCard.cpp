/*
 * Builds the views that show a pass. CardBuilder stacks the card's sections from top to bottom:
 * each places its views at y_ and then moves y_ past itself, so the order of the calls in build is
 * the order on the card, and the height is known only at the end. PKPassMakeSheet puts such a card
 * in a scroll view below a title bar and returns the bar's buttons without actions, which the
 * caller attaches.
 */
#include "PKPassCard.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "PKPassContents.h"
#include "PassKit/PKPass.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

namespace {

constexpr CGFloat kPadding = 12;
constexpr CGFloat kBarHeight = 44;
// Left free on both sides of the card, so the sheet takes it twice from the width: 320 points
// leave a card of 290.
constexpr CGFloat kCardMargin = 15;

// Scales components from 0 to 255 down to 0 to 1, always opaque; a colour that the pass leaves out
// becomes the given default.
std::shared_ptr<UIColor> colorOf(const std::optional<PKPassColor>& color, std::shared_ptr<UIColor> otherwise) {
    if (!color) return otherwise;
    return UIColor::colorWithRed(color->red / 255.0, color->green / 255.0, color->blue / 255.0, 1);
}

// Makes a label that cuts long text off with an ellipsis; barcode() changes this afterwards to
// wrap its text.
std::shared_ptr<UILabel> label(const std::string& text, const std::shared_ptr<UIFont>& font,
                               const std::shared_ptr<UIColor>& color, CGRect frame, NSTextAlignment alignment) {
    auto view = UIView::make<UILabel>(frame);
    view->setText(text);
    view->setFont(font);
    view->setTextColor(color);
    view->setTextAlignment(alignment);
    view->setLineBreakMode(NSLineBreakByTruncatingTail);
    return view;
}

std::shared_ptr<UIImage> imageOf(const std::optional<PKPassImage>& image) {
    if (!image) return nullptr;
    return UIImage::imageWithData(NSData::dataWithString(image->bytes), image->scale);
}

// Rounded up, so that a label is never lower than its line and the next one starts at a whole
// distance below it.
CGFloat lineOf(const std::shared_ptr<UIFont>& font) { return std::ceil(font->lineHeight()); }

// Good for one build() only, because y_ and card_ keep what a first call left in them. It refers
// to the contents without copying them, so they must outlive the builder.
class CardBuilder {
public:
    CardBuilder(const PKPassContents& contents, CGFloat width)
        : contents_(contents),
          width_(width),
          card_(UIView::make(CGRectMake(0, 0, width, 0))),
          foreground_(colorOf(contents.foregroundColor, UIColor::blackColor())),
          labelColor_(colorOf(contents.labelColor, UIColor::colorWithWhite(0.4, 1))) {
        card_->setBackgroundColor(colorOf(contents.backgroundColor, UIColor::colorWithWhite(0.97, 1)));
        card_->layer()->setCornerRadius(10);
        card_->layer()->setBorderWidth(0.5);
        card_->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.25)->CGColor());
        card_->setClipsToBounds(true);
    }

    std::shared_ptr<UIView> build() {
        top();
        strip();
        row(contents_.primaryFields, UIFont::systemFontOfSize(11), UIFont::systemFontOfSize(26), true);
        row(contents_.secondaryFields, UIFont::systemFontOfSize(10), UIFont::systemFontOfSize(15), false);
        row(contents_.auxiliaryFields, UIFont::systemFontOfSize(10), UIFont::systemFontOfSize(15), false);
        barcode();
        // The card was created with height 0, as its height depends on which sections the pass
        // fills; now y_ is final.
        card_->setFrame(CGRectMake(0, 0, width_, y_ + kPadding));
        return card_;
    }

private:
    // The logo (or the organisation's name) on the left, the header fields on the right.
    void top() {
        constexpr CGFloat kTopHeight = 32;
        CGFloat headerLeft = width_ - kPadding;
        const auto labelFont = UIFont::systemFontOfSize(10), valueFont = UIFont::boldSystemFontOfSize(15);
        // Columns are placed from the right edge inwards, so the fields are taken in reverse to
        // read in their own order from left to right.
        for (auto field = contents_.headerFields.rbegin(); field != contents_.headerFields.rend(); ++field) {
            const CGFloat columnWidth = std::min<CGFloat>(90, (width_ - 2 * kPadding) / 3);
            headerLeft -= columnWidth;
            card_->addSubview(label(field->label, labelFont, labelColor_,
                                    CGRectMake(headerLeft, y_, columnWidth, lineOf(labelFont)), NSTextAlignmentRight));
            card_->addSubview(label(field->value, valueFont, foreground_,
                                    CGRectMake(headerLeft, y_ + lineOf(labelFont), columnWidth, lineOf(valueFont)),
                                    NSTextAlignmentRight));
            headerLeft -= 8;
        }
        // What the header columns leave over, never negative. On a card 290 wide, one field takes
        // 88.67 and a gap of 8, which puts headerLeft at 181.33 and leaves 169.33.
        const CGFloat leftWidth = std::max<CGFloat>(0, headerLeft - kPadding);
        if (auto logo = imageOf(contents_.logo)) {
            const CGSize size = logo->size();
            // A logo is shrunk to fit but never enlarged, and keeps its proportions. One of 160 by
            // 50 becomes 102.4 by 32; if only 80 are free, it becomes 80 by 25. The height has to
            // be worked out before width is overwritten.
            CGFloat height = std::min<CGFloat>(kTopHeight, size.height);
            CGFloat width = size.height > 0 ? size.width * height / size.height : 0;
            if (width > leftWidth) {
                height = width > 0 ? height * leftWidth / width : 0;
                width = leftWidth;
            }
            auto view = UIView::make<UIImageView>(CGRectMake(kPadding, y_ + (kTopHeight - height) / 2, width, height));
            view->setImage(logo);
            card_->addSubview(view);
        } else {
            const auto font = UIFont::boldSystemFontOfSize(16);
            card_->addSubview(label(contents_.organizationName, font, foreground_,
                                    CGRectMake(kPadding, y_ + (kTopHeight - lineOf(font)) / 2, leftWidth, lineOf(font)),
                                    NSTextAlignmentLeft));
        }
        // The section takes the same height whatever the logo's size, so the parts below start at
        // the same place on each card.
        y_ += kTopHeight + 10;
    }

    // The strip image across the card, at most 100 points high.
    void strip() {
        auto image = imageOf(contents_.strip);
        // The width is a divisor below, so an image without one is left out and takes no space.
        if (!image || image->size().width <= 0) return;
        // The height follows the image's proportions up to the cap. On a card 290 wide, an image
        // of 320 by 123 would be 111 high and gets 100.
        const CGFloat height = std::min<CGFloat>(100, std::round(image->size().height * width_ / image->size().width));
        auto view = UIView::make<UIImageView>(CGRectMake(0, y_, width_, height));
        view->setImage(image);
        // Once the height is capped, the image no longer fits the frame: filling keeps its
        // proportions, and clipping cuts off what sticks out.
        view->setContentMode(UIViewContentMode::ScaleAspectFill);
        view->setClipsToBounds(true);
        card_->addSubview(view);
        y_ += height + 10;
    }

    // Fields in equal columns, each a label over a value. A row of two
    // large fields (a journey's ends) puts the second on the right.
    void row(const std::vector<PKPassField>& fields, const std::shared_ptr<UIFont>& labelFont,
             const std::shared_ptr<UIFont>& valueFont, bool large) {
        // Leaves y_ alone, so an empty row makes no gap; it also keeps the division below from
        // dividing by zero.
        if (fields.empty()) return;
        const CGFloat inner = width_ - 2 * kPadding;
        const CGFloat columnWidth = inner / static_cast<CGFloat>(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const CGFloat x = kPadding + columnWidth * static_cast<CGFloat>(i);
            NSTextAlignment alignment = NSTextAlignmentLeft;
            // The last of several fields is set to the right and the first to the left. Those
            // between are centred in a small row but stay left in a large one: three small fields
            // give left, centre, right. A single field is always left.
            if (fields.size() > 1 && i + 1 == fields.size())
                alignment = NSTextAlignmentRight;
            else if (!large && i > 0)
                alignment = NSTextAlignmentCenter;
            card_->addSubview(label(fields[i].label, labelFont, labelColor_,
                                    CGRectMake(x, y_, columnWidth, lineOf(labelFont)), alignment));
            card_->addSubview(label(fields[i].value, valueFont, foreground_,
                                    CGRectMake(x, y_ + lineOf(labelFont), columnWidth, lineOf(valueFont)), alignment));
        }
        // The label's line is counted even when the labels are empty, so the values of all rows
        // keep the same distance from their top.
        y_ += lineOf(labelFont) + lineOf(valueFont) + 10;
    }

    // The barcode's message as text in a white box.
    void barcode() {
        if (!contents_.barcodeMessage) return;
        const auto used = UIFont::systemFontOfSize(13);
        const CGFloat boxWidth = width_ - 2 * kPadding;
        auto text = label(*contents_.barcodeMessage, used, UIColor::blackColor(), CGRectMake(8, 8, boxWidth - 16, 0),
                          NSTextAlignmentCenter);
        text->setNumberOfLines(0);
        text->setLineBreakMode(NSLineBreakByWordWrapping);
        // Measured only after the font, the text and the wrapping are set, since all of them
        // affect the height; 1000 is the most height offered.
        const CGSize fits = text->sizeThatFits(CGSizeMake(boxWidth - 16, 1000));
        text->setFrame(CGRectMake(8, 8, boxWidth - 16, std::ceil(fits.height)));
        // The 16 is the inset of 8 above and below the text: a text 32 high gives a box of 48, and
        // y_ moves on by 52 with the gap of 4 above the box.
        auto box = UIView::make(CGRectMake(kPadding, y_ + 4, boxWidth, std::ceil(fits.height) + 16));
        box->setBackgroundColor(UIColor::whiteColor());
        box->layer()->setCornerRadius(6);
        box->addSubview(text);
        card_->addSubview(box);
        y_ += box->frame().size.height + 4;
    }

    const PKPassContents& contents_;
    CGFloat width_;
    // The top of the next section, measured from the card's top edge.
    CGFloat y_ = kPadding;
    std::shared_ptr<UIView> card_;
    std::shared_ptr<UIColor> foreground_, labelColor_;
};

std::shared_ptr<UIButton> barButton(const std::string& title, CGRect frame, bool bold) {
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setFrame(frame);
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(bold ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17));
    return button;
}

}  // namespace

// The card comes back at the origin with its final height in its frame; the caller moves it into
// place.
std::shared_ptr<UIView> PKPassMakeCard(const PKPass& pass, CGFloat width) {
    return CardBuilder(pass.contents(), width).build();
}

// An empty title leaves out that button and its pointer stays null, so a caller may use only the
// buttons it gave a title for.
PKPassSheet PKPassMakeSheet(const PKPass& pass, const std::string& leftTitle, const std::string& rightTitle) {
    const CGSize size = UIScreen::mainScreen()->applicationFrame().size;
    PKPassSheet sheet;
    sheet.view = UIView::make(CGRectMake(0, 0, size.width, size.height));
    sheet.view->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    sheet.view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    auto bar = UIView::make(CGRectMake(0, 0, size.width, kBarHeight));
    bar->setBackgroundColor(UIColor::whiteColor());
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto hairline = UIView::make(CGRectMake(0, kBarHeight - 0.5, size.width, 0.5));
    hairline->setBackgroundColor(UIColor::colorWithWhite(0.7, 1));
    bar->addSubview(hairline);
    const auto titleFont = UIFont::boldSystemFontOfSize(17);
    // The 90 points kept free on each side clear the buttons, which reach from 8 to 88, and keep
    // the title centred even when one is missing.
    bar->addSubview(label(pass.localizedName()->text(), titleFont, UIColor::blackColor(),
                          CGRectMake(90, 0, size.width - 180, kBarHeight), NSTextAlignmentCenter));
    if (!leftTitle.empty()) {
        sheet.leftButton = barButton(leftTitle, CGRectMake(8, 0, 80, kBarHeight), false);
        sheet.leftButton->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
        bar->addSubview(sheet.leftButton);
    }
    if (!rightTitle.empty()) {
        sheet.rightButton = barButton(rightTitle, CGRectMake(size.width - 88, 0, 80, kBarHeight), true);
        sheet.rightButton->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
        bar->addSubview(sheet.rightButton);
    }

    auto scroll = UIView::make<UIScrollView>(CGRectMake(0, kBarHeight, size.width, size.height - kBarHeight));
    scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto card = PKPassMakeCard(pass, size.width - 2 * kCardMargin);
    card->setFrame(CGRectMake(kCardMargin, 20, card->frame().size.width, card->frame().size.height));
    scroll->addSubview(card);
    // Allows for the 20 points above the card and as many below it, so that its bottom edge does
    // not touch the end of the scroll area.
    scroll->setContentSize(CGSizeMake(size.width, card->frame().size.height + 40));
    sheet.view->addSubview(scroll);
    // Added after the scroll view, so the bar lies in front of it.
    sheet.view->addSubview(bar);
    return sheet;
}
