// The properties of the UI kit's classes read from interface files: every
// property of the format set to a value other than its default and read back
// through the class's getters, and a file that sets nothing giving the
// defaults a view made in code has.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Foundation/NSString.h"
#include "NibTestSupport.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace nib_property_tests {

using nib_test_support::FixtureImages;
using nib_test_support::loadFixture;

// Values as text, so that one table holds every kind.
std::string text(CGFloat value) {
    // %g keeps six significant digits, so 128 / 255 becomes "0.501961" and 14 becomes "14" with no
    // trailing zeros. A long result such as "-1.79769e+308" takes 13 characters, well inside the
    // buffer. Values that differ only past the sixth digit read as equal.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}
// The overload is picked by the getter's return type. A plain int argument would be ambiguous
// between the CGFloat, bool and long versions, and a scoped enum fits none of them, so the tables
// cast enum values to long first.
std::string text(bool value) { return value ? "yes" : "no"; }
std::string text(long value) { return std::to_string(value); }
std::string text(CGRect rect) { return NSStringFromCGRect(rect)->text(); }
std::string text(CGSize size) { return NSStringFromCGSize(size)->text(); }
std::string text(UIEdgeInsets insets) { return NSStringFromUIEdgeInsets(insets)->text(); }
std::string text(const std::shared_ptr<NSString>& string) { return string ? string->text() : "nil"; }
std::string text(const std::shared_ptr<UIColor>& color) {
    if (!color) return "nil";
    CGFloat red, green, blue, alpha;
    // The four components are read only after getRed reports success; a colour it cannot express
    // that way becomes a text that matches no expected value, instead of uninitialised numbers.
    if (!color->getRed(&red, &green, &blue, &alpha)) return "not rgb";
    return "rgba " + text(red) + " " + text(green) + " " + text(blue) + " " + text(alpha);
}
std::string text(const std::shared_ptr<UIFont>& font) {
    // Name and size in one text, such as "HelveticaNeue-Bold 14", so a font that is right in one
    // and wrong in the other still fails.
    return font ? font->fontName() + " " + text(font->pointSize()) : "nil";
}
// An image by the name it was found under in the main bundle.
std::string text(const std::shared_ptr<UIImage>& image) {
    if (!image) return "nil";
    // The comparison is of pointers, not pixels: it counts on imageNamed handing out the same
    // object for the same name while the main bundle stays the same. Both spellings are tried
    // because "dot" and "dot.png" may be separate lookups.
    for (std::string name : {"dot", "ring"}) {
        if (image == UIImage::imageNamed(name) || image == UIImage::imageNamed(name + ".png")) return name;
    }
    // A loaded image that is neither of the two fixtures is told apart from a missing one, which
    // reads "nil".
    return "another image";
}

using Objects = std::map<std::string, id>;

// Names are given to the top-level objects by position, so ids must list them in the order the
// fixture yields them; two names swapped would pair an object with the wrong expectations.
Objects loadByIdentity(const std::string& file, const std::vector<std::string>& ids) {
    // The fixtures used here are loaded without an owner.
    auto objects = loadFixture(file, nullptr);
    EXPECT_EQ(objects.size(), ids.size());
    Objects byId;
    // A wrong count has already been reported as a non-fatal failure, so the loop stops at the
    // shorter of the two lists. A name left without an object then makes the later at() throw
    // instead of reading a null object.
    for (std::size_t i = 0; i < ids.size() && i < objects.size(); ++i) byId[ids[i]] = objects[i];
    return byId;
}

// One row of the table. The reader hides both the class of the object and the type of the value,
// which lets views, labels and buttons share one array and one loop.
struct PropertyCase {
    const char* object;
    const char* property;
    std::function<std::string(const id&)> read;
    std::string expected;
};

// T is named by the caller and Read is deduced from the lambda. The result takes an untyped
// object, casts it to T, calls the getter and turns the value into text with the overload that
// fits its type.
template <class T, class Read>
std::function<std::string(const id&)> reader(Read read) {
    return [read](const id& object) {
        auto typed = as<T>(object);
        // An object of another class gives a text that cannot match, so a fixture built with the
        // wrong class fails its rows with a readable reason and is not dereferenced as null.
        return typed ? text(read(*typed)) : std::string("not a ") + typeid(T).name();
    };
}

TEST(UINibProperties, EveryPropertyOfTheFormatReachesItsGetter) {
    // Has to exist before the fixture is loaded and until the last row is read: the image names
    // are looked up in the main bundle while loading and again when an image is turned into text.
    FixtureImages images;
    auto objects = loadByIdentity(
        "NibProperties", {"view", "control", "label", "systemLabel", "image", "button", "roundedButton", "window"});
    // Expected values are written as text() would print them. Enum constants go through the same
    // cast and overload as the value read, so no row depends on their numbers, and the alpha of
    // 128 / 255 is rounded on both sides alike. The frame row, for instance, expects exactly "{{1,
    // 2}, {30, 40}}". A button state the file leaves out is checked as well: the background image
    // for the normal state must read "nil" although the selected state has one.
    const PropertyCase cases[] = {
        {"view", "frame", reader<UIView>([](UIView& v) { return v.frame(); }), "{{1, 2}, {30, 40}}"},
        {"view", "autoresizing", reader<UIView>([](UIView& v) { return static_cast<long>(v.autoresizingMask()); }),
         text(static_cast<long>(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                UIViewAutoresizingFlexibleBottomMargin))},
        {"view", "backgroundColor", reader<UIView>([](UIView& v) { return v.backgroundColor(); }),
         "rgba 1 0 0 " + text(128 / 255.0)},
        {"view", "alpha", reader<UIView>([](UIView& v) { return v.alpha(); }), "0.5"},
        {"view", "hidden", reader<UIView>([](UIView& v) { return v.isHidden(); }), "yes"},
        {"view", "opaque", reader<UIView>([](UIView& v) { return v.isOpaque(); }), "no"},
        {"view", "clipsToBounds", reader<UIView>([](UIView& v) { return v.clipsToBounds(); }), "yes"},
        {"view", "userInteractionEnabled", reader<UIView>([](UIView& v) { return v.isUserInteractionEnabled(); }),
         "no"},
        {"view", "multipleTouchEnabled", reader<UIView>([](UIView& v) { return v.isMultipleTouchEnabled(); }), "yes"},
        {"view", "exclusiveTouch", reader<UIView>([](UIView& v) { return v.isExclusiveTouch(); }), "yes"},
        {"view", "tag", reader<UIView>([](UIView& v) { return v.tag(); }), "42"},
        {"view", "contentMode", reader<UIView>([](UIView& v) { return static_cast<long>(v.contentMode()); }),
         text(static_cast<long>(UIViewContentMode::BottomRight))},

        {"control", "enabled", reader<UIControl>([](UIControl& c) { return c.isEnabled(); }), "no"},
        {"control", "selected", reader<UIControl>([](UIControl& c) { return c.isSelected(); }), "yes"},
        {"control", "highlighted", reader<UIControl>([](UIControl& c) { return c.isHighlighted(); }), "yes"},
        {"control", "contentHorizontalAlignment",
         reader<UIControl>([](UIControl& c) { return static_cast<long>(c.contentHorizontalAlignment()); }),
         text(static_cast<long>(UIControlContentHorizontalAlignmentRight))},
        {"control", "contentVerticalAlignment",
         reader<UIControl>([](UIControl& c) { return static_cast<long>(c.contentVerticalAlignment()); }),
         text(static_cast<long>(UIControlContentVerticalAlignmentBottom))},

        {"label", "text", reader<UILabel>([](UILabel& l) { return l.text(); }), "Gate 12"},
        {"label", "font", reader<UILabel>([](UILabel& l) { return l.font(); }), "HelveticaNeue-Bold 14"},
        {"label", "textColor", reader<UILabel>([](UILabel& l) { return l.textColor(); }), "rgba 1 0 0 1"},
        {"label", "highlightedTextColor", reader<UILabel>([](UILabel& l) { return l.highlightedTextColor(); }),
         "rgba 0.25 0.25 0.25 1"},
        {"label", "textAlignment", reader<UILabel>([](UILabel& l) { return static_cast<long>(l.textAlignment()); }),
         text(static_cast<long>(NSTextAlignmentRight))},
        {"label", "numberOfLines", reader<UILabel>([](UILabel& l) { return l.numberOfLines(); }), "3"},
        {"label", "lineBreakMode", reader<UILabel>([](UILabel& l) { return static_cast<long>(l.lineBreakMode()); }),
         text(static_cast<long>(NSLineBreakByTruncatingHead))},
        {"label", "shadowColor", reader<UILabel>([](UILabel& l) { return l.shadowColor(); }), "rgba 0 1 0 1"},
        {"label", "shadowOffset", reader<UILabel>([](UILabel& l) { return l.shadowOffset(); }), "{1, -2}"},
        {"label", "adjustsFontSizeToFitWidth",
         reader<UILabel>([](UILabel& l) { return l.adjustsFontSizeToFitWidth(); }), "yes"},
        {"label", "minimumScaleFactor", reader<UILabel>([](UILabel& l) { return l.minimumScaleFactor(); }), "0.5"},
        {"label", "minimumFontSize", reader<UILabel>([](UILabel& l) { return l.minimumFontSize(); }), "9"},
        {"label", "enabled", reader<UILabel>([](UILabel& l) { return l.isEnabled(); }), "no"},
        {"label", "highlighted", reader<UILabel>([](UILabel& l) { return l.isHighlighted(); }), "yes"},
        // A key of the view's that the label's default would otherwise replace.
        {"label", "userInteractionEnabled", reader<UILabel>([](UILabel& l) { return l.isUserInteractionEnabled(); }),
         "yes"},
        {"systemLabel", "font", reader<UILabel>([](UILabel& l) { return l.font(); }),
         text(UIFont::systemFontOfSize(13))},

        {"image", "image", reader<UIImageView>([](UIImageView& i) { return i.image(); }), "dot"},
        {"image", "highlightedImage", reader<UIImageView>([](UIImageView& i) { return i.highlightedImage(); }), "ring"},

        {"button", "buttonType", reader<UIButton>([](UIButton& b) { return static_cast<long>(b.buttonType()); }),
         text(static_cast<long>(UIButtonTypeCustom))},
        {"button", "title normal", reader<UIButton>([](UIButton& b) { return b.titleForState(UIControlStateNormal); }),
         "Go"},
        {"button", "title disabled",
         reader<UIButton>([](UIButton& b) { return b.titleForState(UIControlStateDisabled); }), "Wait"},
        {"button", "titleColor highlighted",
         reader<UIButton>([](UIButton& b) { return b.titleColorForState(UIControlStateHighlighted); }), "rgba 0 0 1 1"},
        {"button", "titleShadowColor normal",
         reader<UIButton>([](UIButton& b) { return b.titleShadowColorForState(UIControlStateNormal); }),
         "rgba 0 0 0 1"},
        {"button", "image normal", reader<UIButton>([](UIButton& b) { return b.imageForState(UIControlStateNormal); }),
         "dot"},
        {"button", "backgroundImage selected",
         reader<UIButton>([](UIButton& b) { return b.backgroundImageForState(UIControlStateSelected); }), "ring"},
        {"button", "backgroundImage normal (none of its own)",
         reader<UIButton>([](UIButton& b) { return b.backgroundImageForState(UIControlStateNormal); }), "nil"},
        {"button", "font", reader<UIButton>([](UIButton& b) { return b.titleLabel()->font(); }),
         text(UIFont::boldSystemFontOfSize(18))},
        {"button", "contentEdgeInsets", reader<UIButton>([](UIButton& b) { return b.contentEdgeInsets(); }),
         "{1, 2, 3, 4}"},
        {"button", "titleEdgeInsets", reader<UIButton>([](UIButton& b) { return b.titleEdgeInsets(); }),
         "{5, 6, 7, 8}"},
        {"button", "imageEdgeInsets", reader<UIButton>([](UIButton& b) { return b.imageEdgeInsets(); }),
         "{-1, -2, -3, -4}"},
        {"button", "adjustsImageWhenHighlighted",
         reader<UIButton>([](UIButton& b) { return b.adjustsImageWhenHighlighted(); }), "no"},
        {"button", "adjustsImageWhenDisabled",
         reader<UIButton>([](UIButton& b) { return b.adjustsImageWhenDisabled(); }), "no"},
        {"button", "showsTouchWhenHighlighted",
         reader<UIButton>([](UIButton& b) { return b.showsTouchWhenHighlighted(); }), "yes"},
        {"button", "reversesTitleShadowWhenHighlighted",
         reader<UIButton>([](UIButton& b) { return b.reversesTitleShadowWhenHighlighted(); }), "yes"},
        {"roundedButton", "buttonType", reader<UIButton>([](UIButton& b) { return static_cast<long>(b.buttonType()); }),
         text(static_cast<long>(UIButtonTypeRoundedRect))},

        {"window", "frame", reader<UIWindow>([](UIWindow& w) { return w.frame(); }), "{{0, 0}, {320, 480}}"},
        {"window", "hidden", reader<UIWindow>([](UIWindow& w) { return w.isHidden(); }), "no"},
    };
    // The rows are checked with non-fatal expectations, so a wrong property does not hide the ones
    // after it.
    for (const auto& c : cases) {
        // Adds the object and property, such as "label shadowOffset", to a failure, since the
        // failing line is the same for the whole table.
        SCOPED_TRACE(std::string(c.object) + " " + c.property);
        EXPECT_EQ(c.read(objects.at(c.object)), c.expected);
    }
}

// A file that sets nothing gives what initWithFrame gives: the label's,
// image view's, button's and window's own defaults included.
TEST(UINibProperties, KeysTheFileDoesNotHoldKeepTheDefaultsOfCode) {
    // No image is compared in this test, so it loads without the fixture images in the main
    // bundle.
    auto objects = loadByIdentity("NibDefaults", {"view", "control", "label", "image", "button", "window"});
    // Keyed by the same names as the loaded objects, so the two can be matched up. The views are
    // made with an empty rectangle, which means the frame of a file object without a frame has to
    // read as zero too.
    const std::map<std::string, std::function<id()>> madeInCode{
        {"view", [] { return UIView::make<UIView>(CGRectZero); }},
        {"control", [] { return UIView::make<UIControl>(CGRectZero); }},
        {"label", [] { return UIView::make<UILabel>(CGRectZero); }},
        {"image", [] { return UIView::make<UIImageView>(CGRectZero); }},
        {"button", [] { return UIView::make<UIButton>(CGRectZero); }},
        {"window", [] { return UIView::make<UIWindow>(CGRectZero); }},
    };
    // Readers applied to both objects of a pair; the expected text is whatever the one made in
    // code gives, so no default is spelled out here. They take a UIView reference, which lets one
    // list serve the six classes.
    const std::function<std::string(UIView&)> viewReaders[] = {
        [](UIView& v) { return text(v.frame()); },
        [](UIView& v) { return text(v.isHidden()); },
        [](UIView& v) { return text(v.isOpaque()); },
        [](UIView& v) { return text(v.isUserInteractionEnabled()); },
        [](UIView& v) { return text(static_cast<long>(v.contentMode())); },
        [](UIView& v) { return text(v.backgroundColor()); },
        [](UIView& v) { return text(v.alpha()); },
        [](UIView& v) { return text(v.clipsToBounds()); },
        [](UIView& v) { return text(static_cast<long>(v.autoresizingMask())); },
        [](UIView& v) {
            // For an object that is not a label this gives an empty text on both sides, so the
            // comparison holds trivially there and has meaning for labels.
            auto label = dynamic_cast<UILabel*>(&v);
            return label ? text(label->textColor()) + " " + text(label->font()) : "";
        },
        [](UIView& v) {
            // The same arrangement for buttons: the default title colour is compared when the cast
            // succeeds, and two empty texts otherwise.
            auto button = dynamic_cast<UIButton*>(&v);
            return button ? text(button->titleColorForState(UIControlStateNormal)) : "";
        },
    };
    for (const auto& [name, make] : madeInCode) {
        SCOPED_TRACE(name);
        // Both sides are viewed as UIView because the readers take that type; the class itself is
        // compared separately below.
        auto fromFile = as<UIView>(objects.at(name));
        auto fromCode = as<UIView>(make());
        // Fatal, because the next lines dereference the pointer. It ends the whole test, not just
        // this class.
        ASSERT_TRUE(fromFile);
        // The readers alone could not be relied on to notice a wrong class: a plain view loaded in
        // place of a control might agree on each of them.
        EXPECT_EQ(fromFile->className(), fromCode->className());
        for (std::size_t i = 0; i < std::size(viewReaders); ++i) {
            // Names the failing reader by its index in viewReaders: 0 is the frame, 8 the
            // autoresizing mask, 9 the label's colour and font, 10 the button's title colour.
            SCOPED_TRACE(i);
            EXPECT_EQ(viewReaders[i](*fromFile), viewReaders[i](*fromCode));
        }
    }
}

}  // namespace nib_property_tests
