// The hand-off of a ticket's pass to the wallet, shared by the ticket's front
// side and the boarding card: a pass the wallet holds (type identifier
// "pass.com.quillfare.wayminder", serial the ticket number) opens in the
// wallet; otherwise the loader shows while the pass downloads and goes first
// in both answers, whatever became of the presenter; a valid pass the wallet
// already holds opens there, a new one is presented in the add-passes screen
// from the presenter (nothing when it has gone). Failures are logged and
// reported to analytics only.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;
class UIViewController;

class ORBWalletPassHandOff : public NSObject {
public:
    ORBWalletPassHandOff() = delete;

    static constexpr const char* kPassTypeIdentifier = "pass.com.quillfare.wayminder";

    // Answers true when a download started; `downloadEnded` then runs once,
    // right after the loader has gone, before anything else of the answer.
    static bool addPass(const std::shared_ptr<NSString>& ticketNumber, const std::shared_ptr<NSString>& passbookUrl,
                        const std::weak_ptr<UIViewController>& presenter, const std::function<void()>& downloadEnded);

    std::string className() const override { return "ORBWalletPassHandOff"; }
};
