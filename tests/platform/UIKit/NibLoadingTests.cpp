// Loading interface files: the order of making, connecting and waking the
// objects, outlets and actions of every arity, custom classes reading their
// base's properties, the faults a load refuses and how files are found.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoopClock.h"
#include "NibTestSupport.h"
#include "TestSupport/Raises.h"
#include "TouchSender.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINib.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIWindow.h"

namespace nib_loading_tests {

using nib_test_support::fixtureBundle;
using nib_test_support::handMadeNib;
using nib_test_support::handMadeObject;
using nib_test_support::loadFixture;
using ::testing::HasSubstr;
using Log = std::vector<std::string>;

// What the custom classes and the owner report, in order.
Log& events() {
    // One list for the whole program run, shared by the classes and the tests here. It is returned
    // by reference, so callers append to it or clear it in place, and entries from one test stay
    // until something clears them.
    static Log log;
    return log;
}

std::string tagOf(const id& object) {
    // The cast gives null for an object that is no view, so "owner" stands for any such object: a
    // view tagged 12 gives "12", an Owner gives "owner" and null gives "nil".
    auto view = as<UIView>(object);
    return view ? std::to_string(view->tag()) : (object ? "owner" : "nil");
}

// The outlet "partner" of the custom classes below: true when key is it.
bool takePartner(std::weak_ptr<NSObject>& partner, const id& value, const std::string& key) {
    // False means the key was not taken, and the caller must then pass it to its base class.
    // Swallowing it here would hide an outlet that nobody knows.
    if (key != "partner") return false;
    partner = value;
    return true;
}

// A view with an outlet, an action, and reports of its making and waking.
class RecorderView : public UIView {
public:
    std::string className() const override { return "NibTestsRecorderView"; }
    void initWithCoder(NSCoder& coder) override {
        // The base reads the file's properties first. The tag reported on the next line is only
        // set once that has happened.
        UIView::initWithCoder(coder);
        events().push_back("init " + std::to_string(tag()));
    }
    void awakeFromNib() override {
        UIView::awakeFromNib();
        // The superview and the partner are read at waking time, so the entry shows whether both
        // were in place by then. A top-level view has no superview and reports "in nil".
        events().push_back("awake " + std::to_string(tag()) + " in " + tagOf(superview()) + " partner " +
                           tagOf(partner.lock()));
    }
    void setValueForKey(const id& value, const std::string& key) override {
        if (!takePartner(partner, value, key)) UIView::setValueForKey(value, key);
    }
    // Weak, because the outlets of NibConnections form a ring: view 10 points to label 11, that to
    // view 20, that to the owner, and the owner holds view 10 strongly. Strong partners would keep
    // the whole ring alive after a test.
    std::weak_ptr<NSObject> partner;
};

// A label subclass that calls up for the label's keys and adds a default of
// its own, as a strike-through label does.
class RecorderLabel : public UILabel {
public:
    std::string className() const override { return "NibTestsRecorderLabel"; }
    void initWithCoder(NSCoder& coder) override {
        // Tag and text come from the base's reading, so it has to run before the entry below is
        // written.
        UILabel::initWithCoder(coder);
        strikeThickness = 2;
        events().push_back("init " + std::to_string(tag()) + " text " + text()->text());
    }
    void awakeFromNib() override {
        UILabel::awakeFromNib();
        events().push_back("awake " + std::to_string(tag()) + " partner " + tagOf(partner.lock()));
    }
    // The outlet is tried first and other keys go up to UILabel. Calling the base first would
    // offer it a key that only this class declares.
    void setValueForKey(const id& value, const std::string& key) override {
        if (!takePartner(partner, value, key)) UILabel::setValueForKey(value, key);
    }
    std::weak_ptr<NSObject> partner;
    // Zero until initWithCoder sets it to 2, so a value of 2 after a load proves that the
    // subclass's own reading step ran.
    CGFloat strikeThickness = 0;
};

// The file's owner: two outlets and three actions, one of each arity.
class Owner : public UIResponder {
public:
    std::string className() const override { return "NibTestsOwner"; }
    void setValueForKey(const id& value, const std::string& key) override {
        // This outlet is logged, unlike titleLabel below, so that a test can see it being set
        // before the first object wakes.
        if (key == "view") {
            view = as<UIView>(value);
            events().push_back("owner view " + tagOf(value));
        } else if (key == "titleLabel") {
            // Sets the outlet without a log entry, which is why the expected log of the connection
            // test has no line for it. The cast leaves null if the value is not a label.
            titleLabel = as<UILabel>(value);
        } else {
            // A key that is neither outlet ends here, and the base raises the undefined-key
            // exception. The misspelt titelLabel of NibUnknownOutlet takes this path.
            UIResponder::setValueForKey(value, key);
        }
    }
    // Both outlets are strong, so the owner keeps the loaded views alive for as long as it lives
    // itself.
    std::shared_ptr<UIView> view;
    std::shared_ptr<UILabel> titleLabel;
};

std::string describeArguments(const id& sender, const id& event) {
    // Handlers take a sender and an event whatever the arity of their action. What the selector
    // has no place for is expected as null: "refresh" reports "sender nil no event", "tapped:" a
    // sender without an event, and "tapped:forEvent:" both.
    return "sender " + tagOf(sender) + (event && isKind<UIEvent>(event) ? " with event" : " no event");
}

void registerNibTestClasses() {
    // The initializer of a local static runs once, so the fixture can call this function before
    // each test without registering a class name twice.
    static const bool registered = [] {
        // The registrations below name UIView, UILabel and UIResponder as superclasses, so the
        // UIKit classes go in first.
        UIKitRegisterClasses();
        // The coderFactory is what lets a file make this class. The action belongs to the class,
        // so any RecorderView can answer closePanel:, be it named as the target or found along the
        // responder chain.
        NSRegisterClass({.name = "NibTestsRecorderView",
                         .superclassName = "UIView",
                         .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<RecorderView>(coder); },
                         .actions = {{"closePanel:", [](const id& target, const id& sender, const id&) {
                                          // Logs the target as well as the sender, since the tests
                                          // send this action to two different views, 12 and 20,
                                          // and must tell them apart.
                                          events().push_back("closePanel: to " + tagOf(target) + " from " +
                                                             tagOf(sender));
                                      }}}});
        NSRegisterClass({.name = "NibTestsRecorderLabel",
                         .superclassName = "UILabel",
                         .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<RecorderLabel>(coder); }});
        // The owner gets a plain factory and no coderFactory: the tests make it themselves and
        // hand it to the load. Its registration supplies the action table against which a file's
        // connections to the owner are checked.
        NSRegisterClass({.name = "NibTestsOwner",
                         .superclassName = "UIResponder",
                         .factory = [] { return std::make_shared<Owner>(); },
                         .actions = {
                             {"refresh",
                              [](const id&, const id& sender, const id& event) {
                                  events().push_back("refresh " + describeArguments(sender, event));
                              }},
                             {"tapped:",
                              [](const id&, const id& sender, const id& event) {
                                  events().push_back("tapped: " + describeArguments(sender, event));
                              }},
                             {"tapped:forEvent:",
                              [](const id&, const id& sender, const id& event) {
                                  events().push_back("tapped:forEvent: " + describeArguments(sender, event));
                              }},
                         }});
        // Made by name, but not from a file.
        NSRegisterClass({.name = "NibTestsCodeOnlyView", .superclassName = "UIView", .factory = [] {
                             // With only a factory and no coderFactory, a file that names this
                             // class is refused with "the class cannot be made from a file".
                             return UIView::make<UIView>(CGRectZero);
                         }});
        return true;
    }();
    (void)registered;
}

// GoogleTest builds a new fixture for each test, so the constructor runs before each body: the
// classes are registered by then and the log starts empty.
class UINibLoading : public ::testing::Test {
protected:
    UINibLoading() {
        registerNibTestClasses();
        events().clear();
    }
};

TEST_F(UINibLoading, MakesEveryObjectThenConnectsThenWakesThemInTheOrderMade) {
    auto owner = std::make_shared<Owner>();
    auto objects = loadFixture("NibConnections", owner);

    // Top-level objects in file order; subviews in place, back to front.
    ASSERT_EQ(objects.size(), 2u);
    // The cast to the custom class also checks that the file's class name led to its coderFactory;
    // a plain UIView would give null and stop the test at the assertion.
    auto root = as<RecorderView>(objects[0]);
    auto footer = as<RecorderView>(objects[1]);
    ASSERT_TRUE(root && footer);
    EXPECT_EQ(footer->tag(), 20);
    ASSERT_EQ(root->subviews().size(), 2u);
    auto panel = root->viewWithTag(12);
    ASSERT_TRUE(panel);
    std::vector<long> buttonTags;
    for (const auto& subview : panel->subviews()) buttonTags.push_back(subview->tag());
    // The five buttons are the panel's subviews, yet the log expected below has no entry for them,
    // because only the recorder classes report their making and waking.
    EXPECT_EQ(buttonTags, (std::vector<long>{1, 2, 3, 4, 5}));

    // Made a view before its subviews, in file order; woken in that order once
    // every outlet is connected (the owner's view before anyone wakes).
    EXPECT_EQ(events(), (Log{
                            "init 10",
                            "init 11 text Departures",
                            "init 12",
                            "init 20",
                            "owner view 10",
                            "awake 10 in nil partner 11",
                            "awake 11 partner 20",
                            "awake 12 in 10 partner nil",
                            "awake 20 in nil partner owner",
                        }));

    // Outlets: the owner's, and those between the file's objects.
    EXPECT_EQ(owner->view, root);
    // Label 11 is reached by two routes, through the owner's outlet and through the view tree, and
    // both must lead to the same object rather than to two equal ones.
    EXPECT_EQ(owner->titleLabel, root->viewWithTag(11));
    EXPECT_EQ(as<RecorderLabel>(root->viewWithTag(11))->strikeThickness, 2);
}

TEST_F(UINibLoading, ActionsOfEveryArityReachTheOwnerAnObjectOrTheResponderChain) {
    auto owner = std::make_shared<Owner>();
    auto objects = loadFixture("NibConnections", owner);
    // The taps go through a window, so the loaded root needs one around it. Only the root is
    // added: footer 20 stays outside the view tree, is held by objects, and still has to receive
    // the action of button 5.
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->addSubview(as<UIView>(objects[0]));
    window->setHidden(false);
    NSManualClock clock;
    TouchSender fingers{clock, window};
    // Drops the entries that loading itself has made.
    events().clear();

    // One row for each button: its tag and the full log that a single tap on it must leave. An
    // action that is sent twice, or to a further target, fails the comparison too.
    struct Case {
        long tag;
        Log expected;
    } cases[] = {
        {1, {"refresh sender nil no event"}},
        {2, {"tapped: sender 2 no event"}},
        // touchDown and touchUpInside each have their action.
        {3, {"refresh sender nil no event", "tapped:forEvent: sender 3 with event"}},
        // firstResponder: up the chain from the button to the panel that has the action.
        {4, {"closePanel: to 12 from 4"}},
        // An object of the file as the target.
        {5, {"closePanel: to 20 from 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        auto button = window->viewWithTag(c.tag);
        ASSERT_TRUE(button);
        // Cleared for each button, since otherwise the log would still hold the entries of the
        // buttons tapped before.
        events().clear();
        // The point (50, 20) is in the button's own coordinates, and converting it to a null view
        // gives window coordinates, which is where the touch is sent. The buttons may thus move
        // within the panel as long as they still cover that point.
        fingers.tap(button->convertPointToView(CGPointMake(50, 20), nullptr));
        EXPECT_EQ(events(), c.expected);
    }
}

TEST_F(UINibLoading, WithoutAnOwnerTheOwnersConnectionsAreLeftOut) {
    auto objects = loadFixture("NibConnections", nullptr);
    ASSERT_EQ(objects.size(), 2u);
    auto button = as<UIButton>(as<UIView>(objects[0])->viewWithTag(2));
    ASSERT_TRUE(button);
    // Button 2 sends tapped: to the owner when there is one. With no owner the connection must be
    // gone altogether and not kept with a null target, since a null target would send the action
    // looking along the responder chain.
    EXPECT_TRUE(button->actionsForTarget(nullptr, UIControlEventTouchUpInside).empty());
    EXPECT_EQ(button->allTargets(), nullptr);
    // The outlets between the file's own objects are still made.
    EXPECT_EQ(as<RecorderView>(objects[0])->partner.lock(), as<UIView>(objects[0])->viewWithTag(11));
}

TEST_F(UINibLoading, EachLoadMakesNewObjects) {
    // One UINib serves both loads, so objects kept from the first load would turn up again in the
    // second.
    auto nib = UINib::nibWithNibName("NibConnections", fixtureBundle());
    auto first = nib->instantiateWithOwner(std::make_shared<Owner>(), nullptr);
    auto second = nib->instantiateWithOwner(std::make_shared<Owner>(), nullptr);
    ASSERT_EQ(first->count(), 2u);
    ASSERT_EQ(second->count(), 2u);
    // Compares the pointers, so two equal-looking views still count as different objects.
    EXPECT_NE(first->objectAtIndex(0), second->objectAtIndex(0));
    // The second root has its own label and panel. Had the loads shared subviews, a view could sit
    // in only one of the two roots.
    EXPECT_EQ(as<UIView>(second->objectAtIndex(0))->subviews().size(), 2u);
}

TEST_F(UINibLoading, AnOutletTheSourceDoesNotTakeRaisesTheKeyValueCodingFault) {
    auto owner = std::make_shared<Owner>();
    // The fault comes from the key-value coding of the object that has the outlet, not from the
    // loader, so its reason names the class and the key but no file.
    EXPECT_RAISES_REASON(NSUndefinedKeyException,
                         "[<NibTestsOwner> setValue:forUndefinedKey:]: this class is not key value coding-compliant "
                         "for the key titelLabel.",
                         loadFixture("NibUnknownOutlet", owner));
}

TEST_F(UINibLoading, FaultsNameTheFileAndTheObject) {
    auto owner = std::make_shared<Owner>();
    // The selector in the file is one letter short of tapped:forEvent:, and the owner's action
    // table has no such entry. The reason names both ends of the connection, 'go' and 'owner'.
    EXPECT_RAISES_REASON(NSInvalidArgumentException,
                         "Interface file NibUnknownAction.ui.json: the action tapped:forEvnt: of 'go' is not an "
                         "action of NibTestsOwner ('owner')",
                         loadFixture("NibUnknownAction", owner));
    EXPECT_RAISES_REASON(NSInvalidArgumentException,
                         "Interface file NibUnregisteredClass.ui.json, object 'badge' (NibTestsNoSuchView): no class "
                         "of that name is registered",
                         loadFixture("NibUnregisteredClass", nullptr));

    using nib_test_support::handMadeObject;
    auto properties = [](std::initializer_list<std::pair<id, id>> pairs) {
        return NSDictionary::dictionaryWithPairs(pairs);
    };
    // Returns id and not a string type so that the result fits either side of a pair. It therefore
    // also makes the string values below, such as "Day" and "Gate".
    auto key = [](const char* text) -> id { return NSString::stringWithText(text); };
    // Each row is a file of one object with one fault. Nested properties are reported by their
    // path: a title whose normal entry is the number 1 gives 'title.normal'. A textAlignment of 9
    // falls outside 0 to 4, and the recorder view fails as a UILabel because it is registered
    // under UIView.
    struct Case {
        const char* name;
        id object;
        std::string reason;
    } cases[] = {
        {"a class made only in code", handMadeObject("plain", "NibTestsCodeOnlyView"),
         "Interface file HandMade.ui.json, object 'plain' (NibTestsCodeOnlyView): the class cannot be made from a "
         "file"},
        {"a custom class not of its base", handMadeObject("odd", "NibTestsRecorderView", nullptr, "UILabel"),
         "Interface file HandMade.ui.json, object 'odd' (NibTestsRecorderView): the class is not a kind of UILabel"},
        {"a frame of three numbers",
         handMadeObject("box", "UIView",
                        properties({{key("frame"), NSArr({NSNumber::numberWithDouble(1), NSNumber::numberWithDouble(2),
                                                          NSNumber::numberWithDouble(3)})}})),
         "Interface file HandMade.ui.json, object 'box' (UIView): property 'frame' is not [x, y, width, height]"},
        {"an enumeration out of range",
         handMadeObject("caption", "UILabel", properties({{key("textAlignment"), NSNumber::numberWithLong(9)}})),
         "Interface file HandMade.ui.json, object 'caption' (UILabel): property 'textAlignment' is not an integer "
         "from 0 to 4"},
        {"a per-state value of the wrong kind",
         handMadeObject("go", "UIButton",
                        properties({{key("title"), properties({{key("normal"), NSNumber::numberWithLong(1)}})}})),
         "Interface file HandMade.ui.json, object 'go' (UIButton): property 'title.normal' is not a string"},
        {"a list with an item of another kind",
         handMadeObject("choice", "UISegmentedControl",
                        properties({{key("segmentTitles"), NSArr({key("Day"), NSNumber::numberWithLong(7)})}})),
         "Interface file HandMade.ui.json, object 'choice' (UISegmentedControl): property 'segmentTitles' is not an "
         "array of strings"},
        {"one value where a list belongs",
         handMadeObject("choice", "UISegmentedControl", properties({{key("segmentTitles"), key("Day")}})),
         "Interface file HandMade.ui.json, object 'choice' (UISegmentedControl): property 'segmentTitles' is not an "
         "array of strings"},
        {"a property no class on the way reads",
         handMadeObject("pic", "UIImageView", properties({{key("text"), key("Gate")}})),
         "Interface file HandMade.ui.json, object 'pic' (UIImageView): the class does not take the properties text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Making the nib stands outside the expectation and has to succeed: these faults lie in
        // single objects and appear only when the objects are made. Faults in the file as a whole
        // are raised by nibWithData itself, as the next test shows.
        auto nib = UINib::nibWithData(handMadeNib({c.object}), nullptr);
        EXPECT_RAISES_REASON(NSInvalidArgumentException, c.reason, nib->instantiateWithOwner(nullptr, nullptr));
    }
}

TEST_F(UINibLoading, DataThatIsNoCompiledFileIsRefusedAtOnce) {
    // The source form of an interface file, JSON text, is not accepted in place of the compiled
    // property list.
    EXPECT_RAISES_REASON(NSInvalidArgumentException, HasSubstr("not a property list"),
                         UINib::nibWithData(NSData::dataWithString("{\"objects\": []}"), nullptr));
    // This one is a well-formed binary property list with an objects entry, so it gets past the
    // first check and fails for want of a version.
    auto noVersion = NSPropertyListSerialization::dataWithPropertyList(
        NSDictionary::dictionaryWithPairs({{NSString::stringWithText("objects"), NSArray::array()}}),
        NSPropertyListBinaryFormat_v1_0, 0);
    EXPECT_RAISES_REASON(NSInvalidArgumentException, HasSubstr("not a compiled interface file of version 1"),
                         UINib::nibWithData(noVersion, nullptr));
    // Connections refer to objects by id, so an id must be unique in its file even when the two
    // objects are of different classes.
    auto twice = handMadeNib({handMadeObject("a", "UIView"), handMadeObject("a", "UILabel")});
    EXPECT_RAISES_REASON(NSInvalidArgumentException, HasSubstr("two objects have the id 'a'"),
                         UINib::nibWithData(twice, nullptr));
    // A connection is listed as source, outlet name and destination. Here the owner's view is to
    // be 'b' while the file holds only 'a', and this is refused before any object is made.
    auto dangling = handMadeNib(
        {handMadeObject("a", "UIView")},
        {NSArr({NSString::stringWithText("owner"), NSString::stringWithText("view"), NSString::stringWithText("b")})});
    EXPECT_RAISES_REASON(NSInvalidArgumentException,
                         HasSubstr("the outlet view refers to 'b', which is not an object of the file"),
                         UINib::nibWithData(dangling, nullptr));
}

TEST_F(UINibLoading, OptionsAreRefusedRatherThanIgnored) {
    auto options = NSDictionary::dictionaryWithPairs(
        {{NSString::stringWithText("UINibExternalObjects"), NSDictionary::dictionary()}});
    EXPECT_RAISES_REASON(NSInvalidArgumentException, HasSubstr("no loading option is read"),
                         loadNibNamed(*fixtureBundle(), "NibDefaults", nullptr, options));
    // An empty dictionary asks for nothing and is accepted just like no options. The count of 6 is
    // the number of top-level objects in NibDefaults, and later tests use it to recognise that
    // file.
    EXPECT_EQ(loadNibNamed(*fixtureBundle(), "NibDefaults", nullptr, NSDictionary::dictionary())->count(), 6u);
}

TEST_F(UINibLoading, FilesAreFoundAsResourcesOfTypeNib) {
    auto bundle = fixtureBundle();
    EXPECT_TRUE(bundle->pathForResource("NibConnections", "nib"));
    EXPECT_FALSE(bundle->pathForResource("NibMissing", "nib"));
    // The reason contains the bundle's path, which depends on where the tests run, so it is put
    // together here.
    const std::string missing =
        "Could not load NIB in bundle: 'NSBundle " + bundle->bundlePath() + "' with name 'NibMissing'";
    EXPECT_RAISES_REASON(NSInternalInconsistencyException, missing, loadNibNamed(*bundle, "NibMissing", nullptr));
    // A UINib of a missing file fails when it is used, not when it is made.
    auto nib = UINib::nibWithNibName("NibMissing", bundle);
    // The UINib was made above without a fault. Using it must fail with the same reason as loading
    // by name.
    EXPECT_RAISES_REASON(NSInternalInconsistencyException, missing, nib->instantiateWithOwner(nullptr, nullptr));
}

// Files are kept once read, but a file that changes on disk is read again.
TEST_F(UINibLoading, AFileChangedOnDiskIsReadAgain) {
    TemporaryFolder folder{"wayminder-nib-reload"};
    // Both fixtures are copied to the same path, so the name and the bundle stay as they were and
    // only the contents and the time stamp tell the files apart. Without overwrite_existing the
    // second copy would fail because the target exists.
    auto copyAs = [&](const char* fixture) {
        const auto target = folder.path() + "/Screen.nib";
        std::filesystem::copy_file(fixtureBundle()->pathForResource(fixture, "nib")->text(), target,
                                   std::filesystem::copy_options::overwrite_existing);
        // Another time stamp, whatever the clock's resolution.
        std::filesystem::last_write_time(target, std::filesystem::last_write_time(target) + std::chrono::seconds(1));
    };
    auto bundle = NSBundle::bundleWithPath(folder.path());
    copyAs("NibDefaults");
    EXPECT_EQ(loadNibNamed(*bundle, "Screen", nullptr)->count(), 6u);
    // A second load of the unchanged file must give the same result, whether or not it is read
    // again.
    EXPECT_EQ(loadNibNamed(*bundle, "Screen", nullptr)->count(), 6u);
    copyAs("NibUnregisteredClass");
    // The raised class name occurs in the new file, so it proves that the contents kept from
    // NibDefaults were not used.
    EXPECT_RAISES_REASON(NSInvalidArgumentException, HasSubstr("NibTestsNoSuchView"),
                         loadNibNamed(*bundle, "Screen", nullptr));
}

// The file loaded is the one the bundle finds, load after load: the bundle's
// own folder before a localization's, and the localization's again once the
// first is gone.
TEST_F(UINibLoading, TheBundlesFolderComesBeforeALocalizationAtEveryLoad) {
    TemporaryFolder folder{"wayminder-nib-places"};
    std::filesystem::create_directories(folder.path() + "/en.lproj");
    // The target starts with a slash and is added to the folder's path. The two fixtures differ in
    // outcome, 6 objects or a fault naming NibTestsNoSuchView, so each load shows which copy was
    // found.
    auto place = [&](const char* fixture, const std::string& target) {
        std::filesystem::copy_file(fixtureBundle()->pathForResource(fixture, "nib")->text(), folder.path() + target,
                                   std::filesystem::copy_options::overwrite_existing);
    };
    auto bundle = NSBundle::bundleWithPath(folder.path());
    place("NibDefaults", "/en.lproj/Screen.nib");
    EXPECT_EQ(loadNibNamed(*bundle, "Screen", nullptr)->count(), 6u);
    // Now both places hold a Screen.nib, and the one in the bundle's own folder has to win
    // although the localized one has already been loaded.
    place("NibUnregisteredClass", "/Screen.nib");
    EXPECT_RAISES_REASON(NSInvalidArgumentException, HasSubstr("NibTestsNoSuchView"),
                         loadNibNamed(*bundle, "Screen", nullptr));
    // Loaded again on purpose: the choice must hold at a repeated load and not fall back to the
    // localized file that was read first.
    EXPECT_RAISES_REASON(NSInvalidArgumentException, HasSubstr("NibTestsNoSuchView"),
                         loadNibNamed(*bundle, "Screen", nullptr));
    std::filesystem::remove(folder.path() + "/Screen.nib");
    // With the first file gone, the search has to reach the localization again and not insist on
    // the path it found last time.
    EXPECT_EQ(loadNibNamed(*bundle, "Screen", nullptr)->count(), 6u);
    std::filesystem::remove(folder.path() + "/en.lproj/Screen.nib");
    // Contents read earlier do not stand in for a file that no longer exists: with both copies
    // removed, the load fails as for a name that was never there.
    EXPECT_RAISES_REASON(NSInternalInconsistencyException, HasSubstr("with name 'Screen'"),
                         loadNibNamed(*bundle, "Screen", nullptr));
}

}  // namespace nib_loading_tests
