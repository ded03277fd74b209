// A pass read from its archive (a ".pkpass" file): a ZIP archive holding
// pass.json, the images of the pass and, usually, manifest.json with the SHA-1
// of every other file and a signature of the manifest.
//
// initWithData accepts an archive only when
//   - it is a ZIP archive whose files (at most 32 MiB in all) can be read whole;
//   - pass.json is a JSON object with "formatVersion" 1 and the strings
//     "passTypeIdentifier", "serialNumber", "teamIdentifier",
//     "organizationName" and "description", none of them empty;
//   - the optional keys it shows have their form: the colours
//     ("backgroundColor", "foregroundColor", "labelColor") "rgb(r, g, b)"
//     with r, g and b from 0 to 255; "relevantDate" a W3C date with a time and
//     a zone ("2026-05-01T10:00+02:00", "2026-05-01T08:00:00Z"); at most one
//     of the styles "boardingPass", "coupon", "eventTicket", "generic" and
//     "storeCard", an object whose "headerFields", "primaryFields",
//     "secondaryFields" and "auxiliaryFields" are lists of objects with a
//     string "key", an optional string "label" and a string or number
//     "value"; "barcode" an object with a string "message";
//   - when manifest.json is there, it is an object naming every other file of
//     the archive (the signature aside) with its SHA-1 in hexadecimal, and
//     every file's bytes have that hash.
// Anything else fails with PKPassKitErrorDomain and PKInvalidDataError. The
// signature is not checked: this system has no authority that signs passes.
//
// A pass is immutable and may be used on any thread.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSData;
class NSDate;
class NSError;
class NSString;
class NSURL;
class UIImage;
struct PKPassContents;

inline constexpr NSStringConstant PKPassKitErrorDomain{"PKPassKitErrorDomain"};

enum PKPassKitErrorCode : long {
    PKUnknownError = -1,
    PKInvalidDataError = 1,
    PKUnsupportedVersionError = 2,
    PKInvalidSignature = 3,
    PKNotEntitledError = 4,
};

class PKPass : public NSObject {
    struct Private {};

public:
    // The pass in an archive's bytes; nil and an error (see above) when they
    // are not a valid pass. nil data counts as invalid data.
    [[nodiscard]] static std::shared_ptr<PKPass> initWithData(const std::shared_ptr<NSData>& data,
                                                              std::shared_ptr<NSError>* error);

    PKPass(Private, std::unique_ptr<PKPassContents> contents);
    ~PKPass() override;

    std::shared_ptr<NSString> passTypeIdentifier() const;
    std::shared_ptr<NSString> serialNumber() const;
    // "wallet://pass/<type identifier>/<serial number>", each percent-escaped:
    // UIApplication's openURL shows the pass from the library with it.
    std::shared_ptr<NSURL> passURL() const;
    // The kind of pass: "Boarding Pass", "Coupon", "Event Ticket", "Store
    // Card", or "Pass" for a generic pass or one without a style.
    std::shared_ptr<NSString> localizedName() const;
    // pass.json's "description".
    std::shared_ptr<NSString> localizedDescription() const;
    std::shared_ptr<NSString> organizationName() const;
    // nil when the pass names none.
    std::shared_ptr<NSDate> relevantDate() const;
    // icon@2x.png (scale 2) or icon.png; nil when the archive has neither or
    // it cannot be decoded.
    std::shared_ptr<UIImage> icon() const;

    // What the wallet's own screens and library read (src/PKPassContents.h).
    const PKPassContents& contents() const { return *contents_; }

    std::string className() const override { return "PKPass"; }

private:
    std::unique_ptr<PKPassContents> contents_;
};
