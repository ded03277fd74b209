/*
 * Holds the schema as constant tables and answers lookups in them by scanning rows for exact,
 * case-sensitive names. The tables refer to each other by name: a class row names its superclass,
 * a property row names its class and, for enumerated values and masks, a group of rows in the
 * enumeration table. A lookup of a property therefore climbs from class to superclass, and the row
 * it finds supplies the enumeration name to use in the value lookups. Nothing here changes at run
 * time, so the functions can be called in any order, and the row pointers and spans they return
 * stay valid for the whole run.
 */
#include "NibSchema.h"

#include <algorithm>

namespace nibc {

// The tables' own shorthands stay in a namespace of their own.
namespace tables {

using enum ValueType;
// ValueType's enumerators are all visible unqualified through the using declaration above, but
// Shape's are not: just the three constants here have short names. A row that needs another Shape
// must qualify it or get a further constant.
constexpr Shape PerState = Shape::PerState;
constexpr Shape Array = Shape::Array;
// The columns are positional, so a row has to spell out One whenever it fills a later column, as
// UILabel's textAlignment does to reach its enumeration name. Rows that stop after the type, such
// as UIView's frame, take whatever PropertyRow gives the remaining members by default.
constexpr Shape One = Shape::One;
// Fills the enumeration column in rows that go on to a range. UIView's alpha has no enumeration
// and the range 0 to 1; UILabel's numberOfLines gives just the lower bound 0 and leaves the upper
// one to PropertyRow's default. Because this is a null pointer, code must test a row's enumeration
// before handing it to findEnumValue or enumNames: building a string_view from null is undefined
// behaviour.
constexpr const char* kNoEnumeration = nullptr;

// The tables are laid out by hand as columns.
// clang-format off

// The classes, each after its superclass.
constexpr ClassRow kClasses[] = {
    // class            superclass
    {"UIView",            nullptr},
    {"UIWindow",          "UIView"},
    {"UIControl",         "UIView"},
    {"UILabel",           "UIView"},
    {"UIImageView",       "UIView"},
    {"UITableViewCell",   "UIView"},
    {"UIButton",          "UIControl"},
    {"UINavigationBar",   "UIView"},
    {"UIScrollView",      "UIView"},
    {"UIPageControl",     "UIControl"},
    {"UITableView",       "UIScrollView"},
    {"UITextField",       "UIControl"},
    {"UITextView",        "UIScrollView"},
    {"UIToolbar",         "UIView"},
    {"UISegmentedControl", "UIControl"},
    {"UISlider",          "UIControl"},
    {"UIActivityIndicatorView", "UIView"},
    {"UIWebView",         "UIView"},
};

// The properties of each class; a subclass has its superclasses' too. A property
// is listed once its class's initWithCoder reads it.
constexpr PropertyRow kProperties[] = {
    // class             property                              type      shape     enumeration, range
    {"UIView",             "frame",                               Rect},
    {"UIView",             "autoresizing",                        Mask,     One,      "autoresizing"},
    {"UIView",             "backgroundColor",                     Color},
    {"UIView",             "alpha",                               Real,     One,      kNoEnumeration, 0, 1},
    {"UIView",             "hidden",                              Boolean},
    {"UIView",             "opaque",                              Boolean},
    {"UIView",             "clipsToBounds",                       Boolean},
    {"UIView",             "userInteractionEnabled",              Boolean},
    {"UIView",             "multipleTouchEnabled",                Boolean},
    {"UIView",             "exclusiveTouch",                      Boolean},
    {"UIView",             "tag",                                 Integer},
    {"UIView",             "contentMode",                         Enum,     One,      "contentMode"},

    {"UIControl",          "enabled",                             Boolean},
    {"UIControl",          "selected",                            Boolean},
    {"UIControl",          "highlighted",                         Boolean},
    {"UIControl",          "contentHorizontalAlignment",          Enum,     One,      "contentHorizontalAlignment"},
    {"UIControl",          "contentVerticalAlignment",            Enum,     One,      "contentVerticalAlignment"},

    {"UILabel",            "text",                                String},
    {"UILabel",            "font",                                Font},
    {"UILabel",            "textColor",                           Color},
    {"UILabel",            "highlightedTextColor",                Color},
    {"UILabel",            "textAlignment",                       Enum,     One,      "textAlignment"},
    {"UILabel",            "numberOfLines",                       Integer,  One,      kNoEnumeration, 0},
    {"UILabel",            "lineBreakMode",                       Enum,     One,      "lineBreakMode"},
    {"UILabel",            "shadowColor",                         Color},
    {"UILabel",            "shadowOffset",                        Size},
    {"UILabel",            "adjustsFontSizeToFitWidth",           Boolean},
    {"UILabel",            "minimumScaleFactor",                  Real,     One,      kNoEnumeration, 0, 1},
    {"UILabel",            "minimumFontSize",                     Real,     One,      kNoEnumeration, 0},
    {"UILabel",            "enabled",                             Boolean},
    {"UILabel",            "highlighted",                         Boolean},

    {"UIImageView",        "image",                               Image},
    {"UIImageView",        "highlightedImage",                    Image},

    {"UITableViewCell",    "style",                               Enum,     One,      "cellStyle"},
    {"UITableViewCell",    "reuseIdentifier",                     String},
    {"UITableViewCell",    "selectionStyle",                      Enum,     One,      "selectionStyle"},
    {"UITableViewCell",    "accessoryType",                       Enum,     One,      "accessoryType"},

    {"UIButton",           "buttonType",                          Enum,     One,      "buttonType"},
    {"UIButton",           "title",                               String,   PerState},
    {"UIButton",           "titleColor",                          Color,    PerState},
    {"UIButton",           "titleShadowColor",                    Color,    PerState},
    {"UIButton",           "image",                               Image,    PerState},
    {"UIButton",           "backgroundImage",                     Image,    PerState},
    {"UIButton",           "font",                                Font},
    {"UIButton",           "contentEdgeInsets",                   Insets},
    {"UIButton",           "titleEdgeInsets",                     Insets},
    {"UIButton",           "imageEdgeInsets",                     Insets},
    {"UIButton",           "adjustsImageWhenHighlighted",         Boolean},
    {"UIButton",           "adjustsImageWhenDisabled",            Boolean},
    {"UIButton",           "showsTouchWhenHighlighted",           Boolean},
    {"UIButton",           "reversesTitleShadowWhenHighlighted",  Boolean},

    {"UINavigationBar",    "barStyle",                            Enum,     One,      "barStyle"},
    {"UINavigationBar",    "tintColor",                           Color},
    {"UINavigationBar",    "barTintColor",                        Color},
    {"UINavigationBar",    "translucent",                         Boolean},

    {"UIScrollView",       "contentSize",                         Size},
    {"UIScrollView",       "contentInset",                        Insets},
    {"UIScrollView",       "scrollIndicatorInsets",               Insets},
    {"UIScrollView",       "bounces",                             Boolean},
    {"UIScrollView",       "alwaysBounceVertical",                Boolean},
    {"UIScrollView",       "alwaysBounceHorizontal",              Boolean},
    {"UIScrollView",       "pagingEnabled",                       Boolean},
    {"UIScrollView",       "scrollEnabled",                       Boolean},
    {"UIScrollView",       "showsHorizontalScrollIndicator",      Boolean},
    {"UIScrollView",       "showsVerticalScrollIndicator",        Boolean},
    {"UIScrollView",       "directionalLockEnabled",              Boolean},
    {"UIScrollView",       "delaysContentTouches",                Boolean},
    {"UIScrollView",       "canCancelContentTouches",             Boolean},
    {"UIScrollView",       "scrollsToTop",                        Boolean},
    {"UIScrollView",       "decelerationRate",                    Real,     One,      kNoEnumeration, 0, 1},

    {"UIPageControl",      "numberOfPages",                       Integer,  One,      kNoEnumeration, 0},
    {"UIPageControl",      "currentPage",                         Integer,  One,      kNoEnumeration, 0},
    {"UIPageControl",      "hidesForSinglePage",                  Boolean},
    {"UIPageControl",      "defersCurrentPageDisplay",            Boolean},
    {"UIPageControl",      "pageIndicatorTintColor",              Color},
    {"UIPageControl",      "currentPageIndicatorTintColor",       Color},

    {"UITableView",        "style",                               Enum,     One,      "tableViewStyle"},
    {"UITableView",        "rowHeight",                           Real,     One,      kNoEnumeration, 0},
    {"UITableView",        "sectionHeaderHeight",                 Real,     One,      kNoEnumeration, 0},
    {"UITableView",        "sectionFooterHeight",                 Real,     One,      kNoEnumeration, 0},
    {"UITableView",        "separatorStyle",                      Enum,     One,      "separatorStyle"},
    {"UITableView",        "separatorColor",                      Color},
    {"UITableView",        "allowsSelection",                     Boolean},

    {"UITextField",        "text",                                String},
    {"UITextField",        "placeholder",                         String},
    {"UITextField",        "font",                                Font},
    {"UITextField",        "textColor",                           Color},
    {"UITextField",        "textAlignment",                       Enum,     One,      "textAlignment"},
    {"UITextField",        "borderStyle",                         Enum,     One,      "borderStyle"},
    {"UITextField",        "background",                          Image},
    {"UITextField",        "clearButtonMode",                     Enum,     One,      "textFieldViewMode"},
    {"UITextField",        "clearsOnBeginEditing",                Boolean},
    {"UITextField",        "adjustsFontSizeToFitWidth",           Boolean},
    {"UITextField",        "minimumFontSize",                     Real,     One,      kNoEnumeration, 0},
    {"UITextField",        "keyboardType",                        Enum,     One,      "keyboardType"},
    {"UITextField",        "returnKeyType",                       Enum,     One,      "returnKeyType"},
    {"UITextField",        "autocapitalizationType",              Enum,     One,      "autocapitalizationType"},
    {"UITextField",        "autocorrectionType",                  Enum,     One,      "autocorrectionType"},
    {"UITextField",        "secureTextEntry",                     Boolean},

    {"UITextView",         "text",                                String},
    {"UITextView",         "font",                                Font},
    {"UITextView",         "textColor",                           Color},
    {"UITextView",         "textAlignment",                       Enum,     One,      "textAlignment"},
    {"UITextView",         "editable",                            Boolean},
    {"UIWebView",          "scalesPageToFit",                     Boolean},
    {"UITextView",         "keyboardType",                        Enum,     One,      "keyboardType"},
    {"UITextView",         "returnKeyType",                       Enum,     One,      "returnKeyType"},
    {"UITextView",         "autocapitalizationType",              Enum,     One,      "autocapitalizationType"},
    {"UITextView",         "autocorrectionType",                  Enum,     One,      "autocorrectionType"},
    {"UITextView",         "secureTextEntry",                     Boolean},

    {"UIToolbar",          "barStyle",                            Enum,     One,      "toolbarStyle"},
    {"UIToolbar",          "tintColor",                           Color},
    {"UIToolbar",          "translucent",                         Boolean},

    {"UISegmentedControl", "segmentedControlStyle",               Enum,     One,      "segmentedControlStyle"},
    {"UISegmentedControl", "momentary",                           Boolean},
    {"UISegmentedControl", "tintColor",                           Color},
    {"UISegmentedControl", "segmentTitles",                       String,   Array},

    {"UISlider",           "value",                               Real},
    {"UISlider",           "minimumValue",                        Real},
    {"UISlider",           "maximumValue",                        Real},
    {"UISlider",           "continuous",                          Boolean},

    {"UIActivityIndicatorView", "activityIndicatorViewStyle",     Enum,     One,      "activityIndicatorViewStyle"},
    {"UIActivityIndicatorView", "hidesWhenStopped",               Boolean},
    {"UIActivityIndicatorView", "animating",                      Boolean},
    {"UIActivityIndicatorView", "color",                          Color},
};

// The platform's values (UIView.h, UIControl.h, UIButton.h, NSParagraphStyle.h, UITableViewCell.h,
// UITextField.h, UITextInputTraits.h).
constexpr EnumRow kEnumerations[] = {
    // enumeration                  name                value
    {"autoresizing",                  "left",              1 << 0},
    {"autoresizing",                  "width",             1 << 1},
    {"autoresizing",                  "right",             1 << 2},
    {"autoresizing",                  "top",               1 << 3},
    {"autoresizing",                  "height",            1 << 4},
    {"autoresizing",                  "bottom",            1 << 5},

    {"contentMode",                   "scaleToFill",       0},
    {"contentMode",                   "scaleAspectFit",    1},
    {"contentMode",                   "scaleAspectFill",   2},
    {"contentMode",                   "redraw",            3},
    {"contentMode",                   "center",            4},
    {"contentMode",                   "top",               5},
    {"contentMode",                   "bottom",            6},
    {"contentMode",                   "left",              7},
    {"contentMode",                   "right",             8},
    {"contentMode",                   "topLeft",           9},
    {"contentMode",                   "topRight",          10},
    {"contentMode",                   "bottomLeft",        11},
    {"contentMode",                   "bottomRight",       12},

    {"contentHorizontalAlignment",    "center",            0},
    {"contentHorizontalAlignment",    "left",              1},
    {"contentHorizontalAlignment",    "right",             2},
    {"contentHorizontalAlignment",    "fill",              3},

    {"contentVerticalAlignment",      "center",            0},
    {"contentVerticalAlignment",      "top",               1},
    {"contentVerticalAlignment",      "bottom",            2},
    {"contentVerticalAlignment",      "fill",              3},

    {"textAlignment",                 "left",              0},
    {"textAlignment",                 "center",            1},
    {"textAlignment",                 "right",             2},
    {"textAlignment",                 "justified",         3},
    {"textAlignment",                 "natural",           4},

    {"lineBreakMode",                 "wordWrapping",      0},
    {"lineBreakMode",                 "charWrapping",      1},
    {"lineBreakMode",                 "clipping",          2},
    {"lineBreakMode",                 "truncatingHead",    3},
    {"lineBreakMode",                 "truncatingTail",    4},
    {"lineBreakMode",                 "truncatingMiddle",  5},

    {"cellStyle",                     "default",           0},
    {"cellStyle",                     "value1",            1},
    {"cellStyle",                     "value2",            2},
    {"cellStyle",                     "subtitle",          3},

    {"selectionStyle",                "none",              0},
    {"selectionStyle",                "blue",              1},
    {"selectionStyle",                "gray",              2},

    {"accessoryType",                 "none",              0},
    {"accessoryType",                 "disclosureIndicator", 1},
    {"accessoryType",                 "detailDisclosureButton", 2},
    {"accessoryType",                 "checkmark",         3},

    {"buttonType",                    "custom",            0},
    {"buttonType",                    "roundedRect",       1},

    {"barStyle",                      "default",           0},
    {"barStyle",                      "black",             1},

    {"toolbarStyle",                  "default",           0},
    {"toolbarStyle",                  "black",             1},
    {"toolbarStyle",                  "blackTranslucent",  2},

    {"segmentedControlStyle",         "plain",             0},
    {"segmentedControlStyle",         "bordered",          1},
    {"segmentedControlStyle",         "bar",               2},
    {"segmentedControlStyle",         "bezeled",           3},

    {"activityIndicatorViewStyle",    "whiteLarge",        0},
    {"activityIndicatorViewStyle",    "white",             1},
    {"activityIndicatorViewStyle",    "gray",              2},

    {"tableViewStyle",                "plain",             0},
    {"tableViewStyle",                "grouped",           1},

    {"separatorStyle",                "none",              0},
    {"separatorStyle",                "singleLine",        1},
    {"separatorStyle",                "singleLineEtched",  2},

    {"borderStyle",                   "none",              0},
    {"borderStyle",                   "line",              1},
    {"borderStyle",                   "bezel",             2},
    {"borderStyle",                   "roundedRect",       3},

    {"textFieldViewMode",             "never",             0},
    {"textFieldViewMode",             "whileEditing",      1},
    {"textFieldViewMode",             "unlessEditing",     2},
    {"textFieldViewMode",             "always",            3},

    {"keyboardType",                  "default",           0},
    {"keyboardType",                  "asciiCapable",      1},
    {"keyboardType",                  "numbersAndPunctuation", 2},
    {"keyboardType",                  "URL",               3},
    {"keyboardType",                  "numberPad",         4},
    {"keyboardType",                  "phonePad",          5},
    {"keyboardType",                  "namePhonePad",      6},
    {"keyboardType",                  "emailAddress",      7},
    {"keyboardType",                  "decimalPad",        8},
    {"keyboardType",                  "twitter",           9},
    {"keyboardType",                  "webSearch",         10},

    {"returnKeyType",                 "default",           0},
    {"returnKeyType",                 "go",                1},
    {"returnKeyType",                 "webSearch",         2},
    {"returnKeyType",                 "join",              3},
    {"returnKeyType",                 "next",              4},
    {"returnKeyType",                 "route",             5},
    {"returnKeyType",                 "search",            6},
    {"returnKeyType",                 "send",              7},
    {"returnKeyType",                 "yahoo",             8},
    {"returnKeyType",                 "done",              9},
    {"returnKeyType",                 "emergencyCall",     10},

    {"autocapitalizationType",        "none",              0},
    {"autocapitalizationType",        "words",             1},
    {"autocapitalizationType",        "sentences",         2},
    {"autocapitalizationType",        "allCharacters",     3},

    {"autocorrectionType",            "default",           0},
    {"autocorrectionType",            "no",                1},
    {"autocorrectionType",            "yes",               2},
};

// The named colours of UIColor.
constexpr ColorRow kColors[] = {
    // name         red      green    blue     alpha
    {"clear",        0,       0,       0,       0},
    {"black",        0,       0,       0,       1},
    {"white",        1,       1,       1,       1},
    {"red",          1,       0,       0,       1},
    {"blue",         0,       0,       1,       1},
    {"darkGray",     1.0 / 3, 1.0 / 3, 1.0 / 3, 1},
    {"gray",         0.5,     0.5,     0.5,     1},
    {"lightGray",    2.0 / 3, 2.0 / 3, 2.0 / 3, 1},
};

// Bare names with no value column, unlike the enumerations. A position in this list is not UIKit's
// UIControlState value: "selected" stands at index 3, while the platform's constant is 1 << 2,
// that is 4. Code that needs the number has to map the name itself.
constexpr const char* kControlStates[] = {"normal", "highlighted", "disabled", "selected"};

// Here too the position says nothing about the platform's bit. "touchCancel" is at index 8 and
// happens to match 1 << 8, but the next name, "valueChanged", is at index 9 while UIKit gives it 1
// << 12. The three names that begin with "all" are masks over groups of events rather than single
// events, so shifting by the index cannot produce them either.
constexpr const char* kControlEvents[] = {
    "touchDown",       "touchDownRepeat", "touchDragInside", "touchDragOutside",    "touchDragEnter",
    "touchDragExit",   "touchUpInside",   "touchUpOutside",  "touchCancel",         "valueChanged",
    "editingDidBegin", "editingChanged",  "editingDidEnd",   "editingDidEndOnExit", "allTouchEvents",
    "allEditingEvents", "allEvents",
};

// clang-format on

}  // namespace tables

// The arrays have internal linkage, so these six accessors are the way for other source files to
// walk whole tables. Each span takes its length from the array type, so a row added to a table is
// picked up with no count to update. Class rows come with superclasses first, which lets a reader
// process them in one pass.
std::span<const ClassRow> schemaClasses() { return tables::kClasses; }
// A class's rows hold just the properties it introduces; inherited ones must be gathered by
// following the superclass names, as findProperty does. Rows of one class need not be adjacent: a
// UIWebView row stands between rows of UITextView, so a reader must compare the class name on each
// row and not stop at the first change.
std::span<const PropertyRow> schemaProperties() { return tables::kProperties; }
// One flat list in which the enumeration's name is repeated on each of its rows. The autoresizing
// values are single bits meant to be combined, whereas the other groups number their choices from
// 0.
std::span<const EnumRow> schemaEnumerations() { return tables::kEnumerations; }
// Components run from 0 to 1, not 0 to 255, with alpha last; "clear" is the one colour whose alpha
// is 0.
std::span<const ColorRow> schemaColors() { return tables::kColors; }
// The elements are pointers to string literals, so compare them through a string_view; == between
// two of the pointers would compare addresses.
std::span<const char* const> schemaControlStates() { return tables::kControlStates; }
std::span<const char* const> schemaControlEvents() { return tables::kControlEvents; }

// Finds the row of a class by name, or returns null when the table has none, which includes an
// empty name. The pointer goes into the table itself and must not be freed. The other class
// lookups start here and use the same null result to end their climb.
const ClassRow* findClass(std::string_view name) {
    for (const auto& row : tables::kClasses)
        if (name == row.name) return &row;
    return nullptr;
}

// A class counts as a subclass of itself: the first row tested is the one for name. For
// UITableView and UIView the walk visits UITableView, UIScrollView and UIView and returns true;
// for UITextView and UIControl it visits UITextView, UIScrollView and UIView, runs out and returns
// false. A name missing from the table gives false even when both arguments are equal, since there
// is no row to start from.
bool isSubclass(std::string_view name, std::string_view ancestor) {
    // The null test has to come before findClass, because a root class has a null superclass and a
    // string_view cannot be built from one. The walk ends because each class is listed after its
    // superclass, which rules out cycles; a cycle in the table would loop forever. A superclass
    // name without a row of its own would end the climb early, with no error.
    for (const ClassRow* row = findClass(name); row; row = row->superclass ? findClass(row->superclass) : nullptr)
        if (ancestor == row->name) return true;
    return false;
}

// Finds the row that describes a property for a class, its own or inherited. For UIButton and
// "alpha" the scan finds nothing under UIButton or UIControl, then matches under UIView and
// returns the row with the range 0 to 1. The nearest class is tried first, so a subclass row would
// take precedence over an inherited one of the same name. The class matters even for equal names:
// "style" leads to cellStyle for UITableViewCell and to tableViewStyle for UITableView.
const PropertyRow* findProperty(std::string_view className, std::string_view property) {
    for (const ClassRow* row = findClass(className); row;
         row = row->superclass ? findClass(row->superclass) : nullptr) {
        // The whole table is scanned once per level of the class chain, so the grouping of rows by
        // class is for the reader and the lookup does not depend on it. One side is wrapped in a
        // string_view because both class names are C strings, and a plain == would compare their
        // addresses instead of their text.
        for (const auto& candidate : tables::kProperties)
            if (row->name == std::string_view(candidate.className) && property == candidate.name) return &candidate;
    }
    // Null covers two cases: the class is unknown, or it is known but neither it nor a superclass
    // has the property. A caller that wants to tell them apart must ask findClass first.
    return nullptr;
}

// Translates one name of an enumeration into its number. Success is reported separately from the
// value because 0 is a valid result, for instance for scaleToFill in contentMode. A mask takes one
// call per name, with the results combined by the caller: "width" gives 2 and "height" gives 16,
// together 18.
bool findEnumValue(std::string_view enumeration, std::string_view name, long& value) {
    for (const auto& row : tables::kEnumerations) {
        // Both names must match, since the same value name recurs in different groups with
        // different numbers: "top" is 8 in autoresizing, 5 in contentMode and 1 in
        // contentVerticalAlignment.
        if (enumeration == row.enumeration && name == row.name) {
            value = row.value;
            return true;
        }
    }
    // On failure value has not been written, so it still holds what the caller put there and must
    // not be read as a result.
    return false;
}

// Joins the names of one enumeration in table order, so "textFieldViewMode" gives "never,
// whileEditing, unlessEditing, always". An unknown enumeration gives an empty string, which
// distinguishes it from a known one that merely lacks the name passed to findEnumValue.
std::string enumNames(std::string_view enumeration) {
    std::string names;
    for (const auto& row : tables::kEnumerations) {
        if (enumeration != row.enumeration) continue;
        // Adding the separator before each name except the first leaves no stray comma at either
        // end, and needs no knowledge of which row is the group's last.
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

// Finds a named colour's row. The match is exact, so "darkGray" is found and "darkgray" is not; a
// colour written in another form has to be handled by the caller after a null result.
const ColorRow* findColor(std::string_view name) {
    const auto found = std::find_if(std::begin(tables::kColors), std::end(tables::kColors),
                                    [&](const ColorRow& row) { return name == row.name; });
    // For a built-in array the iterator is a plain pointer, so a hit can be returned as it is. A
    // miss yields the position past the last row, which must not be dereferenced, and is turned
    // into null to match the other lookups.
    return found == std::end(tables::kColors) ? nullptr : found;
}

}  // namespace nibc
