// Click referrers: the "referrer" query parameter of the address the host
// pushes into the data layer, kept per conversion id (the referrer's own
// "conv" parameter) in memory and in the property list "ClickReferrer".
#pragma once

#include <memory>
#include <mutex>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "TagKit/TKDataLayer.h"

// Registered on the tag manager's data layer: records the referrer of a
// pushed "tk.url" (or "tk" -> "url").
class TKAdClickReferrerListener : public NSObject, public TKDataLayerListener {
public:
    void changed(const std::shared_ptr<NSDictionary>& update) override;
    std::string className() const override { return "TKAdClickReferrerListener"; }
};

class TKClickReferrerUtil {
public:
    TKClickReferrerUtil() = delete;

    // name=value pieces split at "&", each side URL-decoded; a later name
    // replaces an earlier one. A piece that is not exactly one "=" apart, or
    // whose name or value does not decode, is skipped with a warning.
    static std::shared_ptr<NSDictionary> parseComponentsFromQueryParameters(const std::shared_ptr<NSString>& query);
    // nil referrer: nil. nil name: the referrer when not empty, else nil.
    // Otherwise the named parameter of the referrer, or nil.
    static std::shared_ptr<NSString> extractComponent(const std::shared_ptr<NSString>& name,
                                                      const std::shared_ptr<NSString>& referrer);
    // Stores the referrer under its "conv" parameter (nothing without one).
    static void addClickReferrer(const std::shared_ptr<NSString>& referrer);
    static std::shared_ptr<NSString> clickReferrerForConversionId(const std::shared_ptr<NSString>& conversionId,
                                                                  const std::shared_ptr<NSString>& component);
    // Forgets the memory cache; the file stays.
    static void clearCache();
};
