// Interface files: loading a screen of 151 views (NibLoad/NibLoad150.ui.json:
// a root view holding 10 row views, each with 5 labels, 5 buttons and 4 image
// views, every one with its frame and appearance set, the buttons' actions
// going to the owner; 251 views with the title labels and background image
// views the buttons make for themselves) with loadNibNamed, against building
// the same tree in code with the same values. The rows stand where a scroll view's content
// would be. Goal: the load within 2 times the code.
//
// The file is read and checked on the first load and kept, as a screen's file
// is after its first opening; the load measured is making, placing,
// connecting and waking the objects. Before measuring, both trees are
// compared view by view, so that both sides build the same screen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIView.h"

namespace {

constexpr int kRows = 10;
constexpr int kLabels = 5;
constexpr int kButtons = 5;
constexpr int kIcons = 4;

class Owner : public UIResponder {
public:
    std::string className() const override { return "NibLoadBenchOwner"; }
    void setValueForKey(const id& value, const std::string& key) override {
        if (key == "view") {
            view = as<UIView>(value);
            return;
        }
        UIResponder::setValueForKey(value, key);
    }
    std::shared_ptr<UIView> view;
    long taps = 0;
};

void registerOwner() {
    static const bool registered = [] {
        UIKitRegisterClasses();
        NSRegisterClass({.name = "NibLoadBenchOwner",
                         .superclassName = "UIResponder",
                         .factory = [] { return std::make_shared<Owner>(); },
                         .actions = {{"tapped:", [](const id& target, const id&, const id&) {
                                          ++static_cast<Owner&>(*target).taps;
                                      }}}});
        return true;
    }();
    (void)registered;
}

// The main bundle for the images the screen names: a folder made once and
// removed when the program ends.
class StagedImages {
public:
    StagedImages() {
        char pattern[] = "/tmp/wayminder-nibload-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make the benchmark's image folder");
        folder_ = pattern;
        const bool written = write("button@2x.png", UIColor::blueColor(), {60, 20}) &&
                             write("button_s@2x.png", UIColor::darkGrayColor(), {60, 20}) &&
                             write("icon@2x.png", UIColor::redColor(), {16, 16});
        if (!written) throw std::runtime_error("cannot stage the benchmark's images");
        NSBundle::setMainBundlePath(folder_);
    }
    ~StagedImages() {
        NSBundle::setMainBundlePath("");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    StagedImages(const StagedImages&) = delete;
    StagedImages& operator=(const StagedImages&) = delete;

private:
    bool write(const char* name, const std::shared_ptr<UIColor>& color, CGSize size) {
        UIGraphicsBeginImageContextWithOptions(size, false, 2);
        color->setFill();
        UIRectFill(CGRectMake(0, 0, size.width, size.height));
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return UIImagePNGRepresentation(image)->writeToFile(folder_ + "/" + name, true);
    }
    std::string folder_;
};

void stageImages() { static StagedImages staged; }

// The texts a screen written in code would hold as constants.
struct Texts {
    std::vector<std::shared_ptr<NSString>> labels, buttons;
    std::shared_ptr<NSString> going = NSString::stringWithText("Going");
    Texts() {
        for (int r = 0; r < kRows; ++r) {
            for (int j = 0; j < kLabels; ++j) {
                labels.push_back(NSString::stringWithText("Label " + std::to_string(r) + "." + std::to_string(j)));
            }
            for (int j = 0; j < kButtons; ++j) {
                buttons.push_back(NSString::stringWithText("Go " + std::to_string(r) + "." + std::to_string(j)));
            }
        }
    }
};

std::shared_ptr<UIView> buildInCode(const Texts& texts, const std::shared_ptr<Owner>& owner) {
    auto root = UIView::make(CGRectMake(0, 0, 320, 460));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(UIColor::colorWithRed(1, 1, 1, 1));
    const auto rowColor = UIColor::colorWithRed(0.95, 0.95, 0.95, 1);
    const auto textColor = UIColor::colorWithRed(0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0, 1);
    const auto titleColor = UIColor::colorWithRed(1, 1, 1, 1);
    const auto font = UIFont::systemFontOfSize(13);
    for (int r = 0; r < kRows; ++r) {
        auto row = UIView::make(CGRectMake(0, r * 44, 320, 44));
        row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        row->setBackgroundColor(rowColor);
        root->addSubview(row);
        for (int j = 0; j < kLabels; ++j) {
            auto label = UIView::make<UILabel>(CGRectMake(j * 64, 2, 60, 20));
            label->setText(texts.labels[r * kLabels + j]);
            label->setFont(font);
            label->setTextColor(textColor);
            label->setTextAlignment(NSTextAlignmentCenter);
            row->addSubview(label);
        }
        for (int j = 0; j < kButtons; ++j) {
            auto button = UIView::make<UIButton>(CGRectMake(j * 64, 22, 60, 20));
            button->setTitle(texts.buttons[r * kButtons + j], UIControlStateNormal);
            button->setTitle(texts.going, UIControlStateHighlighted);
            button->setTitleColor(titleColor, UIControlStateNormal);
            button->setBackgroundImage(UIImage::imageNamed("button"), UIControlStateNormal);
            button->setBackgroundImage(UIImage::imageNamed("button_s"), UIControlStateHighlighted);
            button->setTag(100 * r + j);
            button->addTarget(owner, "tapped:", UIControlEventTouchUpInside);
            row->addSubview(button);
        }
        for (int j = 0; j < kIcons; ++j) {
            auto icon = UIView::make<UIImageView>(CGRectMake(j * 80, 0, 16, 16));
            icon->setImage(UIImage::imageNamed("icon"));
            icon->setContentMode(UIViewContentMode::Center);
            row->addSubview(icon);
        }
    }
    owner->view = root;
    return root;
}

std::shared_ptr<UIView> loadFromFile(NSBundle& bundle, const std::shared_ptr<Owner>& owner) {
    (void)loadNibNamed(bundle, "NibLoad150", owner);
    return owner->view;
}

// A view and everything below it as text: class, frame, tag, the label's and
// button's texts and the images shown.
void describe(UIView& view, std::string& out) {
    out += view.className() + " " + NSStringFromCGRect(view.frame())->text() + " " + std::to_string(view.tag());
    if (auto* label = dynamic_cast<UILabel*>(&view)) out += " " + label->text()->text();
    if (auto* button = dynamic_cast<UIButton*>(&view)) {
        out += " " + button->titleForState(UIControlStateHighlighted)->text() + " events " +
               std::to_string(button->allControlEvents());
    }
    if (auto* image = dynamic_cast<UIImageView*>(&view)) out += image->image() ? " image" : " no image";
    out += "\n";
    for (const auto& subview : view.subviews()) describe(*subview, out);
}

std::size_t countViews(UIView& view) {
    std::size_t count = 1;
    for (const auto& subview : view.subviews()) count += countViews(*subview);
    return count;
}

struct Setup {
    std::shared_ptr<NSBundle> bundle;
    Texts texts;
    std::string error;
    std::size_t views = 0;
    Setup() {
        registerOwner();
        stageImages();
        bundle = NSBundle::bundleWithPath(WAYMINDER_NIBLOAD_BUNDLE);
        if (!bundle) {
            error = "the compiled screen is missing";
            return;
        }
        auto fileOwner = std::make_shared<Owner>();
        auto codeOwner = std::make_shared<Owner>();
        std::string fromFile, fromCode;
        describe(*loadFromFile(*bundle, fileOwner), fromFile);
        auto built = buildInCode(texts, codeOwner);
        describe(*built, fromCode);
        views = countViews(*built);
        if (fromFile != fromCode) error = "the file and the code build different screens";
    }
};

Setup& setup() {
    static Setup shared;
    return shared;
}

// Runs build (which makes the screen for a new owner) once per iteration.
template <class Build>
void measureScreen(benchmark::State& state, Build build) {
    auto& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        auto owner = std::make_shared<Owner>();
        benchmark::DoNotOptimize(build(s, owner));
    }
    state.counters["views_with_buttons_own"] = static_cast<double>(s.views);
}

void BM_LoadFromInterfaceFile(benchmark::State& state) {
    measureScreen(state, [](Setup& s, const std::shared_ptr<Owner>& owner) { return loadFromFile(*s.bundle, owner); });
}
BENCHMARK(BM_LoadFromInterfaceFile)->Unit(benchmark::kMicrosecond);

void BM_BuildInCode(benchmark::State& state) {
    measureScreen(state, [](Setup& s, const std::shared_ptr<Owner>& owner) { return buildInCode(s.texts, owner); });
}
BENCHMARK(BM_BuildInCode)->Unit(benchmark::kMicrosecond);

}  // namespace
