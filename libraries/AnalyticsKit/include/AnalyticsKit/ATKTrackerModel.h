// A tracker's values: a map from parameter key to value (a string, or NSNull
// for "send nothing"), with the parameters every hit carries added when a hit
// map is built.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"

class ATKTrackerModel : public NSObject {
public:
    // Starts with the default parameters (application name, version and id).
    ATKTrackerModel();

    // A keyed read: the stored value; for "&ul", "&cid" and "&sr" when nothing is
    // stored the computed language, client id or screen resolution; else nil.
    id objectForKeyedSubscript(const std::shared_ptr<NSString>& key) const;
    // A keyed write: nil becomes NSNull; a write without key is ignored.
    void setObjectForKeyedSubscript(const id& value, const std::shared_ptr<NSString>& key);
    id valueForKey(const std::string& key) override { return objectForKeyedSubscript(NSStr(key)); }
    void setValueForKey(const id& value, const std::string& key) override {
        setObjectForKeyedSubscript(value, NSStr(key));
    }

    // A model with its own copy of the values, with every entry of the override
    // map written over them (an NSNull hides the tracker's value).
    std::shared_ptr<ATKTrackerModel> copyWithOverride(const std::shared_ptr<NSDictionary>& overrides) const;
    // The hit map: the required parameters (computed when not stored; an empty
    // one as NSNull), then the values, then the forced parameters, then "&z",
    // the next value of the process's 64-bit cache buster.
    std::shared_ptr<NSMutableDictionary> buildDictionary() const;

    std::shared_ptr<NSMutableDictionary> parameters() const { return parameters_; }

    // The class-wide tables, built at first use.
    static std::shared_ptr<NSDictionary> defaultParameters();
    static std::shared_ptr<NSDictionary> forcedParameters();
    static std::shared_ptr<NSArray> requiredParameters();

    // Where "&cid" comes from: the facade installs its client id here. Until
    // then no client id is known.
    static void setClientIdProvider(std::function<std::shared_ptr<NSString>()> provider);

    std::string className() const override { return "ATKTrackerModel"; }

private:
    std::shared_ptr<NSMutableDictionary> parameters_;
};
