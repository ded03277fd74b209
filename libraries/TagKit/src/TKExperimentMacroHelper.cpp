/*
 * Applies the experiment part of a supplemental to a data layer in three steps: remove persisted
 * keys, push maps, then settle random numbers. The order matters, because the later steps act on
 * what the earlier ones left; the random step may even reuse a number that the push step has just
 * put there. Unusable entries are logged and skipped, so the ones after them still take effect.
 */
#include "TagKit/TKExperimentMacroHelper.h"

#include <cstdlib>

#include "Foundation/NSNumber.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKTypes.h"

void TKExperimentMacroHelper::handleExperimentSupplemental(const std::shared_ptr<TKDataLayer>& dataLayer,
                                                           const tkp::TKPSupplemental& supplemental) {
    if (!supplemental.has_experiment_supplemental()) {
        TKLog::warning(NSString::stringWithText("supplemental missing experimentSupplemental"));
        return;
    }
    const auto& experiment = supplemental.experiment_supplemental();
    // Clearing must come first: run later, it could wipe persisted values that the pushes have
    // just written.
    clearKeys(dataLayer, experiment);
    pushValues(dataLayer, experiment);
    setRandomValues(dataLayer, experiment);
}

void TKExperimentMacroHelper::clearKeys(const std::shared_ptr<TKDataLayer>& dataLayer,
                                        const tkp::TKPExperimentSupplemental& experiment) {
    for (const auto& message : experiment.value_to_clear()) {
        dataLayer->clearPersistentKeysWithPrefix(TKTypes::valueToString(TKPValue::fromMessage(message)));
    }
}

void TKExperimentMacroHelper::pushValues(const std::shared_ptr<TKDataLayer>& dataLayer,
                                         const tkp::TKPExperimentSupplemental& experiment) {
    for (const auto& message : experiment.value_to_push()) {
        if (auto map = valueToMap(TKPValue::fromMessage(message))) dataLayer->push(map);
    }
}

// Gives null for anything but a map, which pushValues takes as a sign to push nothing for that
// entry.
std::shared_ptr<NSDictionary> TKExperimentMacroHelper::valueToMap(const TKPValueRef& value) {
    const id object = TKTypes::valueToObject(value);
    if (auto map = as<NSDictionary>(object)) return map;
    TKLog::warning(NSString::stringWithFormat("value: %@ is not a map value, ignored.", object));
    return nullptr;
}

void TKExperimentMacroHelper::setRandomValues(const std::shared_ptr<TKDataLayer>& dataLayer,
                                              const tkp::TKPExperimentSupplemental& experiment) {
    for (const auto& random : experiment.experiment_random()) {
        if (!random.has_key()) {
            TKLog::warning(NSString::stringWithText("ExperimentRandom: No key"));
            continue;
        }
        const auto key = NSString::stringWithText(random.key());
        // A stored object that is not a number counts as absent, so a new number is drawn.
        const auto stored = as<NSNumber>(dataLayer->get(key));
        const int64_t minRandom = random.min_random();
        const int64_t maxRandom = random.max_random();
        std::shared_ptr<NSNumber> value;
        // A kept number must lie within the range, both ends included. Even then it is cleared and
        // pushed again below, so that it carries the lifetime given by this supplemental.
        if (stored && random.retain_original_value()) {
            const int64_t number = TKTypes::getInt64(stored);
            if (minRandom <= number && number <= maxRandom) value = stored;
        }
        if (!value) {
            if (minRandom > maxRandom) {
                TKLog::warning(NSString::stringWithText("ExperimentRandom: random range invalid"));
                continue;
            }
            // The bound is taken as an unsigned 32-bit number, as the draw of
            // the platform's bounded generator takes it.
            const auto bound =
                static_cast<uint32_t>(static_cast<uint64_t>(maxRandom) - static_cast<uint64_t>(minRandom));
            // With a minimum of 5 and a maximum of 10 the bound is 5, the draw is 0 to 4 and the
            // value 5 to 9. Equal ends give a bound of 0 and the minimum itself. The sum is
            // unsigned, so a negative minimum wraps round and comes back: -5 with a draw of 3
            // gives -2.
            const uint32_t draw = bound == 0 ? 0 : arc4random_uniform(bound);
            value = NSNumber::numberWithLong(static_cast<long>(static_cast<uint64_t>(minRandom) + draw));
        }
        dataLayer->clearPersistentKeysWithPrefix(key);
        auto push = TKDataLayer::expandKey(key, value);
        const int64_t lifetime = random.lifetime_in_milliseconds();
        if (lifetime >= 1) {
            const auto lifetimeNumber = NSNumber::numberWithLongLong(lifetime);
            // An existing tk map keeps its other entries and gains the lifetime. If tk holds
            // anything else it is left alone, and the value is pushed without a lifetime.
            if (const id tk = push->objectForKey("tk")) {
                if (auto tkMap = as<NSMutableDictionary>(tk)) {
                    tkMap->setObjectForKey(lifetimeNumber, "lifetime");
                } else {
                    TKLog::warning(NSString::stringWithText("ExperimentRandom: tk not a map"));
                }
            } else {
                auto tkMap = NSMutableDictionary::dictionary();
                tkMap->setObjectForKey(lifetimeNumber, "lifetime");
                push->setObjectForKey(tkMap, "tk");
            }
        }
        dataLayer->push(push);
    }
}
