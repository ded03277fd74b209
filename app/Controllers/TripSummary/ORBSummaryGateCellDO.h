// The flight row of one flight's section of the trip summary: the flight
// number, the gate and terminal of departure ("-" when unknown, decided by
// whoever fills it) and the operating carrier's text.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;

class ORBSummaryGateCellDO : public NSObject {
public:
    std::string className() const override { return "ORBSummaryGateCellDO"; }

    std::shared_ptr<NSString> terminal() const { return terminal_; }
    void setTerminal(const std::shared_ptr<NSString>& terminal);
    std::shared_ptr<NSString> gate() const { return gate_; }
    void setGate(const std::shared_ptr<NSString>& gate);
    std::shared_ptr<NSString> flightNr() const { return flightNr_; }
    void setFlightNr(const std::shared_ptr<NSString>& flightNr);
    std::shared_ptr<NSString> operatedBy() const { return operatedBy_; }
    void setOperatedBy(const std::shared_ptr<NSString>& operatedBy);

private:
    std::shared_ptr<NSString> terminal_;
    std::shared_ptr<NSString> gate_;
    std::shared_ptr<NSString> flightNr_;
    std::shared_ptr<NSString> operatedBy_;
};
