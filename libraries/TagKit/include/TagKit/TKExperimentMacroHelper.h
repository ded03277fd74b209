// Experiment supplementals of a container: data-layer keys to clear, maps to
// push, and keys to fill with a random number that lasts as long as the
// experiment.
#pragma once

#include <memory>

#include "Serving.pb.h"
#include "TagKit/TKDataLayer.h"
#include "TagKit/TKPValue.h"

class TKExperimentMacroHelper {
public:
    TKExperimentMacroHelper() = delete;

    // Clears, then pushes, then sets the random values; a supplemental
    // without an experiment gives a warning.
    static void handleExperimentSupplemental(const std::shared_ptr<TKDataLayer>& dataLayer,
                                             const tkp::TKPSupplemental& supplemental);
    static void clearKeys(const std::shared_ptr<TKDataLayer>& dataLayer,
                          const tkp::TKPExperimentSupplemental& experiment);
    static void pushValues(const std::shared_ptr<TKDataLayer>& dataLayer,
                           const tkp::TKPExperimentSupplemental& experiment);
    static void setRandomValues(const std::shared_ptr<TKDataLayer>& dataLayer,
                                const tkp::TKPExperimentSupplemental& experiment);
    // The value as a plain dictionary, or nil with a warning.
    static std::shared_ptr<NSDictionary> valueToMap(const TKPValueRef& value);
};
