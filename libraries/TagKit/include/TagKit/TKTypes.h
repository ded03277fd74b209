// Conversions between runtime values (TKPValue) and plain objects (strings,
// numbers, TKBoolean, NSArray lists, NSDictionary maps), coercions to text,
// numbers and booleans, and the default objects that stand for a missing
// value. Callers recognise the defaults by identity (pointer equality), never
// by content. Failures log one error line through TKLog and give a default.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "TagKit/TKPValue.h"
#include "TagKit/TKUtil.h"

// A number that reads as the int 0 in every respect but is a new object at
// every creation, so that the numeric defaults can be told from a real zero
// and from one another.
class TKDistinctZero : public NSNumber {
public:
    TKDistinctZero() : NSNumber(Kind::Int, int64_t{0}) {}
    static std::shared_ptr<TKDistinctZero> distinctZero() { return std::make_shared<TKDistinctZero>(); }
};

class TKTypes {
public:
    TKTypes() = delete;

    // The defaults, made once on first use, in this order.
    static id defaultObject() { return nullptr; }
    static const std::shared_ptr<NSNumber>& defaultInt64();
    static const std::shared_ptr<NSNumber>& defaultDouble();
    static const std::shared_ptr<NSNumber>& defaultNumber();
    static const std::shared_ptr<NSString>& defaultString();
    static const std::shared_ptr<NSArray>& defaultList();
    static const std::shared_ptr<NSDictionary>& defaultMap();
    // Type String whose string is defaultString() itself.
    static const TKPValueRef& defaultValue();
    // A false TKBoolean of its own.
    static const std::shared_ptr<TKBoolean>& defaultBoolean();

    static std::shared_ptr<NSString> objectToString(const id& object);
    static std::shared_ptr<NSNumber> objectToNumber(const id& object);
    static std::shared_ptr<NSNumber> objectToInt64(const id& object);
    static std::shared_ptr<NSNumber> objectToDouble(const id& object);
    static std::shared_ptr<TKBoolean> objectToBoolean(const id& object);

    static id valueToObject(const TKPValueRef& value);
    static std::shared_ptr<NSString> valueToString(const TKPValueRef& value);
    static std::shared_ptr<NSNumber> valueToNumber(const TKPValueRef& value);
    static std::shared_ptr<NSNumber> valueToInt64(const TKPValueRef& value);
    static std::shared_ptr<NSNumber> valueToDouble(const TKPValueRef& value);
    static std::shared_ptr<TKBoolean> valueToBoolean(const TKPValueRef& value);

    static TKPValueRef objectToValue(const id& object);
    static TKPValueRef functionIdToValue(const std::shared_ptr<NSString>& functionId);
    static TKPValueRef macroReferenceToValue(const std::shared_ptr<NSString>& name,
                                             const std::vector<TKPValue::Escaping>& escapings = {});
    static TKPValueRef templateToValue(const std::vector<TKPValueRef>& tokens);

    // A runtime value where a plain object is expected (the same object).
    static id valueAsObject(const TKPValueRef& value);

    // Integral: the signed, unsigned and Bool kinds of NSNumber (a TKDistinctZero
    // included); floating: float and double.
    static bool isInt64ableNumber(const id& object);
    static bool isDoubleableNumber(const id& object);
    // The 64-bit reading: floating numbers truncate toward zero; an unsigned
    // number above the signed range, and a floating one beyond it, saturate.
    static int64_t getInt64(const id& object);
    static double getDouble(const id& object);

    // Signed 64-bit when the whole text is an integer (leading white space
    // skipped, trailing not), else a double when the whole text is one, else nil.
    static std::shared_ptr<NSNumber> numberWithString(const std::shared_ptr<NSString>& text);
    static std::shared_ptr<NSNumber> parseNumber(const std::shared_ptr<NSString>& text);
    static std::shared_ptr<NSNumber> parseInt64(const std::shared_ptr<NSString>& text);
    static std::shared_ptr<NSNumber> parseDouble(const std::shared_ptr<NSString>& text);
    static std::shared_ptr<TKBoolean> parseBoolean(const std::shared_ptr<NSString>& text);
};
