// The add-booking page, the front page's last page, against the demo apps API:
// the name folding and reference cleaning, the marks' flash on the manual
// clock, the page moving with the keyboard, the add by reference (typed on
// the drawn keys with the letter alternates) with its one escape on the wire,
// the booking stored and refreshed under the same name, a second Save while
// the request runs, the server's refusal in a message box, and a golden of
// the page with both marks shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSNotificationCenter.h"
#include "FrontPageTest.h"
#include "Modals/ORBMessageModal.h"
#include "QuartzCore/CALayer.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/Environment.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardKey.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

namespace front_page_tests {
namespace {

std::string textOfField(const std::shared_ptr<UITextField>& field) {
    return field->text() ? field->text()->text() : "(nil)";
}

// The requests of the anonymous-booking endpoint, by raw target.
std::vector<std::string> addRequests(const DemoBackend& backend) {
    std::vector<std::string> targets;
    for (const auto& request : backend.requests())
        if (request.target.find("/V1/Travel/AnonymousBooking/") != std::string::npos) targets.push_back(request.target);
    return targets;
}

TEST(AddBookingInput, TheLastNameIsFoldedAndTheReferenceLosesItsSpaces) {
    using Page = ORBAddAnonymousTravelViewController;
    const std::string longName(200, 'a');
    const struct {
        const char* typed;
        std::string sent;
    } names[] = {
        {"  øster dal ", "OESTER DAL"},
        {"Ås", "AAS"},
        {"Müller", "MÜLLER"},
        {"ødegård", "OEDEGAARD"},
        {"Æsir", "AESIR"},
        {"Straße", "STRASSE"},
        {"\t Lund\n", "LUND"},
        {"   ", ""},
        {"", ""},
        {"Ὀδυσσεύς", "ὈΔΥΣΣΕΎΣ"},
        {"李", "李"},
        {"🙂", "🙂"},
        {longName.c_str(), std::string(200, 'A')},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Page::preparedLastName(NSStr(c.typed))->text(), c.sent);
    }
    EXPECT_EQ(Page::preparedLastName(nullptr)->text(), "");

    const struct {
        const char* typed;
        const char* sent;
    } references[] = {
        {"ab 12 cd", "ab12cd"}, {"  WMAN07  ", "WMAN07"}, {"   ", ""}, {"ab\t12", "ab\t12"}, {"wm/an%07?", "wm/an%07?"},
    };
    for (const auto& c : references) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Page::preparedReference(NSStr(c.typed))->text(), c.sent);
    }
    EXPECT_EQ(Page::preparedReference(nullptr)->text(), "");
}

// Names whose characters and capitals are all Latin-1 are upper-cased and
// spelled out in one pass over their bytes; the rest go through the string's
// upper-casing and replacements, which match by canonical equivalence. Both
// roads give what the string's own trim, upper-casing and three replacements
// give: for every Latin-1 character between letters, alone and twice, and
// for names with the letters at either end, none or many of them, decomposed
// or beside letters past Latin-1.
TEST(AddBookingInput, TheNordicLettersAreSpelledOutAsTheStringsOwnReplacementsDo) {
    using Page = ORBAddAnonymousTravelViewController;
    const auto bySteps = [](const std::string& typed) {
        return NSString::stringWithText(typed)
            ->stringByTrimmingCharactersInSet(*NSCharacterSet::whitespaceAndNewlineCharacterSet())
            ->uppercaseString()
            ->stringByReplacingOccurrencesOfString("Å", "AA")
            ->stringByReplacingOccurrencesOfString("Æ", "AE")
            ->stringByReplacingOccurrencesOfString("Ø", "OE")
            ->text();
    };
    const char* const typed[] = {
        "ødegård",              // Latin-1, two letters
        "ÆØÅæøå",               // all six, nothing else
        "åsa",                  // at the start
        "bø",                   // at the end
        "Müller-Lüdenscheidt",  // Latin-1, none of the three
        "Straße",               // upper-cased to two letters
        "\u00A0Ås\u00A0",       // no-break spaces trimmed
        "\u0085Øy",             // a next-line trimmed
        "sæ\u00A0bø",           // a no-break space inside
        "mÿrdal",               // upper-cased out of Latin-1 (Ÿ), none of the three
        "µåsen",                // upper-cased out of Latin-1 (Μ), with one
        "A\u030Asa",            // A and a combining ring: canonically Å
        "a\u030Asø",            // the same in lower case, and an Ø
        "\u212Bngstrøm",        // the angstrom sign: canonically Å
        "o\u0338dd",            // o and a long solidus overlay: not Ø
        "Å\u0301se",            // Å and a combining acute
        "Ólafsdóttir Ærø",      // Latin-1 with other letters
        "Łøkken",               // a letter past Latin-1 beside an Ø
        "ØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØØ",
        "",
        "s\xC3",      // malformed: a lead byte at the end
        "\xC3(n",     // malformed: a lead byte without its continuation
        "\xC0\xAFs",  // malformed: an overlong slash
    };
    for (const char* name : typed) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Page::preparedLastName(NSStr(name))->text(), bySteps(name));
    }
    for (char32_t c = 1; c < 0x100; ++c) {
        std::string character;
        if (c < 0x80) {
            character.push_back(static_cast<char>(c));
        } else {
            character.push_back(static_cast<char>(0xC0 | (c >> 6)));
            character.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        for (const std::string& name : {"s" + character + "n", character, character + character}) {
            SCOPED_TRACE("U+" + std::to_string(static_cast<unsigned>(c)) + " in \"" + name + "\"");
            EXPECT_EQ(Page::preparedLastName(NSString::stringWithText(name))->text(), bySteps(name));
        }
    }
    // The decomposed forms as the string's replacements spell them.
    EXPECT_EQ(Page::preparedLastName(NSStr("a\u030Asø"))->text(), "AASOE");
    EXPECT_EQ(Page::preparedLastName(NSStr("\u212Bngstrøm"))->text(), "AANGSTROEM");
}

class AddBookingPage : public FrontPageTest {
protected:
    // A fresh home (nobody logged in, nothing stored), the front page on its
    // last page.
    void SetUp() override {
        FrontPageTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(showFrontPage());
        front_->scrollToAddAnonymousTravel(nullptr);
        app_->advance(1.0);
        page_ = as<ORBAddAnonymousTravelViewController>(pager()->viewControllers().back());
        ASSERT_TRUE(page_);
        ASSERT_TRUE(page_->lastNameField() && page_->pnrField() && page_->addBookingButton());
        backend().clearRequests();
    }

    void save() {
        app_->tap(page_->addBookingButton());
        app_->advance(0);
    }

    static float shownAlpha(const std::shared_ptr<UIImageView>& mark) {
        return mark->layer()->presentationLayer()->opacity();
    }

    // Types through the drawn keys: letters beyond ASCII through their
    // key's alternates (held, slid to, lifted), the rest by tapping.
    void typeOnKeys(const std::string& text) {
        static const std::vector<std::pair<std::string, std::string>> alternates = {{"ø", "o"}, {"å", "a"}, {"ü", "u"},
                                                                                    {"Ø", "O"}, {"Å", "A"}, {"Ü", "U"}};
        for (std::size_t i = 0; i < text.size();) {
            std::size_t length = 1;
            while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
            const std::string character = text.substr(i, length);
            i += length;
            std::string key = character == " " ? "space" : character;
            for (const auto& [letter, base] : alternates)
                if (letter == character) key = base;
            // The keys show capitals or not as the field asks: take the one shown.
            auto found = keyboard_test_key(key);
            if (!found && key.size() == 1) {
                const char other = static_cast<char>(std::isupper(static_cast<unsigned char>(key[0]))
                                                         ? std::tolower(static_cast<unsigned char>(key[0]))
                                                         : std::toupper(static_cast<unsigned char>(key[0])));
                found = keyboard_test_key(std::string(1, other));
            }
            ASSERT_TRUE(found) << "no key for " << character;
            if (key == character || key == "space" || length == 1) {
                app_->tap(found);
                continue;
            }
            const auto application = app_->application();
            const CGPoint centre = UIViewCentreOnScreenOf(found);
            application->sendScreenTouch(UITouchPhase::Began, centre);
            app_->advance(0.5);
            const auto shownCallout = callout();
            ASSERT_TRUE(shownCallout) << "no callout on " << key;
            std::shared_ptr<UIView> cell;
            for (const auto& candidate : shownCallout->subviews()) {
                const auto shown = UITestApp::textOf(*candidate);
                if (shown && shown->lowercaseString()->text() == NSStr(character)->lowercaseString()->text())
                    cell = candidate;
            }
            ASSERT_TRUE(cell) << "no " << character << " in the callout";
            const CGPoint target = UIViewCentreOnScreenOf(cell);
            application->sendScreenTouch(UITouchPhase::Moved, target);
            application->sendScreenTouch(UITouchPhase::Ended, target);
            app_->advance(0);
        }
    }

    // The drawn keyboard: the platform's window with the space bar.
    static std::shared_ptr<UIWindow> keyboardWindow() {
        for (const auto& window : UIWindow::windows()) {
            if (!window->isPlatformWindow()) continue;
            for (const auto& key : window->subviews()) {
                const auto shown = UITestApp::textOf(*key);
                if (shown && shown->text() == "space") return window;
            }
        }
        return nullptr;
    }
    static bool keyboardShown() {
        const auto window = keyboardWindow();
        return window && !window->isHidden();
    }
    static std::shared_ptr<UIView> keyboard_test_key(const std::string& title) {
        const auto window = keyboardWindow();
        if (!window) return nullptr;
        for (const auto& key : window->subviews()) {
            const auto shown = UITestApp::textOf(*key);
            if (shown && shown->text() == title) return key;
        }
        return nullptr;
    }
    // The letter alternates' callout: the keyboard's one view of labels.
    static std::shared_ptr<UIView> callout() {
        const auto window = keyboardWindow();
        if (!window) return nullptr;
        for (const auto& view : window->subviews())
            if (!UITestApp::textOf(*view) && !view->subviews().empty()) return view;
        return nullptr;
    }

    static CGPoint UIViewCentreOnScreenOf(const std::shared_ptr<UIView>& view) {
        const CGRect inWindow = view->convertRectToView(view->bounds(), nullptr);
        const CGRect onScreen = view->window()->convertRectToWindow(inWindow, nullptr);
        return CGPointMake(CGRectGetMidX(onScreen), CGRectGetMidY(onScreen));
    }

    std::shared_ptr<ORBMessageModal> messageBox() const {
        auto list = ORBModalController::references();
        for (std::size_t i = 0; list && i < list->count(); ++i)
            if (auto box = as<ORBMessageModal>(list->objectAtIndex(i))) return box;
        return nullptr;
    }

    std::shared_ptr<ORBAddAnonymousTravelViewController> page_;
    TemporaryFolder folder_;
};

// Save with both fields empty: both marks fade in together (0.3 s), stay
// 2.0 s and fade out (0.3 s); nothing is sent. Only the reference filled:
// the last name's mark alone.
TEST_F(AddBookingPage, EmptyFieldsFlashTheirMarksAndSendNothing) {
    const auto name = page_->lastNameVerifiedImage();
    const auto reference = page_->pnrVerifiedImage();
    ASSERT_TRUE(name && reference);
    EXPECT_EQ(name->alpha(), 0);
    EXPECT_EQ(reference->alpha(), 0);
    save();
    // Fading in until 0.3 s, shown until 2.3 s, faded out by 2.6 s (each
    // animation ends on a display tick).
    const struct {
        double at;  // seconds after Save
        float low, high;
    } timeline[] = {{0.0, 0.0f, 0.0f},  {0.15, 0.05f, 0.95f}, {0.35, 1.0f, 1.0f}, {1.5, 1.0f, 1.0f},
                    {2.25, 1.0f, 1.0f}, {2.45, 0.05f, 0.95f}, {2.75, 0.0f, 0.0f}};
    double now = 0;
    for (const auto& step : timeline) {
        app_->advance(step.at - now);
        now = step.at;
        SCOPED_TRACE(step.at);
        for (const auto& mark : {name, reference}) {
            EXPECT_GE(shownAlpha(mark), step.low - 0.001f);
            EXPECT_LE(shownAlpha(mark), step.high + 0.001f);
        }
    }
    EXPECT_EQ(name->alpha(), 0);

    page_->pnrField()->setText("WMAN07");
    page_->lastNameField()->setText("   ");
    save();
    app_->advance(0.35);
    EXPECT_NEAR(shownAlpha(name), 1.0, 0.01);
    EXPECT_EQ(shownAlpha(reference), 0.0f);
    app_->advance(3.0);
    EXPECT_TRUE(addRequests(backend()).empty());
}

// Editing moves the page up by 95 points and the indicator to -100 once;
// Return in the last name moves to the reference without a second move; a
// side panel opening puts the keyboard away and the page down.
TEST_F(AddBookingPage, ThePageMovesUpOnceWhileEditingAndDownWhenAPanelOpens) {
    const CGRect resting = page_->view()->frame();
    const auto indicator = front_->pageControl();
    app_->tap(page_->lastNameField());
    app_->advance(0.5);
    ASSERT_TRUE(page_->lastNameField()->isFirstResponder());
    EXPECT_EQ(page_->view()->frame().origin.y, resting.origin.y - 95);
    EXPECT_EQ(page_->view()->frame().size.height, resting.size.height + 95);
    EXPECT_EQ(indicator->frame().origin.y, -100);
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    EXPECT_TRUE(page_->pnrField()->isFirstResponder());
    EXPECT_EQ(page_->view()->frame().origin.y, resting.origin.y - 95) << "moved twice";

    NSNotificationCenter::defaultCenter()->postNotificationName("ORBDisplayMenu", nullptr, nullptr);
    app_->advance(0.5);
    EXPECT_FALSE(page_->pnrField()->isFirstResponder());
    EXPECT_FALSE(keyboardShown());
    EXPECT_TRUE(CGRectEqualToRect(page_->view()->frame(), resting));
    EXPECT_EQ(indicator->frame().origin.y, -4);
    EXPECT_TRUE(addRequests(backend()).empty());
}

// "  ødegård " on the drawn keys and "wm an07" through the driver: one
// request with the folded name escaped once, nothing more for a second Save
// while it runs; on the answer the fields are empty, the front page logged
// its line, the booking is stored as added by reference under the unescaped
// folded name, and the next refresh asks for it with that name.
TEST_F(AddBookingPage, AddsABookingByReferenceAndLastName) {
    ConsoleCapture console(folder_.path() + "/console.txt");
    backend().script("V1/Travel/AnonymousBooking", DemoAnswer::endpoint().held());
    const CGRect resting = page_->view()->frame();
    app_->tap(page_->lastNameField());
    app_->advance(0.5);
    ASSERT_NO_FATAL_FAILURE(typeOnKeys("  ødegård "));
    EXPECT_EQ(NSStr(textOfField(page_->lastNameField()))->lowercaseString()->text(), "  ødegård ");
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    ASSERT_TRUE(page_->pnrField()->isFirstResponder());
    ASSERT_TRUE(app_->type("wm an07"));
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    EXPECT_FALSE(keyboardShown());
    EXPECT_TRUE(CGRectEqualToRect(page_->view()->frame(), resting)) << "down again";

    ASSERT_TRUE(backend().waitUntilHeld("V1/Travel/AnonymousBooking"));
    save();
    app_->advance(0.5);
    backend().release("V1/Travel/AnonymousBooking");
    ASSERT_TRUE(app_->waitFor([&] { return !page_->isAdding(); }, 10));
    const auto sent = addRequests(backend());
    ASSERT_EQ(sent.size(), 1u) << "a second Save while the first runs";
    EXPECT_NE(sent[0].find("/V1/Travel/AnonymousBooking/wman07/OEDEGAARD/"), std::string::npos) << sent[0];

    EXPECT_EQ(textOfField(page_->lastNameField()), "");
    EXPECT_EQ(textOfField(page_->pnrField()), "");
    EXPECT_FALSE(messageBox());
    EXPECT_NE(console.text().find("done add anonoymous booking"), std::string::npos);
    finishBackgroundSaves();
    const auto stored = BookingMO::findByPnr(NSStr("WMAN07"), context_);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->addedAnonymouslyValue());
    EXPECT_EQ(stored->lastNameLocallyStored()->text(), "OEDEGAARD");

    backend().clearRequests();
    // A booking stored this instant is not asked for again until time has passed.
    app_->advance(1.0);
    EXPECT_GE(fetchAll(), 1);
    const auto refreshed = addRequests(backend());
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_NE(refreshed[0].find("/V1/Travel/AnonymousBooking/WMAN07/OEDEGAARD/"), std::string::npos) << refreshed[0];
}

// Names beyond the three Nordic letters go out escaped exactly once and find
// their traveller; a name on no traveller is refused (-21): the server's text
// in a box titled "DIALOG_ERROR", both fields kept.
TEST_F(AddBookingPage, TheNameIsEscapedOnceAndARefusalShowsTheServersText) {
    const struct {
        const char* typed;
        const char* reference;
        const char* onTheWire;
        bool found;
    } cases[] = {
        {"müller", "WMMU16", "/WMMU16/M%C3%9CLLER/", true},
        {"  øster dal ", "WMAN07", "/WMAN07/OESTER%20DAL/", false},
        {"  østby dahl", "WMMU16", "/WMMU16/OESTBY%20DAHL/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        backend().clearRequests();
        page_->lastNameField()->setText(c.typed);
        page_->pnrField()->setText(c.reference);
        save();
        ASSERT_TRUE(app_->waitFor([&] { return !page_->isAdding(); }, 10));
        const auto sent = addRequests(backend());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(sent[0].find(c.onTheWire), std::string::npos) << sent[0];
        const auto box = messageBox();
        if (c.found) {
            EXPECT_FALSE(box);
            EXPECT_EQ(textOfField(page_->lastNameField()), "");
            // A booking stored this instant is not asked for again until time has passed.
            finishBackgroundSaves();
            app_->advance(1.0);
            // The new booking's folder came in before this page: back to it.
            front_->scrollToAddAnonymousTravel(nullptr);
            app_->advance(1.0);
            page_ = as<ORBAddAnonymousTravelViewController>(pager()->viewControllers().back());
            ASSERT_TRUE(page_);
            continue;
        }
        ASSERT_TRUE(box);
        EXPECT_EQ(box->titleLabel()->text()->text(), "Something went wrong");
        ASSERT_TRUE(box->messageText()->text());
        // The result's message as the client makes it: the server's text and a line break.
        EXPECT_EQ(box->messageText()->text()->text(), "We found no booking with this reference and last name.\n");
        EXPECT_EQ(textOfField(page_->lastNameField()), c.typed);
        EXPECT_EQ(textOfField(page_->pnrField()), c.reference);
        ASSERT_TRUE(box->okButton());
        box->ok(box->okButton());
        app_->advance(2.0);
        EXPECT_FALSE(messageBox());
    }
    finishBackgroundSaves();
    const auto stored = BookingMO::findByPnr(NSStr("WMMU16"), context_);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->lastNameLocallyStored()->text(), "OESTBY DAHL") << "the name of the last add";
}

// Answers that are no booking: each is a failure in a box titled
// "DIALOG_ERROR", with the fields kept, nothing stored, no folder and the
// front page not told; the next Save is sent again. A success envelope
// without a booking is one of them: nothing was added.
TEST_F(AddBookingPage, AnswersThatHoldNoBookingAreFailuresThatLoseNothing) {
    ConsoleCapture console(folder_.path() + "/console.txt");
    const struct {
        const char* what;
        DemoAnswer answer;
    } cases[] = {
        {"HTTP 500", DemoAnswer::status(500, "Internal Server Error")},
        {"not JSON", DemoAnswer::invalidJSON()},
        {"the connection reset", DemoAnswer::resetConnection()},
        {"a booking that is no list", DemoAnswer::envelope(0, "", R"({"booking": "WMAN07"})")},
        {"success without a booking", DemoAnswer::envelope(0, "", "{}")},
        {"success with no booking in the list", DemoAnswer::envelope(0, "", R"({"booking": []})")},
    };
    const auto pagesBefore = pages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        backend().clearRequests();
        backend().script("V1/Travel/AnonymousBooking", c.answer);
        page_->lastNameField()->setText("Ødegård");
        page_->pnrField()->setText("wman07");
        save();
        ASSERT_TRUE(app_->waitFor([&] { return !page_->isAdding(); }, 10));
        EXPECT_EQ(addRequests(backend()).size(), 1u);
        finishBackgroundSaves();
        app_->advance(0.5);
        const auto box = messageBox();
        ASSERT_TRUE(box) << "the failure is not shown";
        EXPECT_EQ(box->titleLabel()->text()->text(), "Something went wrong");
        ASSERT_TRUE(box->messageText()->text());
        EXPECT_FALSE(box->messageText()->text()->text().empty());
        EXPECT_EQ(textOfField(page_->lastNameField()), "Ødegård");
        EXPECT_EQ(textOfField(page_->pnrField()), "wman07");
        EXPECT_FALSE(BookingMO::findByPnr(NSStr("WMAN07"), context_));
        EXPECT_EQ(pages(), pagesBefore);
        EXPECT_EQ(console.text().find("done add anonoymous booking"), std::string::npos) << "told as a success";
        box->ok(box->okButton());
        app_->advance(2.0);
        EXPECT_FALSE(messageBox());
    }
    // The endpoint's own answer: the same values add the booking.
    backend().clearRequests();
    save();
    ASSERT_TRUE(app_->waitFor([&] { return !page_->isAdding(); }, 10));
    finishBackgroundSaves();
    app_->advance(1.0);
    EXPECT_EQ(addRequests(backend()).size(), 1u);
    EXPECT_FALSE(messageBox());
    EXPECT_TRUE(BookingMO::findByPnr(NSStr("WMAN07"), context_));
    EXPECT_EQ(textOfField(page_->pnrField()), "");
}

// An answer held while the pages move under the page: the page scrolled
// away, the pages rebuilt around it by a log-in's bookings, the front page
// replaced with its pages. The answer still has its whole outcome: the
// booking's folder, or the server's refusal in a box.
class AddBookingWhileHeld;

struct HeldAddCase {
    const char* what;
    const char* lastName;  // "Odegard" is on no traveller of WMAN07: -21
    bool found;
    // What happens while the answer is held; may replace page_ and front_.
    void (*meanwhile)(AddBookingWhileHeld&);
};

void PrintTo(const HeldAddCase& c, std::ostream* out) { *out << c.what; }

class AddBookingWhileHeld : public AddBookingPage, public ::testing::WithParamInterface<HeldAddCase> {
public:
    void scrollAway() {
        front_->scrollToAdBanner(nullptr);
        app_->advance(1.0);
        EXPECT_EQ(currentPage(), 0);
    }
    void rebuildPages() {
        ASSERT_NO_FATAL_FAILURE(logInAndFetch());
        app_->advance(1.5);
        EXPECT_GT(pages().size(), 3u) << "the profile's folders";
        EXPECT_EQ(pager()->viewControllers().back(), page_) << "the page was made anew";
    }
    void replaceFrontPage() {
        page_ = nullptr;
        front_ = nullptr;
        next_ = UIViewController::make<ORBFrontpageController>();
        delegate_->menuController()->setRootController(next_, false);
        app_->advance(1.0);
    }
    std::vector<std::string> shownPages() const {
        std::vector<std::string> names;
        const auto front = next_ ? next_ : std::shared_ptr<ORBFrontpageController>(front_);
        for (const auto& page : front->bannerScrollController()->viewControllers()) names.push_back(pageName(page));
        return names;
    }
    std::shared_ptr<ORBFrontpageController> next_;
};

TEST_P(AddBookingWhileHeld, TheAnswerHasItsWholeOutcome) {
    const auto& c = GetParam();
    backend().script("V1/Travel/AnonymousBooking", DemoAnswer::endpoint().held());
    page_->lastNameField()->setText(c.lastName);
    page_->pnrField()->setText("WMAN07");
    save();
    ASSERT_TRUE(backend().waitUntilHeld("V1/Travel/AnonymousBooking"));
    ASSERT_NO_FATAL_FAILURE(c.meanwhile(*this));
    backend().release("V1/Travel/AnonymousBooking");
    ASSERT_TRUE(app_->waitFor(
        [&] { return c.found ? BookingMO::findByPnr(NSStr("WMAN07"), context_) != nullptr : messageBox() != nullptr; },
        10))
        << (c.found ? "the booking is not stored" : "the refusal is not shown");
    finishBackgroundSaves();
    app_->advance(1.5);
    EXPECT_EQ(addRequests(backend()).size(), 1u);
    const auto names = shownPages();
    const bool folderShown = std::find(names.begin(), names.end(), "folder WMAN07") != names.end();
    EXPECT_EQ(folderShown, c.found);
    EXPECT_EQ(names.back(), "add");
    EXPECT_EQ(static_cast<bool>(BookingMO::findByPnr(NSStr("WMAN07"), context_)), c.found);
    if (c.found) {
        EXPECT_FALSE(messageBox());
        if (page_) {
            EXPECT_EQ(textOfField(page_->pnrField()), "") << "the fields are emptied";
        }
        return;
    }
    const auto box = messageBox();
    ASSERT_TRUE(box && box->messageText()->text());
    EXPECT_EQ(box->messageText()->text()->text(), "We found no booking with this reference and last name.\n");
    if (page_) {
        EXPECT_EQ(textOfField(page_->lastNameField()), c.lastName) << "the fields are kept";
    }
    box->ok(box->okButton());
    app_->advance(2.0);
    EXPECT_FALSE(messageBox());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddBookingWhileHeld,
    ::testing::Values(
        HeldAddCase{"scrolled away", "Ødegård", true, [](AddBookingWhileHeld& t) { t.scrollAway(); }},
        HeldAddCase{"refused, scrolled away", "Odegard", false, [](AddBookingWhileHeld& t) { t.scrollAway(); }},
        HeldAddCase{"pages rebuilt", "Ødegård", true, [](AddBookingWhileHeld& t) { t.rebuildPages(); }},
        HeldAddCase{"front page replaced", "Ødegård", true, [](AddBookingWhileHeld& t) { t.replaceFrontPage(); }},
        HeldAddCase{"refused, front page replaced", "Odegard", false,
                    [](AddBookingWhileHeld& t) { t.replaceFrontPage(); }}),
    [](const ::testing::TestParamInfo<HeldAddCase>& info) {
        std::string name;
        for (const char* letter = info.param.what; *letter; ++letter)
            if (std::isalnum(static_cast<unsigned char>(*letter))) name += *letter;
        return name;
    });

// The page alone (the bar above it shows what other bookings of the process
// left in the title), both marks shown.
TEST_F(AddBookingPage, GoldenOfThePageWithBothMarksShown) {
    save();
    app_->advance(0.5);
    const auto view = page_->view();
    const CGRect onScreen =
        view->window()->convertRectToWindow(view->convertRectToView(view->bounds(), nullptr), nullptr);
    const auto area = CGImageCreateWithImageInRect(
        app_->snapshot(),
        CGRectMake(onScreen.origin.x * 2, onScreen.origin.y * 2, onScreen.size.width * 2, onScreen.size.height * 2));
    EXPECT_TRUE(wayminder::testing::matchesGolden(area, wayminder::testing::goldenPath("add-booking-marks")));
}

}  // namespace
}  // namespace front_page_tests
