// The field vocabulary of hits: parameter keys (a leading "&" marks a wire
// parameter; the "&" is dropped on the wire), hit type values, campaign input
// keys, the library's identity and the internal keys of stored hits; and
// ATKFields, which names the indexed keys.
#pragma once

#include <memory>

#include "Foundation/NSString.h"

// General hit parameters.
inline constexpr char kATKHitType[] = "&t";
inline constexpr char kATKApVersionChecker[] = "&v";
// These keys are plain char arrays, while the tracker calls take an NSString, so a key has to be
// wrapped first. Compare by content, since == on two arrays compares addresses.
inline constexpr char kATKTrackingId[] = "&tid";
// When no value is stored, ATKTrackerModel asks the provider given to setClientIdProvider; until
// one is installed there is no client id.
inline constexpr char kATKClientId[] = "&cid";
inline constexpr char kATKClientVersion[] = "&_v";
inline constexpr char kATKAnonymizeIp[] = "&aip";
inline constexpr char kATKSessionControl[] = "&sc";
// Computed by ATKTrackerModel when nothing is stored, so a stored value takes precedence over the
// device's.
inline constexpr char kATKScreenResolution[] = "&sr";
inline constexpr char kATKLanguage[] = "&ul";
// ATKTrackedViewController stores this in the tracker rather than in the single hit, so later hits
// of that tracker name the same screen until it is overwritten.
inline constexpr char kATKScreenName[] = "&cd";
inline constexpr char kATKAppName[] = "&an";
inline constexpr char kATKAppVersion[] = "&av";
inline constexpr char kATKAppId[] = "&aid";
inline constexpr char kATKSampleRate[] = "&sf";
// The queue time depends on when the hit goes out, so ATKRequestBuilder works it out while
// building the wire text and omits it below 1 millisecond.
inline constexpr char kATKQueueTime[] = "&qt";
// buildDictionary writes it last, over any stored value. ATKRequestBuilder skips it in its pass
// over the parameters and appends it at the end, so it appears once.
inline constexpr char kATKCacheBuster[] = "&z";
// gai_send stores the usage sequence here before it copies the model, so the queued hit carries
// it.
inline constexpr char kATKUsageTracking[] = "&_u";
inline constexpr char kATKHitTime[] = "&ht";

// Event.
inline constexpr char kATKEventCategory[] = "&ec";
inline constexpr char kATKEventAction[] = "&ea";
inline constexpr char kATKEventLabel[] = "&el";
inline constexpr char kATKEventValue[] = "&ev";

// Social.
inline constexpr char kATKSocialNetwork[] = "&sn";
inline constexpr char kATKSocialAction[] = "&sa";
inline constexpr char kATKSocialTarget[] = "&st";

// Transaction and item.
inline constexpr char kATKTransactionId[] = "&ti";
inline constexpr char kATKTransactionAffiliation[] = "&ta";
inline constexpr char kATKTransactionRevenue[] = "&tr";
inline constexpr char kATKTransactionShipping[] = "&ts";
inline constexpr char kATKTransactionTax[] = "&tt";
inline constexpr char kATKCurrencyCode[] = "&cu";
inline constexpr char kATKItemPrice[] = "&ip";
inline constexpr char kATKItemQuantity[] = "&iq";
inline constexpr char kATKItemSku[] = "&ic";
inline constexpr char kATKItemName[] = "&in";
inline constexpr char kATKItemCategory[] = "&iv";

// Campaign.
inline constexpr char kATKCampaignSource[] = "&cs";
inline constexpr char kATKCampaignMedium[] = "&cm";
inline constexpr char kATKCampaignName[] = "&cn";
inline constexpr char kATKCampaignKeyword[] = "&ck";
inline constexpr char kATKCampaignContent[] = "&cc";
inline constexpr char kATKCampaignId[] = "&ci";
inline constexpr char kATKGclid[] = "&gclid";
inline constexpr char kATKDclid[] = "&dclid";
inline constexpr char kATKGmob_t[] = "&gmob_t";

// Timing.
inline constexpr char kATKTimingCategory[] = "&utc";
inline constexpr char kATKTimingVar[] = "&utv";
inline constexpr char kATKTimingValue[] = "&utt";
inline constexpr char kATKTimingLabel[] = "&utl";

// Exception.
inline constexpr char kATKExDescription[] = "&exd";
inline constexpr char kATKExFatal[] = "&exf";

// Hit type values.
inline constexpr char kATKAppView[] = "appview";
inline constexpr char kATKEvent[] = "event";
inline constexpr char kATKSocial[] = "social";
// Hits of this type and of "item" bypass the token bucket in ATKTrackerImpl; the other types are
// dropped when throttled.
inline constexpr char kATKTransaction[] = "transaction";
inline constexpr char kATKItem[] = "item";
inline constexpr char kATKException[] = "exception";
inline constexpr char kATKTiming[] = "timing";

// Campaign input keys of a URL query.
inline constexpr char kATKInputCampaignSource[] = "utm_source";
inline constexpr char kATKInputCampaignMedium[] = "utm_medium";
inline constexpr char kATKInputCampaignName[] = "utm_campaign";
inline constexpr char kATKInputCampaignTerm[] = "utm_term";
inline constexpr char kATKInputCampaignContent[] = "utm_content";
inline constexpr char kATKInputCampaignAdClickId[] = "aclid";
// Differs from kATKDclid only by the missing "&". Decoded query pairs have such bare keys, and
// ATKRequestBuilder sends only keys that start with "&", so a value must be stored under the wire
// key to be sent.
inline constexpr char kATKInputCampaignDisplayClickId[] = "dclid";
inline constexpr char kATKInputCampaignAdmobTicketId[] = "gmob_t";
inline constexpr char kATKInputCampaignId[] = "utm_id";

// Session control values.
inline constexpr char kATKHitFormatSessionStart[] = "start";
inline constexpr char kATKHitFormatSessionStop[] = "end";

// The library's identity and the hit format.
inline constexpr char kATKProduct[] = "AnalyticsKit";
inline constexpr char kATKVersion[] = "3.07";
// Spells the same version as kATKVersion in another form ("3.07" against "mi3.0.7"), so the two
// must change together.
inline constexpr char kATKHitFormatClientVersionString[] = "mi3.0.7";
inline constexpr char kATKHitFormatVersionString[] = "1";
inline constexpr char kATKHitFormatContentType[] = "application/x-www-form-urlencoded";
inline constexpr char kATKHitFormatUTF8CharSet[] = "UTF-8";
inline constexpr char kATKErrorDomain[] = "AnalyticsKitErrorDomain";

// Internal keys, never sent.
inline constexpr char kATKUseSecure[] = "useSecure";
inline constexpr char kTimestampField[] = "timestamp";
// Holds the map of "&" keys inside a stored hit, beside "timestamp"; ATKRequestBuilder reads both
// entries.
inline constexpr char kParametersField[] = "parameters";
inline constexpr char kObjectIDField[] = "objectID";
inline constexpr char kDispatchURLField[] = "dispatchUrl";
inline constexpr char kATKVersionField[] = "gaVersionChecker";
inline constexpr char kParametersDataField[] = "parametersData";
inline constexpr char kPropertyNameField[] = "name";
inline constexpr char kOptOutKeyPath[] = "optOut";

// Indexed keys: "&cg<index>", "&cd<index>", "&cm<index>" (no range check).
// "&cd" alone is the screen name and "&cm" alone the campaign medium.
class ATKFields {
public:
    ATKFields() = delete;
    static std::shared_ptr<NSString> contentGroupForIndex(unsigned long index);
    // The index is part of the key even when it is 0: "&cd0" is distinct from the screen name
    // "&cd". A negative argument converts to a huge unsigned index.
    static std::shared_ptr<NSString> customDimensionForIndex(unsigned long index);
    static std::shared_ptr<NSString> customMetricForIndex(unsigned long index);
};
