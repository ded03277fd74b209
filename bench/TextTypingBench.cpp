// Typing: 1,000 characters typed one at a time into a 280-point rounded-rect
// text field in the key window, each through the application's keyboard
// input (UIApplication::typeText, as the keyboard's keys and the desktop
// keyboard send it), so that the field asks its delegate, changes its text,
// sends its editing-changed event, and is then laid out and redrawn (every
// layer of the field that needs display draws its contents again), as the
// next frame would. Reference: the same growing text, after each character,
// laid out and drawn with Pango directly on the text engine's font map into a
// surface of the field's size at scale 2. Goal: a keystroke within 1.5 times
// the reference's.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>

#include "CTFontSetup.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIFont.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextFieldDelegate.h"
#include "UIKit/UIWindow.h"

namespace {

constexpr int kCharacters = 1000;
constexpr CGFloat kFieldWidth = 280;
constexpr CGFloat kFieldHeight = 31;

// The character typed at step i: words of a few letters between spaces.
char typedCharacter(int i) { return i % 6 == 5 ? ' ' : static_cast<char>('a' + (i * 7) % 26); }

class CountingDelegate : public UITextFieldDelegate {
public:
    bool textFieldShouldChangeCharacters(UITextField&, NSRange, const std::shared_ptr<NSString>&) override {
        ++asked;
        return true;
    }
    long asked = 0;
};

void displayTree(CALayer& layer) {
    layer.displayIfNeeded();
    for (const auto& sublayer : layer.sublayers()) displayTree(*sublayer);
}

void BM_TypingIntoTextField(benchmark::State& state) {
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    window->makeKeyAndVisible();
    auto field = UIView::make<UITextField>(CGRectMake(20, 100, kFieldWidth, kFieldHeight));
    field->setBorderStyle(UITextBorderStyle::RoundedRect);
    field->setFont(UIFont::systemFontOfSize(17));
    auto delegate = std::make_shared<CountingDelegate>();
    field->setDelegate(delegate);
    long changes = 0;
    auto target = std::make_shared<NSObject>();
    field->addTarget(target, "changed:", UIControlEventEditingChanged,
                     [&changes](const id&, const id&, const id&) { ++changes; });
    window->addSubview(field);
    const auto application = UIApplication::sharedApplication();
    std::shared_ptr<NSString> keys[26 + 1];
    for (int c = 0; c < 26; ++c) keys[c] = NSStr(std::string(1, static_cast<char>('a' + c)));
    keys[26] = NSStr(" ");
    bool typedAll = true;
    for (auto _ : state) {
        state.PauseTiming();
        field->setText("");
        if (!field->becomeFirstResponder()) state.SkipWithError("the field did not take the role");
        state.ResumeTiming();
        for (int i = 0; i < kCharacters; ++i) {
            const char c = typedCharacter(i);
            typedAll &= application->typeText(keys[c == ' ' ? 26 : c - 'a']);
            field->layer()->layoutIfNeeded();
            displayTree(*field->layer());
        }
        state.PauseTiming();
        field->resignFirstResponder();
        state.ResumeTiming();
    }
    if (!typedAll || field->text()->length() != static_cast<std::size_t>(kCharacters) || delegate->asked != changes ||
        changes != kCharacters * static_cast<long>(state.iterations())) {
        state.SkipWithError("a keystroke did not reach the field");
    }
    state.counters["perKeystroke"] =
        benchmark::Counter(static_cast<double>(kCharacters) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    window->setHidden(true);
}
BENCHMARK(BM_TypingIntoTextField)->Unit(benchmark::kMillisecond);

void BM_TypingOnPango(benchmark::State& state) {
    const auto font = UIFont::systemFontOfSize(17);
    PangoFontDescription* description = CTFontSetupDescription(font->entry().bold, false, font->pointSize());
    PangoContext* context = CTFontSetupCreateContext();
    std::string text;
    for (auto _ : state) {
        text.clear();
        for (int i = 0; i < kCharacters; ++i) {
            text.push_back(typedCharacter(i));
            cairo_surface_t* surface = cairo_image_surface_create(
                CAIRO_FORMAT_ARGB32, static_cast<int>(kFieldWidth * 2), static_cast<int>(kFieldHeight * 2));
            cairo_t* cr = cairo_create(surface);
            cairo_scale(cr, 2, 2);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_text(layout, text.c_str(), -1);
            pango_layout_set_font_description(layout, description);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            // The end of the text at the right edge once it is wider than the field.
            const double width = static_cast<double>(logical.width) / PANGO_SCALE;
            cairo_move_to(cr, width > kFieldWidth ? kFieldWidth - width : 0, 5);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["perKeystroke"] =
        benchmark::Counter(static_cast<double>(kCharacters) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_object_unref(context);
    pango_font_description_free(description);
}
BENCHMARK(BM_TypingOnPango)->Unit(benchmark::kMillisecond);

}  // namespace
