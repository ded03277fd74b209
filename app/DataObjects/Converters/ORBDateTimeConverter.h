// The server's date-time text "yyyy'-'MM'-'dd'T'HHmmss" (no separators in the
// time: 2015-03-07T143000), read and written in GMT with the "en_US" locale.
// A stored local date-time is the airport's clock reading kept as a GMT
// instant, shown by formatting it in GMT again.
//
// The formatters are made on first use and kept for the process; a lock lets
// the mapper (on the save queue) and the screens (on the main thread) share them.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class NSDate;
class NSDateFormatter;
class NSLocale;
class NSString;

class ORBDateTimeConverter : public NSObject {
public:
    // The kept server date-time formatter.
    static std::shared_ptr<NSDateFormatter> getDateFormatter();
    // The kept display formatter (short date and time styles, GMT) of the
    // locale; asking for another locale replaces it with a new one.
    static std::shared_ptr<NSDateFormatter> getDateFormatterLocaleAware(const std::shared_ptr<NSLocale>& locale);
    // "yyyy'-'MM'-'dd" in GMT with the device's locale.
    static std::shared_ptr<NSDateFormatter> getDateOnlyFormatter();

    // The date of a server date-time text; nil for anything else.
    static id convertFromObject(const id& object);
    static std::shared_ptr<NSString> stringFromDate(const std::shared_ptr<NSDate>& date);
    static std::shared_ptr<NSString> stringFromDate(const std::shared_ptr<NSDate>& date,
                                                    const std::shared_ptr<NSLocale>& locale);
    static std::shared_ptr<NSString> stringWithDateOnly(const std::shared_ptr<NSDate>& date);

    std::string className() const override { return "ORBDateTimeConverter"; }
};

// "yyyyMMdd" in the device's time zone; values other than text come back unchanged.
class ORBDateCompactConverter : public NSObject {
public:
    static std::shared_ptr<NSDateFormatter> getFormatter();
    static id convertFromObject(const id& object);
    std::string className() const override { return "ORBDateCompactConverter"; }
};

// RFC 822 dates in the device's time zone: read "EEE, dd MMM yyyy HH:mm:ss z",
// written "EEE, dd MMM yyyy HH:mm:ss Z"; values other than text come back unchanged.
class ORBDateRFC822Converter : public NSObject {
public:
    static std::shared_ptr<NSDateFormatter> getRFC822FormatterAlt1();
    static std::shared_ptr<NSDateFormatter> getRFC822FormatterAlt2();
    static id convertFromObject(const id& object);
    static std::shared_ptr<NSString> convertToString(const std::shared_ptr<NSDate>& date);
    std::string className() const override { return "ORBDateRFC822Converter"; }
};

// Seconds since 1970 from a text or a floating-point number; any other value
// (an integer number among them) comes back unchanged.
class ORBTimestampConverter : public NSObject {
public:
    static id convertFromObject(const id& object);
    std::string className() const override { return "ORBTimestampConverter"; }
};
