#include "UIApplicationRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIResponderStandardEditActions.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UIView.h"
#include "UIKitMainThread.h"
#include "UIRunnerJSON.h"
#include "UIViewSearch.h"

namespace {

// A drag moves the finger once a frame.
constexpr double kDragStepsPerSecond = 60;

// How long long-press holds the finger: past the 0.5 s a long press takes,
// so that its timer has fired on any clock.
constexpr NSTimeInterval kLongPressHold = 0.6;

// The tick of a manual clock's advance while tracking, and of a stepped clock.
constexpr NSTimeInterval kRunnerTick = 1.0 / 60;

// Whether the installed manual clock is the run's stepped clock.
bool steppedClockHeld = false;

// The longest a stepped clock holds still, in real time, for work under way elsewhere
// (NSAwaitedWorkCount): work still running then lets the clock move on, so that a time-out on the
// clock can pass, and the clock is held no more until no work is under way.
constexpr auto kAwaitedWorkLimit = std::chrono::seconds(10);
// Work that ends off the main thread hands nothing to the main run loop: the count is looked at this often.
constexpr auto kAwaitedWorkPoll = std::chrono::milliseconds(2);
bool awaitedWorkOverdue = false;

// A stepped clock moves on only once the work under way has ended, however long it takes in real
// time: every answer is handled at the virtual moment it was asked at, on every run.
void holdForAwaitedWork() {
    if (NSAwaitedWorkCount() == 0) {
        awaitedWorkOverdue = false;
        return;
    }
    if (awaitedWorkOverdue) return;
    const auto limit = std::chrono::steady_clock::now() + kAwaitedWorkLimit;
    const auto none = [] { return NSAwaitedWorkCount() == 0; };
    while (!UIApplicationRunInRealTimeUntil(std::min(limit, std::chrono::steady_clock::now() + kAwaitedWorkPoll), none))
        if (std::chrono::steady_clock::now() >= limit) {
            awaitedWorkOverdue = true;
            std::cerr << "stepped-clock: " << NSAwaitedWorkCount()
                      << " pieces of work still under way after 10 s; the clock moves on\n";
            return;
        }
}

// Splits a line into words; a word in double quotes may hold spaces and the
// escapes \" and \\. nullopt and a message for an unterminated quote or an
// unknown escape.
std::optional<std::vector<std::string>> splitWords(const std::string& line, std::string& error) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
                        error = "unknown escape in a quoted text (only \\\" and \\\\)";
                        return std::nullopt;
                    }
                    word += line[i++];
                    continue;
                }
                word += c;
            }
            if (!closed) {
                error = "a quoted text is not closed";
                return std::nullopt;
            }
            // Marks the word as quoted, so that an empty text still counts.
            words.push_back("\"" + word);
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
            words.push_back(word);
        }
    }
    return words;
}

bool readNumber(const std::string& word, double& value) {
    if (word.empty() || word[0] == '"') return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return errno == 0 && end == word.c_str() + word.size() && std::isfinite(value);
}

std::optional<UIRunnerStep> parseStep(const std::vector<std::string>& words, std::string& error) {
    UIRunnerStep step;
    const std::string& verb = words[0];
    const auto arguments = words.size() - 1;
    auto expect = [&](std::size_t count, const char* form) {
        if (arguments == count) return true;
        error = verb + " takes " + form;
        return false;
    };
    auto numbers = [&](std::initializer_list<double*> targets, const char* form) {
        if (!expect(targets.size(), form)) return false;
        std::size_t i = 1;
        for (double* target : targets) {
            if (!readNumber(words[i], *target)) {
                error = "\"" + words[i] + "\" is not a number (" + verb + " takes " + form + ")";
                return false;
            }
            ++i;
        }
        return true;
    };
    auto quoted = [&](const char* form) {
        if (!expect(1, form)) return false;
        if (words[1].empty() || words[1][0] != '"') {
            error = verb + " takes " + form + " in double quotes";
            return false;
        }
        step.text = words[1].substr(1);
        return true;
    };
    if (verb == "tap") {
        step.kind = UIRunnerStep::Kind::Tap;
        if (!numbers({&step.from.x, &step.from.y}, "X Y")) return std::nullopt;
    } else if (verb == "long-press") {
        step.kind = UIRunnerStep::Kind::LongPress;
        if (!numbers({&step.from.x, &step.from.y}, "X Y")) return std::nullopt;
    } else if (verb == "tap-text") {
        step.kind = UIRunnerStep::Kind::TapText;
        if (!quoted("\"TEXT\"")) return std::nullopt;
    } else if (verb == "drag") {
        step.kind = UIRunnerStep::Kind::Drag;
        if (!numbers({&step.from.x, &step.from.y, &step.to.x, &step.to.y, &step.seconds}, "X1 Y1 X2 Y2 SECONDS"))
            return std::nullopt;
        if (step.seconds < 0) {
            error = "drag takes SECONDS of 0 or more";
            return std::nullopt;
        }
    } else if (verb == "type") {
        step.kind = UIRunnerStep::Kind::Type;
        if (!quoted("\"TEXT\"")) return std::nullopt;
    } else if (verb == "paste") {
        step.kind = UIRunnerStep::Kind::Paste;
        if (!quoted("\"TEXT\"")) return std::nullopt;
    } else if (verb == "key") {
        step.kind = UIRunnerStep::Kind::Key;
        if (!expect(1, "return or backspace")) return std::nullopt;
        if (words[1] == "return") {
            step.key = UIKeyboardKey::Return;
        } else if (words[1] == "backspace") {
            step.key = UIKeyboardKey::Backspace;
        } else {
            error = "key takes return or backspace, not \"" + words[1] + "\"";
            return std::nullopt;
        }
    } else if (verb == "wait") {
        step.kind = UIRunnerStep::Kind::Wait;
        if (!numbers({&step.seconds}, "SECONDS")) return std::nullopt;
        if (step.seconds < 0) {
            error = "wait takes SECONDS of 0 or more";
            return std::nullopt;
        }
    } else if (verb == "shot") {
        step.kind = UIRunnerStep::Kind::Shot;
        if (!expect(1, "FILE.png")) return std::nullopt;
        step.text = words[1][0] == '"' ? words[1].substr(1) : words[1];
        if (step.text.size() < 5 || step.text.substr(step.text.size() - 4) != ".png") {
            error = "shot takes a FILE.png, not \"" + step.text + "\"";
            return std::nullopt;
        }
    } else if (verb == "stepped-clock") {
        step.kind = UIRunnerStep::Kind::SteppedClock;
        if (!expect(0, "nothing")) return std::nullopt;
    } else if (verb == "network") {
        step.kind = UIRunnerStep::Kind::Network;
        if (!expect(1, "off or on")) return std::nullopt;
        if (words[1] == "off" || words[1] == "on") {
            step.networkOn = words[1] == "on";
        } else {
            error = "network takes off or on, not \"" + (words[1][0] == '"' ? words[1].substr(1) : words[1]) + "\"";
            return std::nullopt;
        }
    } else if (verb == "background" || verb == "foreground" || verb == "memory-warning") {
        step.kind = verb == "background"   ? UIRunnerStep::Kind::Background
                    : verb == "foreground" ? UIRunnerStep::Kind::Foreground
                                           : UIRunnerStep::Kind::MemoryWarning;
        if (!expect(0, "nothing")) return std::nullopt;
    } else {
        error = "unknown step \"" + verb + "\"";
        return std::nullopt;
    }
    return step;
}

// Lets `seconds` pass on the run-loop clock (0: one pass).
void runFor(NSTimeInterval seconds) { UIApplicationRunUntil(NSRunLoopClock::now() + seconds); }

// The centre on the screen of the first view showing the text where a tap
// reaches it: neither it nor a view above it hidden, and the centre on the
// screen and within every view above it that clips to its bounds (a row
// scrolled out of its list shows nothing there, and a tap at its centre
// would land on something else).
bool findTappableText(const std::string& text, CGPoint& point) {
    bool found = false;
    UIViewVisitWindows([&](const std::shared_ptr<UIView>& view) {
        const auto shown = UIViewShownText(*view);
        if (!shown || shown->text() != text) return false;
        const CGRect bounds = view->bounds();
        const CGPoint centre = CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds));
        for (const UIView* v = view.get(); v; v = v->superview().get()) {
            if (v->isHidden()) return false;
            if (v != view.get() && v->clipsToBounds() &&
                !CGRectContainsPoint(v->bounds(), view->convertPointToView(centre, v)))
                return false;
        }
        if (!view->window()) return false;
        const CGPoint onScreen = UIViewCentreOnScreen(*view);
        if (!CGRectContainsPoint(UIScreen::mainScreen()->bounds(), onScreen)) return false;
        point = onScreen;
        found = true;
        return true;
    });
    return found;
}

// Takes one step; false and a message in error when it cannot be done.
bool take(const std::shared_ptr<UIApplication>& application, const UIRunnerStep& step, std::string& error) {
    switch (step.kind) {
        case UIRunnerStep::Kind::Tap:
            application->sendScreenTouch(UITouchPhase::Began, step.from);
            runFor(0);
            application->sendScreenTouch(UITouchPhase::Ended, step.from);
            break;
        case UIRunnerStep::Kind::LongPress:
            application->sendScreenTouch(UITouchPhase::Began, step.from);
            runFor(kLongPressHold);
            application->sendScreenTouch(UITouchPhase::Ended, step.from);
            break;
        case UIRunnerStep::Kind::TapText: {
            CGPoint point = CGPointZero;
            if (!findTappableText(step.text, point)) {
                error = "no view shows \"" + step.text + "\"";
                return false;
            }
            application->sendScreenTouch(UITouchPhase::Began, point);
            runFor(0);
            application->sendScreenTouch(UITouchPhase::Ended, point);
            break;
        }
        case UIRunnerStep::Kind::Drag: {
            // Each move is timed when the step is due on the run-loop clock, however long the
            // passes between take, so that the finger's speed is the script's.
            const int steps = std::max(1, static_cast<int>(std::lround(step.seconds * kDragStepsPerSecond)));
            const NSTimeInterval start = NSRunLoopClock::now();
            application->sendScreenTouch(UITouchPhase::Began, step.from, start);
            NSTimeInterval due = start;
            for (int i = 1; i <= steps; ++i) {
                due = start + step.seconds * i / steps;
                UIApplicationRunUntil(due);
                const CGFloat f = static_cast<CGFloat>(i) / steps;
                application->sendScreenTouch(UITouchPhase::Moved,
                                             CGPointMake(step.from.x + (step.to.x - step.from.x) * f,
                                                         step.from.y + (step.to.y - step.from.y) * f),
                                             due);
            }
            application->sendScreenTouch(UITouchPhase::Ended, step.to, due);
            break;
        }
        case UIRunnerStep::Kind::Type:
            application->typeText(NSStr(step.text));
            break;
        case UIRunnerStep::Kind::Paste:
            UIPasteboard::generalPasteboard()->setString(NSStr(step.text));
            if (!UIEditActionSendToFirstResponder(UIEditActionPaste, nullptr)) {
                error = "no first responder can paste";
                return false;
            }
            break;
        case UIRunnerStep::Kind::Key:
            application->pressKey(step.key);
            break;
        case UIRunnerStep::Kind::Wait:
            runFor(step.seconds);
            break;
        case UIRunnerStep::Kind::Shot: {
            runFor(0);
            const auto png = UIImagePNGRepresentation(UIImage::imageWithCGImage(UIScreenComposeFrame(), 2));
            std::shared_ptr<NSError> failure;
            if (!png || !png->writeToFile(step.text, true, &failure)) {
                error = "cannot write \"" + step.text + "\"" +
                        (failure ? ": " + failure->localizedDescription()->text() : std::string());
                return false;
            }
            break;
        }
        case UIRunnerStep::Kind::Background:
            application->enterBackground();
            break;
        case UIRunnerStep::Kind::Foreground:
            application->enterForeground();
            break;
        case UIRunnerStep::Kind::MemoryWarning:
            application->receiveMemoryWarning();
            break;
        case UIRunnerStep::Kind::Push:
            application->receiveRemoteNotification(step.payload);
            break;
        case UIRunnerStep::Kind::Network:
            SCNetworkSetOfflineForTesting(!step.networkOn);
            break;
        case UIRunnerStep::Kind::SteppedClock:
            // Taken before the launch (UIRunnerSteppedClock).
            break;
    }
    runFor(0);
    return true;
}

}  // namespace

bool UIApplicationRunInRealTimeUntil(std::chrono::steady_clock::time_point end, const std::function<bool()>& done) {
    UIKitCheckMainThread("UIApplicationRunInRealTimeUntil");
    // Under the manual clock the run loop waits until something arrives; a
    // helper thread posts an empty block at the real deadline to end that wait.
    struct Deadline {
        std::mutex mutex;
        std::condition_variable changed;
        bool over = false;
    } deadline;
    const auto runLoop = NSRunLoop::mainRunLoop();
    std::thread waker([&deadline, runLoop, end] {
        std::unique_lock<std::mutex> lock(deadline.mutex);
        if (!deadline.changed.wait_until(lock, end, [&deadline] { return deadline.over; }))
            runLoop->performBlock({NSRunLoopCommonModes}, [] {});
    });
    bool held = false;
    for (;;) {
        (void)runLoop->runInMode(UIApplicationRunLoopMode(), 1e9, true);
        if ((held = done()) || std::chrono::steady_clock::now() >= end) break;
    }
    {
        std::lock_guard<std::mutex> lock(deadline.mutex);
        deadline.over = true;
    }
    deadline.changed.notify_all();
    waker.join();
    return held;
}

void UIApplicationRunUntil(NSTimeInterval time) {
    UIKitCheckMainThread("UIApplicationRunUntil");
    const auto runLoop = NSRunLoop::mainRunLoop();
    // A stepped clock never runs ahead of real time within one call: each
    // tick's time has passed in real time too before the next tick.
    const auto realStart = std::chrono::steady_clock::now();
    const NSTimeInterval clockStart = NSRunLoopClock::now();
    for (;;) {
        const std::string mode = UIApplicationRunLoopMode();
        const NSTimeInterval left = std::max<NSTimeInterval>(time - NSRunLoopClock::now(), 0);
        if (NSRunLoopClock::isManual()) {
            if (steppedClockHeld) holdForAwaitedWork();
            const bool ticking = steppedClockHeld || mode != NSDefaultRunLoopMode;
            const NSTimeInterval step = ticking ? std::min(left, kRunnerTick) : left;
            NSManualClock::advanceInstalled(step, mode);
            // Nothing left to wait for once real time is ahead: the advance
            // handled what had arrived.
            const auto due = realStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(NSRunLoopClock::now() - clockStart));
            if (steppedClockHeld && std::chrono::steady_clock::now() < due)
                (void)UIApplicationRunInRealTimeUntil(due, [] { return false; });
            if (NSRunLoopClock::now() >= time && UIApplicationRunLoopMode() == mode) {
                // What the last tick asked for is answered before the next step (a shot) is taken.
                if (steppedClockHeld) holdForAwaitedWork();
                return;
            }
        } else if (runLoop->runInMode(mode, left, false) != NSRunLoopRunResult::Stopped || left <= 0) {
            return;
        }
    }
}

std::optional<UIApplicationArguments> UIApplicationParseArguments(int argc, char* argv[], std::string& error) {
    UIApplicationArguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i] ? argv[i] : "";
        if (option == "--headless") {
            arguments.headless = true;
        } else if (option == "--script" || option == "--screen") {
            if (i + 1 >= argc || !argv[i + 1]) {
                error = option + " needs a value";
                return std::nullopt;
            }
            const std::string value = argv[++i];
            if (option == "--script") {
                arguments.scriptPath = value;
            } else if (value == "3.5") {
                arguments.screen = UIEmulatedScreen::Phone35Inch;
            } else if (value == "4") {
                arguments.screen = UIEmulatedScreen::Phone4Inch;
            } else {
                error = "--screen takes 3.5 or 4, not \"" + value + "\"";
                return std::nullopt;
            }
        }
    }
    return arguments;
}

std::optional<std::vector<UIRunnerStep>> UIRunnerParseScript(const std::string& script, std::string& error) {
    std::vector<UIRunnerStep> steps;
    std::istringstream lines(script);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::string problem;
        std::optional<UIRunnerStep> step;
        // push takes the rest of the line as it is: JSON has quotes of its own.
        if (const auto verb = line.find_first_not_of(" \t");
            verb != std::string::npos && line.compare(verb, 4, "push") == 0 &&
            (line.size() == verb + 4 || line[verb + 4] == ' ' || line[verb + 4] == '\t')) {
            step = UIRunnerStep{.kind = UIRunnerStep::Kind::Push};
            const auto json = line.find_first_not_of(" \t", verb + 4);
            step->payload = UIRunnerReadJSONObject(
                json == std::string::npos ? std::string_view() : std::string_view(line).substr(json), problem);
            if (!step->payload) {
                error = "line " + std::to_string(number) + ": push takes one JSON object: " + problem;
                return std::nullopt;
            }
            step->line = number;
            steps.push_back(std::move(*step));
            continue;
        }
        const auto words = splitWords(line, problem);
        if (words && words->empty()) continue;
        if (words) step = parseStep(*words, problem);
        if (step && step->kind == UIRunnerStep::Kind::SteppedClock && !steps.empty()) {
            step.reset();
            problem = "stepped-clock comes before every other step";
        }
        if (!step) {
            error = "line " + std::to_string(number) + ": " + problem;
            return std::nullopt;
        }
        step->line = number;
        steps.push_back(std::move(*step));
    }
    return steps;
}

bool UIRunnerWantsSteppedClock(const std::vector<UIRunnerStep>& steps) {
    return !steps.empty() && steps.front().kind == UIRunnerStep::Kind::SteppedClock;
}

UIRunnerSteppedClock::UIRunnerSteppedClock() {
    UIKitCheckMainThread("UIRunnerSteppedClock");
    if (NSRunLoopClock::isManual()) return;
    clock_ = std::make_unique<NSManualClock>();
    // Between the timers that fire at one tick too.
    NSManualClock::setHoldsForAwaitedWork(std::chrono::duration<double>(kAwaitedWorkLimit).count());
    steppedClockHeld = true;
}

UIRunnerSteppedClock::~UIRunnerSteppedClock() {
    if (!clock_) return;
    steppedClockHeld = false;
    NSManualClock::setHoldsForAwaitedWork(0);
    clock_.reset();
}

int UIRunnerRun(const std::shared_ptr<UIApplication>& application, const std::vector<UIRunnerStep>& steps,
                std::ostream& errors) {
    for (const auto& step : steps) {
        std::string problem;
        if (!take(application, step, problem)) {
            errors << "line " << step.line << ": " << problem << "\n";
            return 1;
        }
    }
    return 0;
}
