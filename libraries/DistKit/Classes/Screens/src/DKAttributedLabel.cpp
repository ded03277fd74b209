/*
 * Lays out and draws attributed text with Core Text, and turns ranges of it into links that answer
 * touches. Text comes in through setText, which gives plain strings the label's own font, colour
 * and paragraph style, empties the list of links and fills it again by data detection; links added
 * by hand therefore have to come after the text. Measuring, hit testing and drawing share one
 * framesetter, which is rebuilt on demand after a change has marked it stale. A touch is mapped to
 * a character, then to a link, which is restyled while pressed and reported to the delegate when
 * the finger lifts on it.
 */
#include "DistKitScreens/DKAttributedLabel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGPath.h"
#include "CoreText/CTFont.h"
#include "CoreText/CTLine.h"
#include "CoreText/CTParagraphStyle.h"
#include "CoreText/CTRun.h"
#include "CoreText/CTStringAttributes.h"
#include "DistKitScreens/DKAttributedLabelDelegate.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSSynchronized.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UITouch.h"

namespace {

// Stands for "no limit" when sizeThatFits hands a width or height to Core Text.
constexpr CGFloat kLargestFloat = std::numeric_limits<double>::max();
// NSNotFound in the signed type of the character indexes, so that characterIndexAtPoint can return
// it and linkAtCharacterIndex can test for it.
constexpr int64_t kNotFound = static_cast<int64_t>(NSNotFound);

// The part of the range that lies inside a text of that length.
NSRange clampedRange(NSRange range, std::size_t length) {
    // A start at or past the end, NSNotFound included, gives an empty range at the end. Otherwise
    // the length is compared with what is left rather than adding location and length, a sum that
    // could overflow. With a length of 10, {7, 5} becomes {7, 3} and {12, 4} becomes {10, 0}.
    if (range.location >= length) return NSMakeRange(length, 0);
    return NSMakeRange(range.location, std::min(range.length, length - range.location));
}

// Tests each flag on its own, so combined types give combined results and bits without a
// counterpart here are dropped. Calendar events become date results, the type under which
// dispatchLink reports them.
NSTextCheckingTypes checkingTypesOf(DKDataDetectorTypes types) {
    NSTextCheckingTypes checking = 0;
    if (types & DKDataDetectorTypePhoneNumber) checking |= NSTextCheckingTypePhoneNumber;
    if (types & DKDataDetectorTypeLink) checking |= NSTextCheckingTypeLink;
    if (types & DKDataDetectorTypeAddress) checking |= NSTextCheckingTypeAddress;
    if (types & DKDataDetectorTypeCalendarEvent) checking |= NSTextCheckingTypeDate;
    return checking;
}

// The rectangle where a run stands on its line: from its first character's
// offset, as wide as the run (no wider than the line's ink), from the descent
// to the ascent around the line's origin. Like the lines themselves it is
// placed from the line origins alone: the text rect's origin is already in
// the context's transformation, and adding it again would leave boxes and
// strike lines behind when the text is centred or at the bottom.
CGRect runBox(const CTLineRef& line, const CTRunRef& run, CGPoint origin, const CGContextRef& context) {
    CGFloat ascent = 0, descent = 0, leading = 0;
    // A range of {0, 0} means the whole run to Core Text.
    CGFloat width = CTRunGetTypographicBounds(run, CFRangeMake(0, 0), &ascent, &descent, &leading);
    CGRect box;
    box.origin.x = origin.x + CTLineGetOffsetForStringIndex(line, CTRunGetStringRange(run).location, nullptr);
    // The y axis points up here, so the bottom of the box lies one descent below the baseline:
    // with a baseline at 20, a descent of 4 and an ascent of 12, the box goes from 16 to 32.
    box.origin.y = origin.y - descent;
    box.size.width = width;
    box.size.height = ascent + descent;
    CGFloat inkWidth = CTLineGetImageBounds(line, context).size.width;
    if (box.size.width > inkWidth) box.size.width = inkWidth;
    return box;
}

// Each glyph run of every line of the frame (not only the visible ones), with
// its line's origin and its attributes.
void forEachRun(const CTFrameRef& frame,
                const std::function<void(const CTLineRef&, const CTRunRef&, CGPoint, const NSDictionary&)>& visit) {
    auto lines = CTFrameGetLines(frame);
    if (lines.empty()) return;
    std::vector<CGPoint> origins(lines.size());
    // The range {0, 0} asks for the origins of all lines, so the buffer must have room for as many
    // as the frame has.
    CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (const auto& run : CTLineGetGlyphRuns(lines[i])) {
            if (auto attributes = CTRunGetAttributes(run)) visit(lines[i], run, origins[i], *attributes);
        }
    }
}

}  // namespace

// Takes a snapshot of the label's properties in Core Text terms. Text already set keeps the values
// it was given: a later change of font or spacing reaches it when the text is set again through
// setTextAfterInheritingLabelAttributes.
std::shared_ptr<NSDictionary> NSAttributedStringAttributesFromLabel(DKAttributedLabel& label) {
    auto attributes = NSMutableDictionary::dictionary();
    UIFontRef labelFont = label.font();
    attributes->setObjectForKey(CTFontCreateWithName(labelFont->fontName(), labelFont->pointSize()),
                                kCTFontAttributeName);
    attributes->setObjectForKey(label.textColor()->CGColor(), kCTForegroundColorAttributeName);

    CTTextAlignment alignment = kCTTextAlignmentNatural;
    switch (label.textAlignment()) {
        case NSTextAlignmentLeft:
            alignment = kCTTextAlignmentLeft;
            break;
        case NSTextAlignmentCenter:
            alignment = kCTTextAlignmentCenter;
            break;
        case NSTextAlignmentRight:
            alignment = kCTTextAlignmentRight;
            break;
        default:
            alignment = kCTTextAlignmentNatural;
            break;
    }
    // A label of several lines is wrapped by words whatever its own mode, because drawFramesetter
    // cuts the last visible line itself. With a single line the label's mode is passed on if it
    // lies between 0 and 5, the values that both enumerations share.
    CTLineBreakMode lineBreakMode = kCTLineBreakByWordWrapping;
    if (label.numberOfLines() == 1) {
        auto mode = static_cast<long>(label.lineBreakMode());
        lineBreakMode = mode >= 0 && mode <= 5 ? static_cast<CTLineBreakMode>(mode) : kCTLineBreakByWordWrapping;
    }
    UIEdgeInsets insets = label.textInsets();
    CGFloat lineSpacing = label.leading();
    // UIFont gives the descender as a negative number, so this is the line height less the full
    // height of the glyphs: a line height of 20, an ascender of 15 and a descender of -4 leave 1.
    CGFloat minimumLineSpacing = labelFont->lineHeight() - labelFont->ascender() + labelFont->descender();
    CGFloat lineHeightMultiple = label.lineHeightMultiple();
    // The head indent doesn't apply to the first line of a paragraph, so the left inset has to be
    // added here too. With a first line indent of 10 and a left inset of 5, the first line starts
    // at 15 and the others at 5.
    CGFloat firstLineHeadIndent = label.firstLineIndent() + insets.left;
    // Top and bottom insets become paragraph spacing, so they belong to each paragraph of the text
    // and not to the label as a whole.
    CGFloat paragraphSpacingBefore = insets.top;
    CGFloat paragraphSpacing = insets.bottom;
    CGFloat headIndent = insets.left;
    CGFloat tailIndent = insets.right;
    // The settings point at the local variables above, which must stay alive and have the exact
    // types Core Text expects until CTParagraphStyleCreate has copied the values.
    const CTParagraphStyleSetting settings[] = {
        {kCTParagraphStyleSpecifierAlignment, sizeof alignment, &alignment},
        {kCTParagraphStyleSpecifierLineBreakMode, sizeof lineBreakMode, &lineBreakMode},
        {kCTParagraphStyleSpecifierLineSpacing, sizeof lineSpacing, &lineSpacing},
        {kCTParagraphStyleSpecifierMinimumLineSpacing, sizeof minimumLineSpacing, &minimumLineSpacing},
        {kCTParagraphStyleSpecifierLineHeightMultiple, sizeof lineHeightMultiple, &lineHeightMultiple},
        {kCTParagraphStyleSpecifierFirstLineHeadIndent, sizeof firstLineHeadIndent, &firstLineHeadIndent},
        {kCTParagraphStyleSpecifierParagraphSpacingBefore, sizeof paragraphSpacingBefore, &paragraphSpacingBefore},
        {kCTParagraphStyleSpecifierParagraphSpacing, sizeof paragraphSpacing, &paragraphSpacing},
        {kCTParagraphStyleSpecifierHeadIndent, sizeof headIndent, &headIndent},
        {kCTParagraphStyleSpecifierTailIndent, sizeof tailIndent, &tailIndent},
    };
    attributes->setObjectForKey(CTParagraphStyleCreate(settings, std::size(settings)), kCTParagraphStyleAttributeName);
    return NSDictionary::dictionaryWithDictionary(*attributes);
}

// Making.

void DKAttributedLabel::initWithFrame(CGRect frame) {
    UILabel::initWithFrame(frame);
    commonInit();
}

// As in initWithFrame, commonInit comes after the base initialiser, so that its defaults replace
// whatever the base class has set up.
void DKAttributedLabel::initWithCoder(NSCoder& coder) {
    UILabel::initWithCoder(coder);
    commonInit();
}

DKAttributedLabel::~DKAttributedLabel() = default;

void DKAttributedLabel::commonInit() {
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(false);
    setDataDetectorTypes(0);
    // Never left null: linkAtCharacterIndex iterates over the array and
    // addLinkWithTextCheckingResult extends it without a test.
    links_ = NSArray::array();
    linkAttributes_ =
        NSDictionary::dictionaryWithPairs({{NSStr(kCTForegroundColorAttributeName), UIColor::blueColor()->CGColor()},
                                           {NSStr(kCTUnderlineStyleAttributeName), NSBool(true)}});
    // These are laid over the normal link style while a link is pressed, so the underline must be
    // turned off explicitly; leaving the key out would let the one from linkAttributes_ show
    // through.
    activeLinkAttributes_ =
        NSDictionary::dictionaryWithPairs({{NSStr(kCTForegroundColorAttributeName), UIColor::redColor()->CGColor()},
                                           {NSStr(kCTUnderlineStyleAttributeName), NSBool(false)}});
    shadowRadius_ = 0;
    leading_ = 0;
    lineHeightMultiple_ = 0;
    firstLineIndent_ = 0;
    textInsets_ = UIEdgeInsets{};
    verticalAlignment_ = DKAttributedLabelVerticalAlignmentCenter;
}

// Text.

void DKAttributedLabel::setText(std::string_view text) { setText(id(NSString::stringWithText(std::string(text)))); }

// A plain string takes a detour: setTextAfterInheritingLabelAttributes wraps it into an attributed
// string and calls this method again, which then follows the second path. A value of neither type
// leaves the label without text and without links.
void DKAttributedLabel::setText(const id& text) {
    if (as<NSString>(text)) {
        setTextAfterInheritingLabelAttributes(text, nullptr);
        return;
    }
    auto attributed = as<NSAttributedString>(text);
    setAttributedText(attributed);
    // Old links refer to ranges of the previous text, so they go before detection adds new ones.
    // Links added by hand are lost here as well.
    links_ = NSArray::array();
    if (dataDetectorTypes_ != 0 && attributedText_) {
        auto found = detectedLinksInString(attributedText_->string(), NSMakeRange(0, attributed->length()));
        // Each link added restyles attributedText_ and marks the framesetter stale, but nothing is
        // laid out until framesetter() is next called, so many links still cost one rebuild.
        for (const auto& result : *found) addLinkWithTextCheckingResult(as<NSTextCheckingResult>(result));
    }
    // The base class gets the bare characters, taken from the stored text, so that its own text
    // property agrees with what is drawn here.
    UILabel::setText(attributedText_ ? attributedText_->string() : std::shared_ptr<NSString>());
}

// Gives the text the label's attributes, lets the block change the result, and passes it to
// setText. What the block returns replaces the string, so it may hand back a different one. When
// the text is neither a plain nor an attributed string the block isn't run and setText receives
// null, which clears the label.
void DKAttributedLabel::setTextAfterInheritingLabelAttributes(const id& text, const ConfigureBlock& block) {
    std::shared_ptr<NSMutableAttributedString> string;
    if (auto plain = as<NSString>(text)) {
        string = std::make_shared<NSMutableAttributedString>(plain, NSAttributedStringAttributesFromLabel(*this));
    } else if (auto attributed = as<NSAttributedString>(text)) {
        string = attributed->mutableCopy();
        // The label's font, colour and paragraph style replace those the string already has under
        // the same keys; its other attributes stay.
        string->addAttributes(*NSAttributedStringAttributesFromLabel(*this), NSMakeRange(0, string->length()));
    }
    if (string && block) string = block(string);
    setText(id(string));
}

void DKAttributedLabel::setAttributedText(const std::shared_ptr<NSAttributedString>& text) {
    // Equal text stops here, so observers aren't told and the current framesetter stays in use.
    // This is what makes repeated calls from setLinkActive during a drag cheap.
    if (isEqualObjects(text, attributedText_)) return;
    willChangeValueForKey("attributedText");
    // Keeps a copy, so a mutable string that the caller goes on editing can't change the text
    // behind the framesetter's back.
    attributedText_ = text ? text->copy() : nullptr;
    didChangeValueForKey("attributedText");
    setNeedsFramesetter();
}

// Must be called whenever something that goes into the rendered text changes. The rendered copy is
// dropped at once, while the framesetters are just marked stale and replaced by the next call of
// framesetter().
void DKAttributedLabel::setNeedsFramesetter() {
    renderedAttributedText_ = nullptr;
    needsFramesetter_ = true;
}

// Produces the text as it is laid out: runs flagged to take their colour from the context receive
// the label's text colour, and attributedText_ itself keeps the flag so that a later colour can be
// applied. The result is cached until setNeedsFramesetter, and is null when there is no text.
std::shared_ptr<NSAttributedString> DKAttributedLabel::renderedAttributedText() {
    if (renderedAttributedText_ || !attributedText_) return renderedAttributedText_;
    auto rendered = attributedText_->mutableCopy();
    auto color = textColor()->CGColor();
    // Ranges are gathered first and changed afterwards, because editing attributes while they are
    // being enumerated would disturb the enumeration.
    std::vector<NSRange> fromContext;
    rendered->enumerateAttributeInRange(kCTForegroundColorFromContextAttributeName, NSMakeRange(0, rendered->length()),
                                        0, [&](const id& value, NSRange range, bool&) {
                                            auto flag = as<NSNumber>(value);
                                            if (flag && flag->boolValue()) fromContext.push_back(range);
                                        });
    for (NSRange range : fromContext) {
        rendered->addAttribute(kCTForegroundColorAttributeName, color, range);
        rendered->removeAttribute(kCTForegroundColorFromContextAttributeName, range);
    }
    renderedAttributedText_ = rendered->copy();
    return renderedAttributedText_;
}

// Builds the framesetter from the rendered text when it is marked stale, and returns the cached
// one otherwise. Without text the result is null, which callers have to expect.
CTFramesetterRef DKAttributedLabel::framesetter() {
    if (needsFramesetter_) {
        NSSynchronizedScope guard(this);
        framesetter_ = nullptr;
        // The highlighted variant is made from the same text, so it goes stale at the same moment.
        // drawTextInRect makes a new one when it needs it.
        highlightFramesetter_ = nullptr;
        auto rendered = renderedAttributedText();
        if (rendered) framesetter_ = CTFramesetterCreateWithAttributedString(rendered);
        needsFramesetter_ = false;
    }
    return framesetter_;
}

// Falls back to black, so callers such as renderedAttributedText can ask for the CGColor without
// testing for null.
std::shared_ptr<UIColor> DKAttributedLabel::textColor() const {
    auto color = UILabel::textColor();
    return color ? color : UIColor::blackColor();
}

void DKAttributedLabel::setTextColor(const std::shared_ptr<UIColor>& color) {
    auto previous = UILabel::textColor();
    UILabel::setTextColor(color);
    // Compares what the base class holds before and after the call. The comparison is by object,
    // so an equal colour in a different object also counts as a change. The framesetter has to go
    // because the text colour is baked into the rendered text.
    if (UILabel::textColor() != previous) {
        setNeedsFramesetter();
        setNeedsDisplay();
    }
}

void DKAttributedLabel::setHighlighted(bool highlighted) {
    UILabel::setHighlighted(highlighted);
    // Highlighting switches the text colour and the shadow in drawTextInRect. The layout stays
    // valid, since highlighted text has a framesetter of its own.
    setNeedsDisplay();
}

// Links.

void DKAttributedLabel::setDataDetectorTypes(DKDataDetectorTypes types) {
    // Text already in the label isn't searched again; new types count from the next setText. With
    // 0 the former detector stays where it is, and it is the test of dataDetectorTypes_ in setText
    // that keeps detection from running.
    willChangeValueForKey("dataDetectorTypes");
    dataDetectorTypes_ = types;
    didChangeValueForKey("dataDetectorTypes");
    if (types != 0) dataDetector_ = NSDataDetector::dataDetectorWithTypes(checkingTypesOf(types), nullptr);
}

std::shared_ptr<NSArray> DKAttributedLabel::detectedLinksInString(const std::shared_ptr<NSString>& string,
                                                                  NSRange range) const {
    // An empty array instead of null lets setText loop over the result without a test.
    if (!string || !dataDetector_) return NSArray::array();
    return dataDetector_->matchesInString(*string, 0, clampedRange(range, string->length()));
}

// Records the link and, if attributes are given, styles its range. The range is clamped for the
// styling but stored as it came, so a link reaching past the end of the text is still registered.
// The text must be set first, because setText empties the list.
void DKAttributedLabel::addLinkWithTextCheckingResult(const std::shared_ptr<NSTextCheckingResult>& result,
                                                      const std::shared_ptr<NSDictionary>& attributes) {
    if (!result) return;
    // Makes a new array instead of changing the old one, so a holder of the earlier array, such as
    // keptLinks in drawTextInRect, isn't affected.
    links_ = links_->arrayByAddingObject(result);
    if (attributes && attributedText_) {
        auto styled = attributedText_->mutableCopy();
        NSRange range = clampedRange(result->range(), styled->length());
        if (range.length > 0) styled->addAttributes(*attributes, range);
        setAttributedText(styled);
    }
}

// The shared way in for detected links and for the addLinkTo methods, giving them the label's
// normal link style.
void DKAttributedLabel::addLinkWithTextCheckingResult(const std::shared_ptr<NSTextCheckingResult>& result) {
    addLinkWithTextCheckingResult(result, linkAttributes_);
}

// Like its siblings below, wraps the target in a checking result of the matching type, which
// dispatchLink later uses to choose the delegate method.
void DKAttributedLabel::addLinkToURL(const std::shared_ptr<NSURL>& url, NSRange range) {
    addLinkWithTextCheckingResult(NSTextCheckingResult::linkCheckingResultWithRange(range, url));
}

void DKAttributedLabel::addLinkToAddress(const std::shared_ptr<NSDictionary>& addressComponents, NSRange range) {
    addLinkWithTextCheckingResult(NSTextCheckingResult::addressCheckingResultWithRange(range, addressComponents));
}

void DKAttributedLabel::addLinkToPhoneNumber(const std::shared_ptr<NSString>& phoneNumber, NSRange range) {
    addLinkWithTextCheckingResult(NSTextCheckingResult::phoneNumberCheckingResultWithRange(range, phoneNumber));
}

void DKAttributedLabel::addLinkToDate(const std::shared_ptr<NSDate>& date, NSRange range) {
    addLinkWithTextCheckingResult(NSTextCheckingResult::dateCheckingResultWithRange(range, date));
}

// A result with a time zone makes dispatchLink offer the date together with zone and duration
// before it tries the date alone.
void DKAttributedLabel::addLinkToDate(const std::shared_ptr<NSDate>& date, const std::shared_ptr<NSTimeZone>& timeZone,
                                      NSTimeInterval duration, NSRange range) {
    addLinkWithTextCheckingResult(NSTextCheckingResult::dateCheckingResultWithRange(range, date, timeZone, duration));
}

// Returns the stored object itself, not a copy, which lets the touch methods compare links by
// pointer. Where links overlap, the one added first wins.
std::shared_ptr<NSTextCheckingResult> DKAttributedLabel::linkAtCharacterIndex(int64_t index) const {
    // Negative values cover kCFNotFound, which is -1 and can come from Core Text; kNotFound comes
    // from characterIndexAtPoint.
    if (index < 0 || index == kNotFound) return nullptr;
    auto at = static_cast<std::size_t>(index);
    for (const auto& object : *links_) {
        auto link = as<NSTextCheckingResult>(object);
        NSRange range = link->range();
        if (range.location == NSNotFound) continue;
        // The end is excluded, so {5, 3} matches 5, 6 and 7 but not 8. Subtracting the location
        // avoids a sum that could overflow.
        if (at >= range.location && at - range.location < range.length) return link;
    }
    return nullptr;
}

std::shared_ptr<NSTextCheckingResult> DKAttributedLabel::linkAtPoint(CGPoint point) {
    return linkAtCharacterIndex(characterIndexAtPoint(point));
}

// A numberOfLines of 0 means no limit. With a limit of 3, five laid out lines give 3 and two give
// 2.
long DKAttributedLabel::visibleLineCount(std::size_t lineCount) const {
    auto count = static_cast<long>(lineCount);
    return numberOfLines() > 0 ? std::min(numberOfLines(), count) : count;
}

// Lays the text out again in the rectangle used for drawing and looks for the line under the
// point. Points outside the text, in gaps between lines or beside a line's text give kNotFound.
int64_t DKAttributedLabel::characterIndexAtPoint(CGPoint point) {
    if (!CGRectContainsPoint(bounds(), point)) return kNotFound;
    CGRect textRect = textRectForBounds(bounds(), numberOfLines());
    if (!CGRectContainsPoint(textRect, point) || !attributedText_) return kNotFound;
    auto setter = framesetter();
    if (!setter) return kNotFound;
    auto frame = CTFramesetterCreateFrame(setter, CFRangeMake(0, static_cast<CFIndex>(attributedText_->length())),
                                          CGPathCreateWithRect(textRect, nullptr), nullptr);
    if (!frame) return kNotFound;
    // Line origins are measured from the bottom left of the frame's rectangle with y upwards,
    // while touches count down from the top. With a text rect at y 10 and 40 high, a point at y 18
    // lies 8 below its top, so 32 above its bottom.
    CGFloat flippedY = textRect.size.height - (point.y - textRect.origin.y);
    CGFloat localX = point.x - textRect.origin.x;
    auto lines = CTFrameGetLines(frame);
    long count = visibleLineCount(lines.size());
    if (count == 0) return kNotFound;
    std::vector<CGPoint> origins(static_cast<std::size_t>(count));
    CTFrameGetLineOrigins(frame, CFRangeMake(0, count), origins.data());
    for (long i = 0; i < count; ++i) {
        const auto& line = lines[static_cast<std::size_t>(i)];
        CGPoint origin = origins[static_cast<std::size_t>(i)];
        CGFloat ascent = 0, descent = 0, leading = 0;
        CGFloat width = CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
        // Lines run from top to bottom. A point above this line's top wasn't in an earlier line
        // and can't be in a later one, so the search ends.
        if (flippedY > std::ceil(origin.y + ascent)) return kNotFound;
        if (flippedY >= std::floor(origin.y - descent) && localX >= origin.x && localX <= origin.x + width) {
            // Core Text wants the position relative to the line's own origin.
            return CTLineGetStringIndexForPosition(line, CGPointMake(localX - origin.x, flippedY - origin.y));
        }
    }
    return kNotFound;
}

// Layout.

CGRect DKAttributedLabel::textRectForBounds(CGRect bounds, long numberOfLines) {
    // Finds the rectangle in which the text is laid out so that it ends up where
    // verticalAlignment_ wants it. Frames fill from the top, so it is the top edge that decides.
    // The line limit matters just for the base class; here the whole text is measured.
    if (!attributedText_) return UILabel::textRectForBounds(bounds, numberOfLines);
    CGSize suggested = CTFramesetterSuggestFrameSizeWithConstraints(
        framesetter(), CFRangeMake(0, static_cast<CFIndex>(attributedText_->length())), nullptr, bounds.size, nullptr);
    // Going through float drops differences finer than its precision, so 40.0000000001 becomes 40
    // and not 41.
    CGFloat textHeight = std::ceil(static_cast<float>(suggested.height));
    if (textHeight >= bounds.size.height) return bounds;
    CGFloat diff = bounds.size.height - textHeight;
    CGRect rect = bounds;
    switch (verticalAlignment_) {
        case DKAttributedLabelVerticalAlignmentCenter:
            // With bounds 100 high and text 40 high, diff is 60: the top moves down by 30 and the
            // height becomes 70, so the rect reaches the bottom of the bounds and the text fills
            // 30 to 70.
            rect.origin.y = bounds.origin.y + std::floor(static_cast<float>(diff * 0.5));
            rect.size.height = textHeight + std::floor(static_cast<float>(diff * 0.5));
            break;
        case DKAttributedLabelVerticalAlignmentTop:
            break;
        case DKAttributedLabelVerticalAlignmentBottom:
            // The height stays that of the bounds, so the rect reaches below them, but the
            // measured text still ends at their bottom edge: 40 high in 100, it fills 60 to 100.
            rect.origin.y = bounds.origin.y + diff;
            break;
        default:
            rect.size.height = textHeight;
            break;
    }
    return rect;
}

CGSize DKAttributedLabel::sizeThatFits(CGSize size) {
    if (!attributedText_) return UILabel::sizeThatFits(size);
    auto setter = framesetter();
    // A single line is measured without a width limit, which gives its natural width even if it is
    // wider than the size asked about. drawTextInRect relies on this to see whether the text must
    // shrink.
    CGSize constraints{numberOfLines() == 1 ? kLargestFloat : size.width, kLargestFloat};
    CFRange range = CFRangeMake(0, static_cast<CFIndex>(attributedText_->length()));
    // Suggesting a size knows no line limit, so the text is first laid out in a path of unlimited
    // height to find where the last permitted line ends. If the limit is 2 and the second line
    // covers {18, 22}, the first 40 characters are measured.
    if (numberOfLines() > 1) {
        auto frame = CTFramesetterCreateFrame(
            setter, range, CGPathCreateWithRect(CGRectMake(0, 0, size.width, kLargestFloat), nullptr), nullptr);
        auto lines = frame ? CTFrameGetLines(frame) : std::vector<CTLineRef>();
        if (!lines.empty()) {
            auto last = std::min(static_cast<std::size_t>(numberOfLines()), lines.size()) - 1;
            CFRange lineRange = CTLineGetStringRange(lines[last]);
            range = CFRangeMake(0, lineRange.location + lineRange.length);
        }
    }
    CGSize suggested = CTFramesetterSuggestFrameSizeWithConstraints(setter, range, nullptr, constraints, nullptr);
    return {std::ceil(static_cast<float>(suggested.width)), std::ceil(static_cast<float>(suggested.height))};
}

// Drawing.

void DKAttributedLabel::drawTextInRect(CGRect rect) {
    if (!attributedText_) {
        UILabel::drawTextInRect(rect);
        return;
    }
    // Stays null unless the text is shrunk below, and so tells the end of the method whether there
    // is anything to restore.
    std::shared_ptr<NSAttributedString> keptText;
    std::shared_ptr<NSArray> keptLinks;
    if (adjustsFontSizeToFitWidth() && numberOfLines() >= 1) {
        CGFloat textWidth = sizeThatFits(CGSizeZero).width;
        if (numberOfLines() >= 2 && lineBreakMode() == NSLineBreakByWordWrapping) textWidth *= 1.1557273497909217;
        // Treats the lines as one long strip: a frame 100 wide with two lines offers 200.
        CGFloat availableWidth = frame().size.width * static_cast<CGFloat>(numberOfLines());
        if (textWidth > availableWidth && textWidth > 0) {
            // Both have to be saved, since the setText call below replaces the text and the list
            // of links. The link objects must also survive because a touch in progress compares
            // them by pointer.
            keptText = attributedText_;
            keptLinks = links_;
            auto shrunk = attributedText_->mutableCopy();
            // Collected during the enumeration and applied after it, so the string doesn't change
            // while it is being walked.
            std::vector<std::pair<NSRange, CTFontRef>> fonts;
            shrunk->enumerateAttributeInRange(
                kCTFontAttributeName, NSMakeRange(0, shrunk->length()), 0, [&](const id& value, NSRange range, bool&) {
                    auto font = as<CTFont>(value);
                    if (!font) return;
                    // Each font shrinks in the same proportion, rounded down to a whole size and
                    // held at the minimum: size 20 with 150 available for a width of 200 gives 15,
                    // and a minimum of 16 would raise that to 16.
                    float size =
                        std::max(std::floor(static_cast<float>(CTFontGetSize(font) * availableWidth / textWidth)),
                                 static_cast<float>(minimumFontSize()));
                    // No font of that size (a label of no width): the run keeps its font.
                    if (auto smaller = CTFontCreateCopyWithSize(font, size)) fonts.emplace_back(range, smaller);
                });
            for (const auto& [range, font] : fonts) shrunk->addAttribute(kCTFontAttributeName, font, range);
            setText(id(shrunk));
        }
    }

    auto context = UIGraphicsGetCurrentContext();
    // Without a current context nothing is drawn, but the text may have been shrunk above, so
    // restoring it stands outside this block.
    if (context) {
        CGContextSaveGState(context);
        // The text matrix isn't part of the saved graphics state, so one left by earlier drawing
        // has to be reset here or it would distort the glyphs.
        CGContextSetTextMatrix(context, CGAffineTransformIdentity);
        // Moves the origin to the bottom and turns the y axis upwards, as Core Text expects;
        // otherwise the text would appear upside down.
        CGContextTranslateCTM(context, 0, rect.size.height);
        CGContextScaleCTM(context, 1, -1);

        CFRange textRange = CFRangeMake(0, static_cast<CFIndex>(attributedText_->length()));
        CGRect textRect = textRectForBounds(rect, numberOfLines());
        // Moves the origin on to the bottom edge of the text rect, in the flipped axis. In a rect
        // 100 high, the centred case with y 30 and height 70 moves by 0, and the bottom case with
        // y 60 and height 100 moves by -60, that is, downwards.
        CGContextTranslateCTM(context, 0, rect.size.height - textRect.origin.y - textRect.size.height);

        if (shadowColor() && !isHighlighted()) {
            CGContextSetShadowWithColor(context, shadowOffset(), shadowRadius_, shadowColor()->CGColor());
        }
        if (highlightedTextColor() && isHighlighted()) {
            auto highlighted = renderedAttributedText()->mutableCopy();
            // Covers the whole text, so links and separately coloured runs take the highlighted
            // colour too.
            highlighted->addAttribute(kCTForegroundColorAttributeName, highlightedTextColor()->CGColor(),
                                      NSMakeRange(0, highlighted->length()));
            std::shared_ptr<NSAttributedString> highlightedText = highlighted->copy();
            // Called for its effect, not its result: if the text has changed, it clears the stale
            // highlightFramesetter_ that the next line would otherwise reuse.
            framesetter();
            if (!highlightFramesetter_)
                highlightFramesetter_ = CTFramesetterCreateWithAttributedString(highlightedText);
            drawFramesetter(highlightFramesetter_, highlightedText, textRange, textRect, context);
        } else {
            auto setter = framesetter();
            drawFramesetter(setter, renderedAttributedText(), textRange, textRect, context);
        }
        CGContextRestoreGState(context);
    }

    if (keptText) {
        // Restoring through setText: would rebuild the links by detection and
        // lose the ones added by hand: they come back as they were.
        setText(id(keptText));
        links_ = keptLinks;
    }
}

// Draws in layers: run backgrounds first, then the visible lines, then strike lines on top of the
// glyphs. The context must already be flipped and moved to the text rect, as drawTextInRect does.
// The text must be the one the framesetter was made from, because the ellipsis takes its
// attributes and characters by index.
void DKAttributedLabel::drawFramesetter(const CTFramesetterRef& framesetter,
                                        const std::shared_ptr<NSAttributedString>& text, CFRange textRange, CGRect rect,
                                        const CGContextRef& context) {
    if (!framesetter || !text) return;
    auto frame = CTFramesetterCreateFrame(framesetter, textRange, CGPathCreateWithRect(rect, nullptr), nullptr);
    if (!frame) return;
    drawBackground(frame, rect, context);

    auto lines = CTFrameGetLines(frame);
    long count = visibleLineCount(lines.size());
    long mode = static_cast<long>(lineBreakMode());
    bool truncates = mode == NSLineBreakByTruncatingHead || mode == NSLineBreakByTruncatingTail ||
                     mode == NSLineBreakByTruncatingMiddle;
    // One element at least keeps the buffer valid when there are no lines.
    std::vector<CGPoint> origins(static_cast<std::size_t>(std::max(count, 1L)));
    if (count > 0) CTFrameGetLineOrigins(frame, CFRangeMake(0, count), origins.data());
    for (long i = 0; i < count; ++i) {
        const auto& line = lines[static_cast<std::size_t>(i)];
        CGPoint origin = origins[static_cast<std::size_t>(i)];
        CGContextSetTextPosition(context, origin.x, origin.y);
        CFRange lineRange = CTLineGetStringRange(line);
        bool lastLine = i == count - 1;
        // Cutting concerns the last visible line, and just when text remains after it. In a text
        // of 50 characters, a last line of {20, 15} ends at 35 and gets an ellipsis; one that ends
        // at 50 is drawn as it is.
        if (!(lastLine && truncates && !(lineRange.location == 0 && lineRange.length == 0) &&
              lineRange.location + lineRange.length < textRange.location + textRange.length)) {
            CTLineDraw(line, context);
            continue;
        }
        // With several lines the ellipsis goes at the end of the last one, since the text goes on
        // after it; the head and middle modes take effect with a single line.
        long truncationMode = count == 1 ? mode : static_cast<long>(NSLineBreakByTruncatingTail);
        // The ellipsis copies the attributes of the character at the place where it will stand.
        // For a line of {20, 15} that is 34 at the tail, 20 at the head and 27 in the middle.
        CFIndex tokenPosition = lineRange.location + lineRange.length - 1;
        CTLineTruncationType type = kCTLineTruncationEnd;
        if (truncationMode == NSLineBreakByTruncatingHead) {
            tokenPosition = lineRange.location;
            type = kCTLineTruncationStart;
        } else if (truncationMode == NSLineBreakByTruncatingMiddle) {
            tokenPosition = lineRange.location + lineRange.length / 2;
            type = kCTLineTruncationMiddle;
        }
        auto tokenAttributes = text->attributesAtIndex(static_cast<std::size_t>(tokenPosition));
        auto token = std::make_shared<NSAttributedString>(NSStr("\u2026"), tokenAttributes);
        auto tokenLine = CTLineCreateWithAttributedString(token);

        auto shown = text->attributedSubstringFromRange(NSMakeRange(static_cast<std::size_t>(lineRange.location),
                                                                    static_cast<std::size_t>(lineRange.length)))
                         ->mutableCopy();
        // A line ending in a line break would otherwise put the ellipsis after the break, on a
        // line of its own.
        if (shown->length() > 0 && NSCharacterSet::newlineCharacterSet()->characterIsMember(
                                       shown->string()->characterAtIndex(shown->length() - 1))) {
            shown->deleteCharactersInRange(NSMakeRange(shown->length() - 1, 1));
        }
        // The ellipsis is appended in any case, because CTLineCreateTruncatedLine cuts just those
        // lines that are too wide. A short line, such as one ended by a paragraph break, would
        // show no sign that text is missing.
        shown->appendAttributedString(*token);
        auto truncated = CTLineCreateTruncatedLine(CTLineCreateWithAttributedString(shown->copy()), rect.size.width,
                                                   type, tokenLine);
        // Core Text returns null when the width can't even hold the ellipsis, which is then drawn
        // by itself.
        CTLineDraw(truncated ? truncated : tokenLine, context);
    }
    drawStrike(frame, rect, context);
}

// Runs without a fill or stroke colour are passed over. Each of the others gets its own rounded
// box, so neighbouring runs with different attributes have separate boxes.
void DKAttributedLabel::drawBackground(const CTFrameRef& frame, CGRect, const CGContextRef& context) {
    forEachRun(frame, [&](const CTLineRef& line, const CTRunRef& run, CGPoint origin, const NSDictionary& attributes) {
        auto fill = as<CGColor>(attributes.objectForKey(kDKBackgroundFillColorAttributeName));
        auto stroke = as<CGColor>(attributes.objectForKey(kDKBackgroundStrokeColorAttributeName));
        if (!fill && !stroke) return;
        auto radius = as<NSNumber>(attributes.objectForKey(kDKBackgroundCornerRadiusAttributeName));
        auto lineWidth = as<NSNumber>(attributes.objectForKey(kDKBackgroundLineWidthAttributeName));
        CGFloat cornerRadius = radius ? radius->floatValue() : 0;
        CGFloat inset = lineWidth ? lineWidth->floatValue() : 0;

        CGRect box = runBox(line, run, origin, context);
        // The box first grows by 1 at each side and 3 above and below, then shrinks by the line
        // width on every edge. A run of 40 by 16 becomes 42 by 22, and with a line width of 2 it
        // ends as 38 by 18.
        box = CGRectInset(CGRectInset(box, -1, -3), inset, inset);
        auto path = CGPathCreateMutable();
        CGPathAddRoundedRect(path, nullptr, box, cornerRadius, cornerRadius);
        CGContextSetLineJoin(context, kCGLineJoinRound);
        if (fill) {
            CGContextSetFillColorWithColor(context, fill);
            CGContextAddPath(context, path);
            CGContextFillPath(context);
        }
        if (stroke) {
            CGContextSetStrokeColorWithColor(context, stroke);
            // Filling consumes the context's current path, so it has to be added again for the
            // stroke.
            CGContextAddPath(context, path);
            CGContextStrokePath(context);
        }
    });
}

// Draws a line through each run whose strike attribute is true, using the same box as the
// backgrounds.
void DKAttributedLabel::drawStrike(const CTFrameRef& frame, CGRect, const CGContextRef& context) {
    forEachRun(frame, [&](const CTLineRef& line, const CTRunRef& run, CGPoint origin, const NSDictionary& attributes) {
        auto strike = as<NSNumber>(attributes.objectForKey(kDKStrikeOutAttributeName));
        if (!strike || !strike->boolValue()) return;

        CGRect box = runBox(line, run, origin, context);
        CGFloat ascent = 0, descent = 0, leading = 0;
        // Measured again because runBox returns ascent and descent just as a sum, and the shifts
        // below need the ascent alone.
        CTRunGetTypographicBounds(run, CFRangeMake(0, 0), &ascent, &descent, &leading);
        auto superscript = as<NSNumber>(attributes.objectForKey(kCTSuperscriptAttributeName));
        if (superscript && superscript->intValue() == -1) box.origin.y += ascent * 0.25;
        if (superscript && superscript->intValue() == 1) box.origin.y += ascent * static_cast<double>(-0.47f);

        // Comes from the run as it was laid out, so the line matches the text in a highlighted
        // label and in a pressed link as well. Runs without a colour get black.
        auto color = as<CGColor>(attributes.objectForKey(kCTForegroundColorAttributeName));
        CGContextSetStrokeColorWithColor(context, color ? color : UIColor::blackColor()->CGColor());
        UIFontRef labelFont = font();
        // The thickness comes from the label's font, not the run's, so strike lines in text of
        // mixed sizes are equally thick.
        CGContextSetLineWidth(
            context, CTFontGetUnderlineThickness(CTFontCreateWithName(labelFont->fontName(), labelFont->pointSize())));
        // Half the height of the box, rounded to a whole unit: a box from 10.2 with a height of 18
        // has its middle at 19.2 and is struck at 19.
        CGFloat strikeY = std::round(static_cast<float>(box.origin.y + box.size.height * 0.5));
        CGContextMoveToPoint(context, box.origin.x, strikeY);
        CGContextAddLineToPoint(context, box.origin.x + box.size.width, strikeY);
        CGContextStrokePath(context);
    });
}

// Touches.

void DKAttributedLabel::setLinkActive(bool active, const std::shared_ptr<NSTextCheckingResult>& result) {
    // Without active attributes a press leaves the look unchanged; the touch methods still track
    // and report the link.
    if (!result || !activeLinkAttributes_ || activeLinkAttributes_->count() == 0) return;
    if (active) {
        // Saved on the first activation alone. touchesMoved calls this repeatedly, and a second
        // save would store the pressed style as the normal one, which could then not be undone.
        if (!inactiveAttributedText_) inactiveAttributedText_ = attributedText_;
        if (!inactiveAttributedText_) return;
        auto styled = inactiveAttributedText_->mutableCopy();
        NSRange range = clampedRange(result->range(), styled->length());
        if (range.length > 0) styled->addAttributes(*activeLinkAttributes_, range);
        // Uses setAttributedText and not setText, which would replace the links and break the
        // pointer comparison in the touch methods.
        setAttributedText(styled);
        setNeedsDisplay();
    } else if (inactiveAttributedText_) {
        // Clearing the saved text afterwards marks the link as inactive, so further calls do
        // nothing until the next activation.
        setAttributedText(inactiveAttributedText_);
        inactiveAttributedText_ = nullptr;
        setNeedsDisplay();
    }
}

// Offers the link to the delegate method for its type, and falls back to the general one if that
// reports it as not handled. The link must not be null; touchesEnded makes sure of that.
void DKAttributedLabel::dispatchLink(const std::shared_ptr<NSTextCheckingResult>& link) {
    auto listener = delegate();
    if (!listener) return;
    bool handled = false;
    switch (link->resultType()) {
        case NSTextCheckingTypeDate:
            // A date with a time zone has up to three chances: with zone and duration, then as a
            // date alone, and last through the general method.
            if (link->timeZone()) {
                handled = listener->attributedLabelDidSelectLinkWithDate(*this, link->date(), link->timeZone(),
                                                                         link->duration());
            }
            if (!handled) handled = listener->attributedLabelDidSelectLinkWithDate(*this, link->date());
            break;
        case NSTextCheckingTypeAddress:
            handled = listener->attributedLabelDidSelectLinkWithAddress(*this, link->addressComponents());
            break;
        case NSTextCheckingTypeLink:
            handled = listener->attributedLabelDidSelectLinkWithURL(*this, link->URL());
            break;
        case NSTextCheckingTypePhoneNumber:
            handled = listener->attributedLabelDidSelectLinkWithPhoneNumber(*this, link->phoneNumber());
            break;
        default:
            break;
    }
    if (!handled) listener->attributedLabelDidSelectLinkWithTextCheckingResult(*this, link);
}

// Decides who owns the touch. On a link the label keeps the whole sequence to itself; elsewhere
// activeLink_ is null and this and the later events go to the base class. Just the first touch is
// looked at, in keeping with multiple touch being turned off in commonInit.
void DKAttributedLabel::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    activeLink_ = touches.empty() ? nullptr : linkAtPoint(touches.front()->locationInView(this));
    if (activeLink_) {
        setLinkActive(true, activeLink_);
    } else {
        UILabel::touchesBegan(touches, event);
    }
}

void DKAttributedLabel::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (activeLink_) {
        auto under = touches.empty() ? nullptr : linkAtPoint(touches.front()->locationInView(this));
        // The pressed style goes away when the finger leaves the link and returns when it comes
        // back, since activeLink_ itself doesn't change during a move.
        setLinkActive(under == activeLink_, activeLink_);
    } else {
        UILabel::touchesMoved(touches, event);
    }
}

void DKAttributedLabel::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (activeLink_) {
        auto under = touches.empty() ? nullptr : linkAtPoint(touches.front()->locationInView(this));
        // Reports the link when the finger lifts on the one where it started. The comparison is by
        // pointer, so if setText has replaced the links during the touch, nothing is reported.
        if (under == activeLink_) {
            // The normal style is back before the delegate runs, so a delegate that reads or
            // replaces the text doesn't meet the pressed version.
            setLinkActive(false, activeLink_);
            dispatchLink(activeLink_);
        }
    } else {
        UILabel::touchesEnded(touches, event);
    }
}

void DKAttributedLabel::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (activeLink_) {
        // A cancelled touch undoes the pressed style but reports nothing.
        setLinkActive(false, activeLink_);
    } else {
        UILabel::touchesCancelled(touches, event);
    }
}
