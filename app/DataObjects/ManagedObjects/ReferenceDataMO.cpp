// The finders and derived values of the user-side and reference entities.
#include <cctype>

#include "CoreLocation/CLLocation.h"
#include "DataObjects/CountryCodeDO.h"
#include "DataObjects/ManagedObjects/ArchivedBookingSummaryMO.h"
#include "DataObjects/ManagedObjects/AvailabilitySearchMO.h"
#include "DataObjects/ManagedObjects/BookingSummaryMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/CountryCodesMO.h"
#include "DataObjects/ManagedObjects/DelayInfoAirportMO.h"
#include "DataObjects/ManagedObjects/DelayInfoFlightMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/LocationMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/YearMO.h"
#include "DataObjects/ORBAvailabilityForm.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"

namespace {
// The object as its const self, for the accessors of description().
template <class T>
std::shared_ptr<T> mutableSelf(const T* object) {
    // The accessors used by description() need a non-const object, hence the cast.
    // shared_from_this() requires that a shared_ptr already owns the object; for any other, such
    // as one on the stack, it throws std::bad_weak_ptr.
    return std::const_pointer_cast<T>(std::static_pointer_cast<const T>(object->shared_from_this()));
}
}  // namespace

// Both values must match. The format takes the flight code first and the pnr second, the reverse
// of the parameters, so reordering only one of the two lists would compare each attribute with the
// wrong text. In predicate syntax = and == mean the same.
std::shared_ptr<BookingSummaryMO> BookingSummaryMO::findByPnr(const std::shared_ptr<NSString>& pnr,
                                                              const std::shared_ptr<NSString>& flightCode,
                                                              const Context& context) {
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("flightCode == %@ AND pnr = %@", flightCode, pnr),
                                  context);
}

// Goes by the pnr alone. When several rows share a pnr, no sort order decides which of them comes
// back; the overload with a flight code narrows the match.
std::shared_ptr<BookingSummaryMO> BookingSummaryMO::findByPnr(const std::shared_ptr<NSString>& pnr,
                                                              const Context& context) {
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("pnr = %@", pnr), context);
}

std::shared_ptr<NSString> BookingSummaryMO::description() const {
    auto self = mutableSelf(this);
    // Values are paired with the %@ marks by position, so a new field needs its label and its
    // accessor at the same place in both lists.
    return NSString::stringWithFormat(
        "\n\tarrivalScheduledLocalDateTime: %@\n\tdepartureNewScheduledLocalDataTime: %@"
        "\n\tdepartureScheduledLocalDateTime: %@\n\tflightCode: %@\n\tpnr: %@",
        self->arrivalScheduledLocalDateTime(), self->departureNewScheduledLocalDataTime(),
        self->departureScheduledLocalDateTime(), self->flightCode(), self->pnr());
}

std::shared_ptr<ArchivedBookingSummaryMO> ArchivedBookingSummaryMO::findByPnr(
    const std::shared_ptr<NSString>& pnr, const std::shared_ptr<NSString>& flightCode, const Context& context) {
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("flightCode == %@ AND pnr = %@", flightCode, pnr),
                                  context);
}

std::shared_ptr<YearMO> YearMO::findByYear(const std::shared_ptr<NSString>& year, const Context& context) {
    // The year is compared as text, so "2014" matches a row named "2014" but not one named "14".
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("name == %@", year), context);
}

// Falls back to 300 when the setting is missing, zero or negative, so a caller never gets an
// interval below 1. A value of 60 stays 60, while 0 and -5 both become 300.
int ConfigurationMO::updateIntervalInt() {
    auto text = updateinterval();
    int seconds = text ? text->intValue() : 0;
    return seconds < 1 ? 300 : seconds;
}

// The first character that is not white space decides, and the rest is not read. " Yes" and "1"
// give true; "No", "0" and a blank or missing text give false.
bool ConfigurationMO::checkinEnabledValue() {
    auto text = checkinenabled();
    if (!text) return false;
    for (char c : text->text()) {
        // A plain char may be negative for bytes above 127, and isspace() is undefined for
        // negative values other than EOF, hence the cast.
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

std::shared_ptr<NSString> ConfigurationMO::description() const {
    auto self = mutableSelf(this);
    std::string text = "\n=== CONFIGURATION.MO ===";
    // Each value is passed as an id and printed with %@, so one lambda serves attributes of
    // different classes; name is a C string and needs %s.
    auto line = [&](const char* name, const id& value) {
        text += NSString::stringWithFormat("\n\t %s: %@", name, value)->text();
    };
    line("maxreturnedactivebookings", self->maxreturnedactivebookings());
    line("c2dm_email", self->c2dm_email());
    line("maxreturnedhistorybookings", self->maxreturnedhistorybookings());
    line("banner1", self->banner1());
    line("fullflexendringtillatt", self->fullflexendringtillatt());
    line("createboardingpassenabled", self->createboardingpassenabled());
    line("schedulechangeenabled", self->schedulechangeenabled());
    line("updateinterval", self->updateinterval());
    line("checkinenabled", self->checkinenabled());
    line("webcontentviewsenabled", self->webcontentviewsenabled());
    line("passbookenabled", self->passbookenabled());
    line("checkininfourl", self->checkininfourl());
    line("reservationdetailsurl", self->reservationdetailsurl());
    line("startreservationurl", self->startreservationurl());
    line("analyticsenabled", self->analyticsenabled());
    line("synchronizedCoreData", self->synchronizedCoreData());
    text += "\n === END CONFIGURATION.MO ===\n";
    return NSStr(text);
}

std::vector<std::shared_ptr<CountryCodeDO>> CountryCodesMO::getAvailableCountries() {
    std::vector<std::shared_ptr<CountryCodeDO>> countries;
    auto list = as<NSArray>(countryDataList());
    // A list that is missing or not an array gives an empty vector, not an error.
    if (!list) return countries;
    for (const auto& entry : objectsOfArray<NSDictionary>(list)) {
        auto country = std::make_shared<CountryCodeDO>();
        // A key that is absent or holds something other than a string sets nil; the country is
        // still returned, with that field unset.
        country->setCountryCode(as<NSString>(entry->objectForKey("CountryCode")));
        country->setCountryName(as<NSString>(entry->objectForKey("CountryName")));
        country->setPhonePrefix(as<NSString>(entry->objectForKey("PhonePrefix")));
        countries.push_back(std::move(country));
    }
    return countries;
}

std::shared_ptr<DestinationMO> DestinationMO::findByIata(const std::shared_ptr<NSString>& code,
                                                         const Context& context) {
    // The first airport of that code: every route end is a row of this entity too, so a busy airport
    // has many, and only the first is wanted.
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("iataAirportCode == %@", code), context);
}

std::shared_ptr<CLLocation> LocationMO::gpsLocation() {
    auto latitudeText = latitude();
    auto longitudeText = longitude();
    // A missing coordinate counts as 0, so there is a result even when both are unset, namely 0,
    // 0. A caller that must tell an unknown place from that point has to look at latitude() and
    // longitude() itself.
    return CLLocation::initWithLatitude(latitudeText ? latitudeText->doubleValue() : 0,
                                        longitudeText ? longitudeText->doubleValue() : 0);
}

std::shared_ptr<DelayInfoAirportMO> DelayInfoAirportMO::findByAirport(const std::shared_ptr<NSString>& airportCode,
                                                                      const std::shared_ptr<NSString>& date,
                                                                      const Context& context) {
    // The date is a string compared for equality, so it has to be written as in the stored row;
    // the same day in another format finds nothing.
    return findFirstWithPredicate(
        NSPredicate::predicateWithFormat("airportCode == %@ && date == %@", airportCode, date), context);
}

std::shared_ptr<NSArray> DelayInfoAirportMO::findAllSortedBySearchDateInContex(const Context& context) {
    // The attribute is named in a string, which the compiler cannot check, so a rename of
    // searchDate must be carried over here and into the two similar finders below.
    return findAllSortedBy("searchDate", false, context);
}

std::shared_ptr<DelayInfoFlightMO> DelayInfoFlightMO::findByFlightCode(const std::shared_ptr<NSString>& flightCode,
                                                                       const std::shared_ptr<NSString>& departureDate,
                                                                       const Context& context) {
    return findFirstWithPredicate(
        NSPredicate::predicateWithFormat("flightCode == %@ && departureDate == %@", flightCode, departureDate),
        context);
}

std::shared_ptr<NSArray> DelayInfoFlightMO::findAllSortedBySearchDateInContex(const Context& context) {
    return findAllSortedBy("searchDate", false, context);
}

std::shared_ptr<AvailabilitySearchMO> AvailabilitySearchMO::findByForm(const std::shared_ptr<ORBAvailabilityForm>& form,
                                                                       const Context& context) {
    // All five values must agree: a search for 2 seats does not match a row saved for 3 on the
    // same route and dates. The seat count is a plain integer, hence %i, while the others are
    // objects and take %@. The form is read without a check and must not be nil.
    return findFirstWithPredicate(
        NSPredicate::predicateWithFormat(
            "origin == %@ AND destination == %@ AND numberOfSeats == %i AND departureDate == %@ AND returnDate == %@",
            form->origin(), form->destination(), form->numberOfSeats(), form->departureDate(), form->returnDate()),
        context);
}

std::shared_ptr<NSArray> AvailabilitySearchMO::findAllSortedBySearchDateInContex(const Context& context) {
    return findAllSortedBy("searchDate", false, context);
}
