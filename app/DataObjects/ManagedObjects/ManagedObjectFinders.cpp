// The finders, creators and deleters of every entity class, instantiated once
// here; the entity headers declare them extern.
#include "CoreDataKitLocal/NSManagedObject+CoreDataKit.h"
#include "DataObjects/ManagedObjects/AddressMO.h"
#include "DataObjects/ManagedObjects/ArchivedBookingSummaryMO.h"
#include "DataObjects/ManagedObjects/AvailabilitySearchMO.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/BookingSummaryMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/CountryCodesMO.h"
#include "DataObjects/ManagedObjects/DelayInfoAirportMO.h"
#include "DataObjects/ManagedObjects/DelayInfoFlightMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/DestinationsMO.h"
#include "DataObjects/ManagedObjects/FlightInformationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/LocationMO.h"
#include "DataObjects/ManagedObjects/NonAirProductMO.h"
#include "DataObjects/ManagedObjects/NonAirTransactionsMO.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/OrderItemMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryNotificationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SearchMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/TicketMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ManagedObjects/YearMO.h"

// Each line makes the compiler generate the helper template's members for one entity, which needs
// the entity's complete class, hence the includes above. The extern declaration in an entity's
// header keeps other files from generating them, so an entity declared extern but absent here can
// fail at link time. A new entity needs its include, its line here and the extern line in its
// header; a second explicit instantiation elsewhere would break the one-definition rule.
template class NSManagedObjectCDK<AddressMO>;
template class NSManagedObjectCDK<ArchivedBookingSummaryMO>;
template class NSManagedObjectCDK<AvailabilitySearchMO>;
template class NSManagedObjectCDK<BookingMO>;
template class NSManagedObjectCDK<BookingSummaryMO>;
template class NSManagedObjectCDK<CheckInInfoMO>;
template class NSManagedObjectCDK<ConfigurationMO>;
template class NSManagedObjectCDK<CountryCodesMO>;
template class NSManagedObjectCDK<DelayInfoAirportMO>;
template class NSManagedObjectCDK<DelayInfoFlightMO>;
template class NSManagedObjectCDK<DestinationMO>;
// The class body is empty, so the finders of DestinationsMO come from this instantiation and not
// from code of its own.
template class NSManagedObjectCDK<DestinationsMO>;
template class NSManagedObjectCDK<FlightInformationMO>;
// FlightMO's own finders build on these: the lookups by flight code and leg hand a predicate to
// findFirstWithPredicate, and the countdown search filters the result of findAllInContext.
template class NSManagedObjectCDK<FlightMO>;
template class NSManagedObjectCDK<LocationMO>;
template class NSManagedObjectCDK<NonAirProductMO>;
template class NSManagedObjectCDK<NonAirTransactionsMO>;
// The notification finders pass their predicates to findFirstWithPredicate and
// findAllWithPredicate, and the clean-ups work on the arrays that come back.
template class NSManagedObjectCDK<NotificationMO>;
template class NSManagedObjectCDK<OrderItemMO>;
template class NSManagedObjectCDK<PurchaseAncillaryButtonMO>;
// NotificationMO gets from an entry to its offer through this class's findFirstWithPredicate.
template class NSManagedObjectCDK<PurchaseAncillaryNotificationMO>;
template class NSManagedObjectCDK<RouteMO>;
template class NSManagedObjectCDK<SearchMO>;
template class NSManagedObjectCDK<SegmentMO>;
template class NSManagedObjectCDK<SliceMO>;
template class NSManagedObjectCDK<TicketMO>;
template class NSManagedObjectCDK<TravellerMO>;
template class NSManagedObjectCDK<UserMO>;
template class NSManagedObjectCDK<YearMO>;
