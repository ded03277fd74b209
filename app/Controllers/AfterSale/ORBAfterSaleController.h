// Runs a visit to the airline's web pages for buying extras, described by an
// ORBAfterSaleProcess. The caller keeps the controller for the whole visit.
//
// A first form: it keeps the process it is asked to run and logs it; the web
// view, its transition, the watchdog and the completion grow this class in
// place. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;
class NSURL;
class ORBAfterSaleProcess;

class ORBAfterSaleController : public NSObject {
public:
    // Without a process (init), ready for openPageWithURL.
    static std::shared_ptr<ORBAfterSaleController> make();

    std::string className() const override { return "ORBAfterSaleController"; }

    // Replaces the process with a new one holding only this start URL (may be
    // nil) and analytics code, and starts it: logs "[WEB] <url> <code>"; no
    // page opens yet.
    void openPageWithURL(const std::shared_ptr<NSURL>& url, const std::shared_ptr<NSString>& analyticsCode);

    std::shared_ptr<ORBAfterSaleProcess> process() const { return process_; }

private:
    std::shared_ptr<ORBAfterSaleProcess> process_;
};
