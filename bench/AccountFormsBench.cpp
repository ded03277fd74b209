// The account forms, each figure against its reference in the same run:
// (1) isValidEmail over 10,000 fixed addresses (valid, invalid, long, quoted,
//     address literals, capitals), against ICU's uregex with the same pattern
//     compiled once and matched on the same UTF-16 texts (uregex_matches, the
//     whole text). Counters: ns_per_address, and for ours the ratio against
//     the reference. Apart, the first call's cost: the pattern's compilation,
//     made in a fresh expression each iteration, against one match of the
//     compiled rule (the per-call cost the first call adds to), so the
//     figure says how much the first address of a process pays.
// (2) The registration's two steps filled through the test driver: the
//     address tapped and typed (30 characters), Return to each password (12
//     characters), Return to continue, the 0.4 s slide, the first name tapped
//     and typed, Return to the last name and to the number, Return to close;
//     the marks' fades, the toolbar's moves and the slide run out on the
//     manual clock. Reference: the same texts typed through the driver into
//     six bare text fields without delegates in one view (same frames, font
//     and input traits, return keys included, so the keyboard does the same),
//     each tapped, with the same clock steps. The screen is made and pushed
//     outside the timing.
// (3) 200 characters (letters, digits and spaces) typed by tapping the drawn
//     keyboard's keys, switching to the numbers plane and back as the text
//     asks, against the driver's type of the same characters into the same
//     field; each character is followed by one frame of the manual clock in
//     both, so the difference is the keyboard's own cost (the touches, the
//     key lookups, the planes rebuilt).
// No network: the country list the registration screen asks for at load is
// a fresh stored row, which the configuration manager answers from the store.
// The app's log lines go to standard error; run with 2>/dev/null.
#include <benchmark/benchmark.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "BenchAppHost.h"
#include "BenchTemporaryHome.h"
#include "Controllers/ORBRegisterUserViewController.h"
#include "Controllers/SMMenuController.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/CountryCodesMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Misc/NSString+CommonValidation.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardKey.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace {

// 10,000 addresses from a few families, each made different by a counter.
std::vector<std::string> makeAddresses() {
    std::vector<std::string> addresses;
    addresses.reserve(10000);
    for (int i = 0; addresses.size() < 10000; ++i) {
        const std::string n = std::to_string(i);
        addresses.push_back("kari.lund" + n + "@wayminder.test");
        addresses.push_back("Kari.Lund" + n + "@wayminder.test");
        addresses.push_back("kari" + n + "@wayminder");
        addresses.push_back("\"kari " + n + "\"@example.com");
        addresses.push_back("x" + n + "@[192.168." + std::to_string(i % 256) + ".1]");
        addresses.push_back("x" + n + "@[1.2.3.tag:literal" + n + "]");
        addresses.push_back(std::string(60, 'a') + n + "@" + std::string(60, 'b') + ".example.com");
        addresses.push_back(" lead" + n + "@wayminder.test");
        addresses.push_back("a.b-c_d+" + n + "@sub.domain-1.example");
        addresses.push_back("x" + n + "@[256.1.1." + n + "]");
    }
    addresses.resize(10000);
    return addresses;
}

const std::vector<std::string>& addresses() {
    static const std::vector<std::string> made = makeAddresses();
    return made;
}

const std::vector<std::shared_ptr<NSString>>& addressStrings() {
    static const std::vector<std::shared_ptr<NSString>> made = [] {
        std::vector<std::shared_ptr<NSString>> strings;
        for (const auto& address : addresses()) strings.push_back(NSStr(address));
        return strings;
    }();
    return made;
}

const std::vector<std::u16string>& addressTexts() {
    static const std::vector<std::u16string> made = [] {
        std::vector<std::u16string> texts;
        for (const auto& string : addressStrings()) texts.push_back(string->utf16());
        return texts;
    }();
    return made;
}

URegularExpression* compileWithICU() {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    const std::string pattern(ORBEmailPattern());
    URegularExpression* expression = uregex_openC(pattern.c_str(), 0, &parse, &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "AccountFormsBench: ICU refuses the pattern: %s\n", u_errorName(status));
        std::exit(1);
    }
    return expression;
}

void BM_EmailRuleThroughICU(benchmark::State& state) {
    URegularExpression* expression = compileWithICU();
    const auto& texts = addressTexts();
    std::size_t valid = 0;
    for (auto _ : state) {
        valid = 0;
        for (const auto& text : texts) {
            UErrorCode status = U_ZERO_ERROR;
            uregex_setText(expression, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                           &status);
            if (uregex_matches(expression, 0, &status)) ++valid;
        }
        benchmark::DoNotOptimize(valid);
    }
    uregex_close(expression);
    state.counters["ns_per_address"] = benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["valid"] = static_cast<double>(valid);
}

void BM_EmailRuleThroughCategory(benchmark::State& state) {
    const auto& strings = addressStrings();
    (void)isValidEmail(*strings.front());  // the compilation is figure (2)
    std::size_t valid = 0;
    for (auto _ : state) {
        valid = 0;
        for (const auto& string : strings)
            if (isValidEmail(*string)) ++valid;
        benchmark::DoNotOptimize(valid);
    }
    state.counters["ns_per_address"] = benchmark::Counter(static_cast<double>(state.iterations() * strings.size()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["valid"] = static_cast<double>(valid);
}

// The first call's extra cost: compiling the rule's expression.
void BM_EmailRuleFirstCallCompile(benchmark::State& state) {
    const std::string whole = "(?:" + std::string(ORBEmailPattern()) + ")\\z";
    for (auto _ : state) {
        auto expression = NSRegularExpression::regularExpressionWithPattern(whole, 0, nullptr);
        benchmark::DoNotOptimize(expression);
    }
}

// One match of the compiled rule, beside the compilation.
void BM_EmailRuleOneMatch(benchmark::State& state) {
    const auto address = NSStr("kari.lund@wayminder.test");
    (void)isValidEmail(*address);
    for (auto _ : state) benchmark::DoNotOptimize(isValidEmail(*address));
}

BENCHMARK(BM_EmailRuleThroughICU)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmailRuleThroughCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmailRuleFirstCallCompile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmailRuleOneMatch)->Unit(benchmark::kMicrosecond);

// (2) and (3): the screens in the front page's test host on the manual clock.

// 2026-12-15 09:41:00 UTC.
constexpr std::time_t kFormsNow = 1797327660;
// The clock step after each focus change and at the end: the keyboard's slide
// (0.25 s), the toolbar's (0.3 s), a mark's fade (0.3 s) and the step's slide
// (0.4 s) all end within it.
constexpr NSTimeInterval kFormStep = 0.5;
constexpr NSTimeInterval kOneFrame = 1.0 / 60;

// The registration's texts: a 30-character address, two 12-character
// passwords, the names and a number.
const char* const kFormAddress = "nora.berg.hansen@wayminder.net";
const char* const kFormPassword = "Fjord42Bergn";
const char* const kFormFirstName = "Nora";
const char* const kFormLastName = "Berg-Hansen";
const char* const kFormNumber = "41234567";

// An in-memory store in a temporary home with a fresh country list, so that
// the registration screen's load asks no server; once per process.
void prepareFormsStore() {
    static const bool prepared = [] {
        bench::useTemporaryHome("wayminder-account-forms-bench");
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        return true;
    }();
    (void)prepared;
    auto context = CDK_defaultContext();
    auto row = CountryCodesMO::findFirstInContext(context);
    if (!row) {
        row = CountryCodesMO::createInContext(context);
        row->setCountryDataList(objectFromJSONString(*NSStr(
            R"([{"CountryCode": "NO", "CountryName": "Norway", "PhonePrefix": "47"},
                {"CountryCode": "SE", "CountryName": "Sweden", "PhonePrefix": "46"},
                {"CountryCode": "DK", "CountryName": "Denmark", "PhonePrefix": "45"}])")));
    }
    // Stored now on the driver's clock: fresh for the manager.
    row->setSynchronizedCoreData(NSDate::date());
    if (!CDK_save(context)) std::abort();
}

// The front page's test host with the side-menu container over a plain root,
// as the welcome screen stands under the registration.
struct FormsHost {
    FormsHost() {
        app = bench::launchFrontPageHost(kFormsNow);
        prepareFormsStore();
        delegate = app->delegateAs<front_page_tests::FrontPageAppDelegate>();
        menu = SMMenuController::makeWithRootViewController(UIViewController::make<UIViewController>());
        delegate->setMenuController(menu);
        app->advance(kFormStep);
    }
    ~FormsHost() {
        delegate->setMenuController(nullptr);
        app->advance(kFormStep);
    }
    void push(const std::shared_ptr<UIViewController>& screen) {
        menu->pushViewController(screen, false);
        app->advance(kFormStep);
    }
    void pop() {
        (void)menu->popViewControllerAnimated(false);
        app->advance(kFormStep);
    }
    std::unique_ptr<UITestApp> app;
    std::shared_ptr<front_page_tests::FrontPageAppDelegate> delegate;
    std::shared_ptr<SMMenuController> menu;
};

bool showsCheckedMark(const std::shared_ptr<UIImageView>& mark) {
    return mark && mark->image() && mark->image()->name() == "gfx_checked.png";
}

void BM_RegistrationFilledThroughTheDriver(benchmark::State& state) {
    FormsHost host;
    auto& app = *host.app;
    bool filled = true;
    // Taps the step's first field, then types each text and presses Return,
    // the clock run on after the tap and after each Return.
    const auto fillStep = [&app, &filled](const std::shared_ptr<UITextField>& first,
                                          std::initializer_list<const char*> texts) {
        app.tap(first);
        app.advance(kFormStep);
        for (const char* text : texts) {
            filled &= app.type(text);
            filled &= app.key(UIKeyboardKey::Return);
            app.advance(kFormStep);
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = UIViewController::make<ORBRegisterUserViewController>();
        host.push(screen);
        state.ResumeTiming();

        // Step 1: Return moves to each password, then continues (the slide);
        // step 2: Return moves to the last name and the number, then closes.
        fillStep(screen->emailField(), {kFormAddress, kFormPassword, kFormPassword});
        fillStep(screen->firstNameField(), {kFormFirstName, kFormLastName, kFormNumber});

        state.PauseTiming();
        filled &= screen->scrollView() == screen->step2ScrollView();
        for (const auto& mark :
             {screen->emailVerifiedImage(), screen->passwordVerifiedImage(), screen->rePasswordVerifiedImage(),
              screen->firstNameVerifiedImage(), screen->lastNameVerifiedImage(), screen->phoneVerifiedImage()})
            filled &= showsCheckedMark(mark);
        host.pop();
        screen = nullptr;
        state.ResumeTiming();
    }
    if (!filled) state.SkipWithError("a step of the registration did not happen");
    if (NSAwaitedWorkCount() != 0) state.SkipWithError("the screen reached for the network");
}

// The reference's six fields in one view: the registration's sizes, font,
// border and input traits (the return keys too, since the keyboard keeps its
// keys only while the traits stay), in one column above the keyboard (the form
// scrolls its fields there instead).
class BareFieldsController : public UIViewController {
public:
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        struct Made {
            CGRect frame;
            UIKeyboardType keyboard;
            bool secure;
            UITextAutocapitalizationType capitals;
            UIReturnKeyType returnKey;
        };
        const Made made[] = {
            {CGRectMake(20, 10, 250, 34), UIKeyboardType::EmailAddress, false, UITextAutocapitalizationType::None,
             UIReturnKeyType::Next},
            {CGRectMake(20, 56, 250, 34), UIKeyboardType::Default, true, UITextAutocapitalizationType::None,
             UIReturnKeyType::Next},
            {CGRectMake(20, 102, 250, 34), UIKeyboardType::Default, true, UITextAutocapitalizationType::None,
             UIReturnKeyType::Done},
            {CGRectMake(20, 148, 250, 32), UIKeyboardType::Default, false, UITextAutocapitalizationType::Words,
             UIReturnKeyType::Next},
            {CGRectMake(20, 194, 250, 32), UIKeyboardType::Default, false, UITextAutocapitalizationType::Words,
             UIReturnKeyType::Next},
            {CGRectMake(108, 240, 162, 32), UIKeyboardType::PhonePad, false, UITextAutocapitalizationType::Sentences,
             UIReturnKeyType::Default},
        };
        for (const auto& one : made) {
            auto field = UIView::make<UITextField>(one.frame);
            field->setBorderStyle(UITextBorderStyle::RoundedRect);
            field->setBackgroundColor(UIColor::whiteColor());
            field->setFont(UIFont::systemFontOfSize(15));
            field->setKeyboardType(one.keyboard);
            field->setSecureTextEntry(one.secure);
            field->setAutocapitalizationType(one.capitals);
            field->setReturnKeyType(one.returnKey);
            view()->addSubview(field);
            fields.push_back(field);
        }
    }
    std::vector<std::shared_ptr<UITextField>> fields;
};

void BM_BareFieldsFilledThroughTheDriver(benchmark::State& state) {
    FormsHost host;
    auto& app = *host.app;
    bool filled = true;
    const char* const texts[] = {kFormAddress,   kFormPassword, kFormPassword,
                                 kFormFirstName, kFormLastName, kFormNumber};
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = UIViewController::make<BareFieldsController>();
        host.push(screen);
        state.ResumeTiming();

        for (std::size_t at = 0; at < screen->fields.size(); ++at) {
            app.tap(screen->fields[at]);
            app.advance(kFormStep);
            filled &= app.type(texts[at]);
            // Where the registration continues to its second step.
            if (at == 2) app.advance(kFormStep);
        }
        filled &= screen->fields.back()->resignFirstResponder();
        app.advance(kFormStep);

        state.PauseTiming();
        for (std::size_t at = 0; at < screen->fields.size(); ++at)
            filled &= screen->fields[at]->text() && screen->fields[at]->text()->text() == texts[at];
        host.pop();
        screen = nullptr;
        state.ResumeTiming();
    }
    if (!filled) state.SkipWithError("a field was not filled");
}

BENCHMARK(BM_RegistrationFilledThroughTheDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFieldsFilledThroughTheDriver)->Unit(benchmark::kMillisecond);

// (3) The typed text: words of letters and numbers between spaces, 200 characters.
std::string typedOnKeys() {
    const char* const words[] = {"fjord", "42", "bergen", "2026", "kari", "7", "lund", "315", "demo", "90"};
    std::string text;
    for (int i = 0; text.size() < 200; ++i) {
        if (!text.empty()) text += ' ';
        text += words[i % 10];
    }
    text.resize(200);
    return text;
}

// One field in a view, first responder with the keyboard up; its text emptied.
struct TypingField {
    explicit TypingField(FormsHost& host) {
        screen = UIViewController::make<UIViewController>();
        host.push(screen);
        field = UIView::make<UITextField>(CGRectMake(20, 100, 280, 31));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->setFont(UIFont::systemFontOfSize(15));
        field->setAutocapitalizationType(UITextAutocapitalizationType::None);
        screen->view()->addSubview(field);
        host.app->tap(field);
        host.app->advance(kFormStep);
    }
    std::shared_ptr<UIViewController> screen;
    std::shared_ptr<UITextField> field;
};

// The keyboard's window: in front of the app's windows, behind the status bar.
std::shared_ptr<UIWindow> keyboardWindow(const UITestApp& app) {
    return app.find<UIWindow>([](const UIWindow& window) {
        return window.windowLevel() > UIWindowLevelNormal && window.windowLevel() < UIWindowLevelStatusBar;
    });
}

// The key of the keyboard's current plane with that title; nil when none shows.
std::shared_ptr<UIView> keyTitled(const UIWindow& keyboard, const std::string& title) {
    for (const auto& key : keyboard.subviews()) {
        const auto shown = UITestApp::textOf(*key);
        if (shown && shown->text() == title) return key;
    }
    return nullptr;
}

// Each iteration empties the field and types the text with `typeOne`, one
// character at a time and one frame of the clock after each; the text must
// then stand in the field.
void typeTextByCharacter(benchmark::State& state, UITestApp& app, UITextField& field,
                         const std::function<bool(char)>& typeOne) {
    const std::string text = typedOnKeys();
    bool typed = true;
    for (auto _ : state) {
        state.PauseTiming();
        field.setText(NSStr(""));
        state.ResumeTiming();
        for (const char c : text) {
            typed &= typeOne(c);
            app.advance(kOneFrame);
        }
        state.PauseTiming();
        typed &= field.text() && field.text()->text() == text;
        state.ResumeTiming();
    }
    if (!typed) state.SkipWithError("the text was not typed");
    state.counters["perCharacter"] =
        benchmark::Counter(static_cast<double>(text.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TypingOnDrawnKeys(benchmark::State& state) {
    FormsHost host;
    auto& app = *host.app;
    TypingField typing(host);
    const auto keyboard = keyboardWindow(app);
    if (!keyboard) {
        state.SkipWithError("no keyboard shows");
        return;
    }
    typeTextByCharacter(state, app, *typing.field, [&app, &keyboard](char c) {
        const std::string title = c == ' ' ? "space" : std::string(1, c);
        auto key = keyTitled(*keyboard, title);
        if (!key) {
            // The other plane: the digits behind "123", the letters behind "ABC".
            auto plane = keyTitled(*keyboard, "123");
            if (!plane) plane = keyTitled(*keyboard, "ABC");
            if (!plane) return false;
            app.tap(plane);
            app.advance(kOneFrame);
            key = keyTitled(*keyboard, title);
            if (!key) return false;
        }
        app.tap(key);
        return true;
    });
}

void BM_TypingThroughTheDriver(benchmark::State& state) {
    FormsHost host;
    auto& app = *host.app;
    TypingField typing(host);
    typeTextByCharacter(state, app, *typing.field, [&app](char c) { return app.type(std::string(1, c)); });
}

BENCHMARK(BM_TypingOnDrawnKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingThroughTheDriver)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
