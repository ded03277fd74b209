// The fixture of the boarding cards: the ticket sides' fixture (the demo apps
// API in the process at a fixed instant, the test driver on the manual clock,
// the wallet registered as the app registers it, the real store filled by
// the managers), and cards made from the stored bookings as the pager makes
// them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Controllers/BoardingCardAndFolder/ORBBoardingCardBannerController.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "Foundation/NSNumber.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImageView.h"
#include "app/Views/Ticket/TicketSideTest.h"

namespace boarding_card_tests {

using ticket_side_tests::kTicketsPassword;
using ticket_side_tests::kTicketsUser;
using ticket_side_tests::HeldBarcodeWrites;
using ticket_side_tests::labelText;
using ticket_side_tests::textOf;

inline constexpr const char* kBarcodePath = "/V1/Files/Barcode/";

inline std::string frameText(CGRect r) {
    char text[64];
    std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return text;
}

class BoardingCardTest : public ticket_side_tests::TicketSideTest {
protected:
    // The segment of the traveller on the leg of a stored booking.
    static std::shared_ptr<SegmentMO> segmentOf(const std::shared_ptr<BookingMO>& booking, int legRef, int paxRef) {
        for (const auto& segment : booking->compileSegmentList())
            if (segment->legRefValue() == legRef && segment->paxRefValue() == paxRef) return segment;
        return nullptr;
    }
    // A new card for the traveller on the leg, numbered as the pager numbers it; its view not loaded.
    static std::shared_ptr<ORBBoardingCardBannerController> cardOf(const char* reference, int legRef, int paxRef,
                                                                   int number = 1, int total = 1) {
        auto booking = BookingMO::findBookingWithPnr(NSStr(reference));
        EXPECT_TRUE(booking) << reference;
        if (!booking) return nullptr;
        auto segment = segmentOf(booking, legRef, paxRef);
        EXPECT_TRUE(segment) << reference << " " << legRef << "/" << paxRef;
        return ORBBoardingCardBannerController::makeWithBooking(
            nullptr, nullptr, booking, segment, booking->findFlightWithLegRef(legRef),
            booking->firstTravellerWithPaxRef(paxRef), number, total);
    }
    // The card shown in the host (its view loads and is filled), and its
    // barcode downloads ended when it started any.
    std::shared_ptr<ORBBoardingCardBannerController> shownCard(const char* reference, int legRef, int paxRef) {
        auto card = cardOf(reference, legRef, paxRef);
        if (!card) return nullptr;
        showCard(card);
        EXPECT_TRUE(waitWithClockFor([&] { return !card->isDownloadingBarcode(); })) << "the barcode download";
        app_->advance(0.2);
        return card;
    }
    // The card's view at the host's top left, as a child of the host.
    void showCard(const std::shared_ptr<ORBBoardingCardBannerController>& card) {
        host_->addChildViewController(card);
        auto view = card->view();
        CGRect frame = view->frame();
        frame.origin = CGPointZero;
        view->setFrame(frame);
        host_->view()->addSubview(view);
    }
    // The first flight of the booking without its delays (cancelled only, for WMCX19).
    static void cancelWithoutDelay(const char* reference) {
        changeInBackground([reference](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto flight = BookingMO::findByPnr(NSStr(reference), context)->findFlightWithLegRef(1);
            flight->setEstimatedDepartureDelay(NSNumber::numberWithInt(0));
            flight->setEstimatedArrivalDelay(NSNumber::numberWithInt(0));
        });
    }
    static bool showsBarcode(const ORBBoardingCardBannerController& card) {
        return !card.barCodeImage()->isHidden() && card.barCodeImage()->image() &&
               card.barcodeLoadIndicator()->isHidden() && card.fallbackOnMissingBarCode()->isHidden();
    }
    static bool showsFallback(const ORBBoardingCardBannerController& card) {
        return !card.fallbackOnMissingBarCode()->isHidden() && card.barcodeLoadIndicator()->isHidden();
    }
};

}  // namespace boarding_card_tests
