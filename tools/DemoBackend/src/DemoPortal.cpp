/*
 * Answers a demo shop's requests with HTML built as strings. Each request becomes a Visit, filled
 * from its cookies, its query and a posted form, and the router passes it with the path's segments
 * to a page function that returns the whole answer. Buying extras takes several requests that
 * share the context's orders: the choices make an unpaid order, the card form marks it paid, and
 * the confirmation page writes it into the booking fixture and marks it recorded, so the steps
 * must run in that order. Booking a trip stores nothing but a running number: its steps carry the
 * search along in links and hidden fields and run it again.
 */
#include "DemoPortal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <variant>

#include "DemoBackend/DemoBackend.h"
#include "DemoChangeOfFlight.h"
#include "DemoTravel.h"
#include "Foundation/NSURLCharacters.h"

using nlohmann::json;

namespace {

// A form larger than this is refused: the portal's forms are a few hundred bytes.
constexpr std::size_t kLargestForm = 64 * 1024;
// The declined test card.
constexpr const char* kDeclinedCard = "4000000000000002";
// How long the demo's stalled page keeps its client waiting.
constexpr double kStallSeconds = 300;
// Bounds both the bag menu and the check of the posted choice. That check reads a single digit, so
// a value above 9 would offer choices that are then refused.
constexpr int kMostBags = 3;
// Bounds the menu of the search form; the search itself takes one digit from 1 to 9, so a larger
// value here would offer choices it refuses.
constexpr int kMostAdults = 9;
// The seats the seat map offers, rows 10 to 14, and the ones taken by others.
constexpr int kFirstRow = 10, kLastRow = 14;
// Written as a two-digit row and a capital letter, the form in which the seat menu, the seat map
// and the check of a posted seat build their keys.
const std::set<std::string> kTakenSeats = {"10A", "10B", "11F", "12C", "13D", "14A"};

using Fields = std::map<std::string, std::string>;

// Text.

std::string uppercased(std::string text) {
    // The cast matters: std::toupper is undefined for negative values, which a plain char can hold
    // for the bytes of UTF-8 text.
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Strips blanks and tabs as well as line ends, at both ends of the text; those inside stay. " Anna
// Lie\r\n" gives "Anna Lie".
std::string trimmedOfLineEnds(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks ends here; substr would throw if it were given npos as its start.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The empty text does not count as digits, so callers can convert after this test without one for
// emptiness. It sets no limit on the length, so a caller that uses std::stoi or std::stoll must
// bound the size itself.
bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Text for HTML, in elements and in quoted attributes.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Each source character is looked at once, so the ampersand of an entity just written is
        // not escaped again: "a<b" becomes "a&lt;b". Escaping text that is already escaped would
        // double it, so each value must pass through here once.
        const char* entity = c == '&'    ? "&amp;"
                             : c == '<'  ? "&lt;"
                             : c == '>'  ? "&gt;"
                             : c == '"'  ? "&quot;"
                             : c == '\'' ? "&#39;"
                                         : nullptr;
        if (entity)
            out += entity;
        else
            out += c;
    }
    return out;
}

// A query value: everything but the unreserved characters escaped.
std::string queryEscaped(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned so that the shift below gives an index from 0 to 15 for
    // bytes of 0x80 and above too. The letter "ø", bytes C3 B8, becomes "%C3%B8".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Joins the pairs in the order given. The values are escaped but the names are written as they
// stand, so names must be plain words. The "&" between pairs is raw, so the result needs escaping
// once more inside an HTML attribute.
std::string query(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) out += (out.empty() ? "" : "&") + name + "=" + queryEscaped(value);
    return out;
}

// Walks the text one sequence at a time: the lead byte gives the length, the following bytes are
// folded into the code point, and the finished value is tested against its range. The empty text
// is valid.
bool validUTF8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length follows from the lead byte's high bits. A continuation byte in this place, or
        // a lead of 0xF8 and above, gives 0 and is refused.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        // The second test catches a sequence cut off by the end of the text, before the loop below
        // would read past it.
        if (length == 0 || i + length > text.size()) return false;
        // The mask keeps the payload bits of the lead: 0x1f for two bytes, 0x0f for three, 0x07
        // for four. For C3 B8 the lead gives 3, and 3 << 6 | 0x38 is 0xF8, the letter "ø".
        unsigned value = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            value = value << 6 | (next & 0x3f);
        }
        // Overlong forms, surrogates and values past the last code point.
        static const unsigned kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by the length. The bytes C0 AF decode to 0x2F, which is below the
        // 0x80 that two bytes must reach, so this spelling of "/" is refused.
        if (value < kSmallest[length] || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff) return false;
        i += length;
    }
    return true;
}

// The fields of "a=1&b=x+y" (application/x-www-form-urlencoded) or of
// "a=1\r\nb=x y" (text/plain); the first of a repeated name counts. Nullopt
// for a broken escape or a value that is not UTF-8.
std::optional<Fields> formFields(const std::string& text, bool plain) {
    Fields fields;
    const std::string separator = plain ? "\r\n" : "&";
    std::size_t start = 0;
    // A start equal to the size is still a valid argument to substr and yields an empty pair,
    // which is skipped. That covers an empty text and one that ends in a separator.
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        start = end + separator.size();
        if (pair.empty()) continue;
        auto equals = pair.find('=');
        // A pair without "=" is a name with an empty value: npos makes the first substr take the
        // whole pair. Only the first "=" splits, so a value may hold others.
        std::string name = pair.substr(0, equals), value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        if (!plain) {
            // The plus signs must be replaced before the escapes are decoded, or a real plus would
            // be lost: "a%2Bb+c" gives "a+b c".
            std::replace(name.begin(), name.end(), '+', ' ');
            std::replace(value.begin(), value.end(), '+', ' ');
            auto decodedName = NSURLPercentDecoded(name), decodedValue = NSURLPercentDecoded(value);
            if (!decodedName || !decodedValue) return std::nullopt;
            name = std::move(*decodedName);
            value = std::move(*decodedValue);
        }
        // Tested after decoding, because escapes can spell bytes that are not UTF-8 even where the
        // raw text is plain ASCII.
        if (!validUTF8(name) || !validUTF8(value)) return std::nullopt;
        // emplace leaves an existing entry as it is, which is how the first of a repeated name
        // wins.
        fields.emplace(std::move(name), std::move(value));
    }
    return fields;
}

// A missing field and an empty one look the same to callers, and they treat both as not given.
std::string field(const Fields& fields, const std::string& name) {
    auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

// "2026-12-15T143000" as "2026-12-15 14:30".
std::string shownTime(const std::string& serverText) {
    // The digits are taken by position: the date from 0 to 9, the hour at 11 and the minutes at
    // 13. A text too short for that is shown as it came.
    if (serverText.size() < 15) return serverText;
    return serverText.substr(0, 10) + " " + serverText.substr(11, 2) + ":" + serverText.substr(13, 2);
}

// Answers.

TestAnswer redirect(const std::string& location) { return TestAnswer().withRedirect(location); }

// One request to the portal.
struct Visit {
    // Held by reference, so what a page changes in the fixtures or in the portal's state lasts
    // beyond this request. The context and the request must outlive the visit.
    DemoPortalContext& context;
    const TestRequest& request;
    const DemoUser* user = nullptr;  // of a live session; null for a guest
    std::string language = "en";
    Fields query{};
    Fields form{};
};

// The title is escaped when the page is put together, but hero, body and head are inserted as raw
// HTML. Whoever fills those must escape all text that comes from a request or a booking.
struct Page {
    std::string title;
    std::string hero;  // the hero block's colour: "help", "extras", "payment", ...
    std::string body;  // the main part's HTML
    int status = 200;
    std::string head{};  // more of the head (a refresh)
};

// A profile without a first name falls back to the user name. The result is plain text, which the
// page frame escapes.
std::string greeting(const Visit& visit) {
    if (!visit.user) return "Guest";
    const std::string name = visit.user->profile.value("FirstName", visit.user->userName());
    return (visit.language == "nb" ? "Hei, " : "Hello, ") + name;
}

// Wraps a page's body in the shop's common frame. The hero word is used twice, as the body's class
// "page-..." and the section's "hero-...", so it must be usable as part of a class name.
TestAnswer pageAnswer(const Visit& visit, const Page& page) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"" + escaped(visit.language) +
                       "\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=320, initial-scale=1\">\n" +
                       page.head + "<title>" + escaped(page.title) +
                       "</title>\n<link rel=\"stylesheet\" href=\"/assets/portal.css\">\n"
                       "<script src=\"/assets/portal.js\"></script>\n</head>\n<body class=\"page-" +
                       page.hero +
                       "\">\n<header class=\"bar\"><img class=\"logo\" src=\"/assets/logo.svg\" alt=\"Quillfare\">"
                       "<span class=\"greeting\">" +
                       escaped(greeting(visit)) + "</span></header>\n<section class=\"hero hero-" + page.hero +
                       "\"><h1>" + escaped(page.title) + "</h1></section>\n<main>\n" + page.body +
                       "</main>\n<footer class=\"demo\">"
                       "<a href=\"/demo/stall\">A page that never answers</a>"
                       "<a href=\"/demo/broken\">A page that fails</a></footer>\n</body>\n</html>\n";
    // The page shows the visitor's name and the current state of orders, so it is marked as one
    // that clients must not store.
    return TestAnswer()
        .withStatus(page.status)
        .withHeader("Content-Type", "text/html; charset=utf-8")
        .withHeader("Cache-Control", "no-store")
        .withBody(std::move(html));
}

// The text is taken as plain text and escaped here, so callers can put a reference or a path
// segment from the request into it, but no markup.
TestAnswer messagePage(const Visit& visit, int status, const std::string& title, const std::string& text) {
    return pageAnswer(visit, {title, "message", "<p>" + escaped(text) + "</p>\n", status});
}

// Also answers for bookings and orders that are not found, with a text that says which.
TestAnswer notFound(const Visit& visit, const std::string& text = "There is no such page.") {
    return messagePage(visit, 404, "Page not found", text);
}

// An empty text gives no paragraph at all, so page functions can pass their message on without
// testing it.
std::string notice(const std::string& text) {
    return text.empty() ? std::string() : "<p class=\"notice\">" + escaped(text) + "</p>\n";
}

// Escapes the value because it may be something the visitor sent, such as a last name that goes
// round from form to form.
std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + escaped(name) + "\" value=\"" + escaped(value) + "\">";
}

// The visitor's session and language.

std::vector<std::pair<std::string, std::string>> cookiesOf(const TestRequest& request) {
    // A list instead of a map, so that order and repeated names survive: the first session cookie
    // that leads to a user wins, while of several acceptable language cookies the last one does.
    std::vector<std::pair<std::string, std::string>> cookies;
    for (const auto& [name, value] : request.headers) {
        if (demoLowercased(name) != "cookie") continue;
        std::size_t start = 0;
        while (start <= value.size()) {
            auto end = value.find(';', start);
            if (end == std::string::npos) end = value.size();
            // Cookies are separated by "; ", so all but the first come with a leading blank that
            // would otherwise become part of the name.
            const std::string pair = trimmedOfLineEnds(value.substr(start, end - start));
            start = end + 1;
            auto equals = pair.find('=');
            // A piece without "=" is dropped. Only the first "=" splits, so a cookie's value may
            // contain more of them.
            if (equals != std::string::npos) cookies.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        }
    }
    return cookies;
}

// Compares names without regard to case and returns a pointer into the fixtures, or null when no
// user matches. The pointer is good only as long as the fixtures' users stay in place.
const DemoUser* userNamed(const DemoFixtures& fixtures, const std::string& name) {
    for (const auto& user : fixtures.users)
        if (demoLowercased(user.userName()) == demoLowercased(name)) return &user;
    return nullptr;
}

// Fills in the user and the language from the cookies. Cookies that do not fit are passed over, so
// the visitor stays a guest and the language stays "en".
void identify(Visit& visit) {
    for (const auto& [name, value] : cookiesOf(visit.request)) {
        // Only the name the app stores: the hand-over's own "xASP.NET_SessionId" is no session here.
        if (name == "ASP.NET_SessionId" && !visit.user) {
            // An unknown or expired session, or one whose user is not among the fixtures, leaves
            // the visitor a guest. The look-up neither prolongs nor removes the session. Expiry is
            // measured on the steady clock, so setting the wall clock does not move it.
            auto found = visit.context.portal.sessions.find(value);
            if (found != visit.context.portal.sessions.end() &&
                std::chrono::steady_clock::now() < found->second.expires)
                visit.user = userNamed(visit.context.fixtures, found->second.userName);
        } else if (name == "PortalLanguage" && !value.empty() && value.size() <= 8 &&
                   std::all_of(value.begin(), value.end(),
                               [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '-'; })) {
            // Lowercased because the greeting compares with "nb" exactly: a cookie of "NB" must
            // still get "Hei".
            visit.language = demoLowercased(value);
        }
    }
}

// Help pages.

std::string nextBookingLink(Visit& visit) {
    // A guest, and a user without a next booking, gets an empty text, so the help page can put the
    // link in front without asking.
    if (!visit.user) return {};
    DemoTravelContext travel{visit.context.fixtures, visit.context.rendering, visit.user, visit.context.signer};
    const DemoBookingFixture* next = demoNextBooking(travel, *visit.user);
    if (!next) return {};
    const json tree = demoRenderedBooking(*next, travel);
    // The first route stands for the whole trip in the link's text, so the rendered booking must
    // hold at least one route.
    const json& route = tree["RouteList"][0];
    // The link ends in "/1", the booking's first slice, because the baggage shop's path must name
    // one. The reference is percent-escaped in the address and HTML-escaped in the text.
    return "<a class=\"shop\" href=\"/extras/baggage/" + queryEscaped(next->reference()) +
           "/1\">Add a bag to your trip " + escaped(route.value("Origin", "")) + " &#8594; " +
           escaped(route.value("Destination", "")) + " (" + escaped(next->reference()) + ")</a>\n";
}

// Any topic other than "baggage" gets the assistance page; the router passes no topics but these
// two.
TestAnswer helpPage(Visit& visit, const std::string& topic) {
    const bool baggage = topic == "baggage";
    std::string body = nextBookingLink(visit);
    body +=
        "<img class=\"icon\" src=\"/assets/" + std::string(baggage ? "suitcase" : "assistance") + ".svg\" alt=\"\">\n";
    if (baggage)
        body +=
            "<p>Every ticket holds one bag of 8 kg in the cabin. Checked bags of up to 23 kg can be added to "
            "a booking until the flight departs.</p>\n"
            "<p>Sports equipment, such as skis and golf bags, counts as one checked bag.</p>\n";
    else
        body +=
            "<p>We help travellers with reduced mobility, vision or hearing through the airport and on board, "
            "free of charge.</p>\n<p>Let us know at least 48 hours before your flight.</p>\n";
    body += "<img class=\"picture\" src=\"/assets/runway.png\" alt=\"An aeroplane on the runway\">\n";
    body += baggage ? "<p><a href=\"tel:+4721000000\">Call baggage services: +47 21 00 00 00</a></p>\n"
                      "<p><a href=\"mailto:baggage@wayminder.test\">Write to baggage@wayminder.test</a></p>\n"
                      "<p><a href=\"/help/assistance\" target=\"_blank\">Special assistance</a></p>\n"
                    : "<p><a href=\"tel:+4721000001\">Call special assistance: +47 21 00 00 01</a></p>\n"
                      "<p><a href=\"mailto:assistance@wayminder.test\">Write to assistance@wayminder.test</a></p>\n"
                      "<p><a href=\"/help/baggage\" target=\"_blank\">Baggage</a></p>\n";
    return pageAnswer(visit, {baggage ? "Baggage" : "Special assistance", "help", body});
}

// The extras shop.

struct Kind {
    const char* name;        // the path's segment
    const char* title;       // the page's
    const char* unit;        // what the price is for
    const char* splash;      // the splash page's segment
    const char* product;     // the order line's "Product"
    const char* field;       // the choice's form field before the traveller's "PaxRef"
    long long defaultPrice;  // NOK, when no button of the booking names a price
    bool sliced;             // the path names a slice
};

// The row is looked up by name on each request. The choice's form, the check of what is posted and
// the name of the order line also test for "baggage" and "seat" by name, and treat any other kind
// like fast track, with one checkbox per traveller. A new kind of another sort needs branches
// there too.
const Kind kKinds[] = {
    {"baggage", "Extra baggage", "bag", "luggagesplash", "BAG", "bags-", 350, true},
    {"seat", "Choose your seat", "seat", "seatingsplash", "SEAT", "seat-", 90, true},
    {"fasttrack", "Fast track", "traveller", "nonairsplash", "FASTTRACK", "fasttrack-", 129, false},
};

// The result points into the constant table, so it can be kept for as long as the program runs. It
// is null for an unknown name.
const Kind* kindNamed(const std::string& name) {
    for (const auto& kind : kKinds)
        if (name == kind.name) return &kind;
    return nullptr;
}

// What the shop's pages need to know of a booking, gathered afresh for each request. The booking
// pointer leads into the fixtures, while the tree and the travellers are copies, so a Shop can be
// moved about freely. Its path needs the kind and the booking set.
struct Shop {
    const Kind* kind = nullptr;
    DemoBookingFixture* booking = nullptr;
    int slice = 1;
    json tree;                     // the booking as the travel calls answer it
    std::vector<json> travellers;  // of the slice, in the order of its segments
    std::string currency = "NOK";
    long long unitPrice = 0;

    // Serves both as the form's address and as the key by which a price is found in the booking. A
    // sliced kind gives "/extras/baggage/<reference>/1", the others stop after the reference.
    std::string path() const {
        return std::string("/extras/") + kind->name + "/" + queryEscaped(booking->reference()) +
               (kind->sliced ? "/" + std::to_string(slice) : "");
    }
    std::string ticketOf(int pax) const {
        for (const auto& segment : tree["SliceList"][slice - 1]["SegmentList"])
            if (segment["PaxRef"] == pax) return segment.value("TicketNumber", "");
        return {};
    }
    const json* travellerOf(int pax) const {
        for (const auto& traveller : travellers)
            if (traveller["PaxRef"] == pax) return &traveller;
        return nullptr;
    }
};

// Every object of a tree that names a start URL and a price.
void findPrices(const json& value, const std::string& suffix, std::string& price) {
    // The price must be empty on entry. An object is tested before its members are searched, so an
    // outer match wins over one nested in it.
    if (value.is_object()) {
        if (value.contains("StartUrl") && value["StartUrl"].is_string() && value.contains("Price") &&
            value["Price"].is_string()) {
            const std::string url = value["StartUrl"];
            // Only the end of the address is compared, so a start URL with a scheme and a host in
            // front matches too. Once a price is set, later matches leave it alone.
            if (price.empty() && url.size() >= suffix.size() && url.ends_with(suffix)) price = value["Price"];
        }
        for (const auto& [key, element] : value.items()) findPrices(element, suffix, price);
    } else if (value.is_array()) {
        for (const auto& element : value) findPrices(element, suffix, price);
    }
}

// The shop of a path's kind, reference and slice; a 404 page for an unknown
// kind or booking or a slice out of range.
std::variant<Shop, TestAnswer> shopOf(Visit& visit, const std::string& kindName, const std::string& reference,
                                      const std::string& sliceText) {
    Shop shop;
    shop.kind = kindNamed(kindName);
    if (!shop.kind) return notFound(visit);
    shop.booking = demoBookingNamed(visit.context.fixtures, reference);
    if (!shop.booking) return notFound(visit, "We found no booking with the reference " + reference + ".");
    DemoTravelContext travel{visit.context.fixtures, visit.context.rendering, visit.user, visit.context.signer};
    // Rendered for this visitor. The slices and the travellers are read from this copy, while the
    // price is searched for in the stored booking.
    shop.tree = demoRenderedBooking(*shop.booking, travel);
    const std::size_t slices = shop.tree["SliceList"].size();
    if (shop.kind->sliced) {
        // The order of the tests matters: std::stoi runs only on one to three digits, so it can
        // neither throw nor overflow. "0", "2a" and the empty text are refused, as is "3" for a
        // booking with two slices.
        if (!allDigits(sliceText) || sliceText.size() > 3 || std::stoi(sliceText) < 1 ||
            static_cast<std::size_t>(std::stoi(sliceText)) > slices)
            return notFound(visit, "The booking " + shop.booking->reference() + " has no part " + sliceText + ".");
        shop.slice = std::stoi(sliceText);
    } else if (slices == 0) {
        // A kind without a slice in its path still takes its travellers from the first slice, so
        // the booking must have one.
        return notFound(visit);
    }
    // A slice has a segment for each traveller on each flight, so references repeat on a trip with
    // a change. Segments for 1, 2, 1, 2 list the travellers 1 and 2 once each.
    std::set<int> seen;
    for (const auto& segment : shop.tree["SliceList"][shop.slice - 1]["SegmentList"]) {
        const int pax = segment["PaxRef"];
        if (!seen.insert(pax).second) continue;
        for (const auto& traveller : shop.tree["TravellerList"])
            if (traveller["PaxRef"] == pax) shop.travellers.push_back(traveller);
    }
    std::string price;
    // The leading slash is dropped, so the text searched for begins with "extras/".
    findPrices(shop.booking->booking, shop.path().substr(1), price);
    shop.unitPrice = shop.kind->defaultPrice;
    const auto space = price.find(' ');
    // Expects a currency, one blank and whole digits. For "NOK 350" the blank is at 3, and 7 - 3 =
    // 4 is within the limit of 10, which allows nine digits and so keeps std::stoll in range.
    // Anything else, such as "NOK 350.50" or no price at all, leaves the kind's default price in
    // NOK.
    if (space != std::string::npos && allDigits(price.substr(space + 1)) && price.size() - space <= 10) {
        shop.currency = price.substr(0, space);
        shop.unitPrice = std::stoll(price.substr(space + 1));
    }
    return shop;
}

// A booking without a profile belongs to nobody here, so it has to be opened with a traveller's
// last name, even by a signed-in user.
bool holdsBooking(const Visit& visit, const Shop& shop) {
    return visit.user && !shop.booking->profile.empty() &&
           demoLowercased(shop.booking->profile) == demoLowercased(visit.user->userName());
}

// Accepts a traveller of the whole booking, not just of the slice being shopped for, and ignores
// case and surrounding blanks.
bool namesTraveller(const Shop& shop, const std::string& lastName) {
    // A blank name must fail before the comparison: a traveller without a "LastName" reads as the
    // empty text and would match it.
    if (trimmedOfLineEnds(lastName).empty()) return false;
    for (const auto& traveller : shop.tree["TravellerList"])
        if (demoLowercased(traveller.value("LastName", "")) == demoLowercased(trimmedOfLineEnds(lastName))) return true;
    return false;
}

// Plain text; callers escape it when they put it in a page.
std::string travellerName(const json& traveller) {
    return traveller.value("FirstName", "") + " " + traveller.value("LastName", "");
}

// The first choice has an empty value, which the order step skips as nothing chosen. The other
// options have no value attribute, so browsers send their text, such as "10C".
std::string freeSeatOptions() {
    std::string options = "<option value=\"\">No seat</option>";
    for (int row = kFirstRow; row <= kLastRow; ++row)
        for (char letter = 'A'; letter <= 'F'; ++letter) {
            const std::string seat = std::to_string(row) + letter;
            if (!kTakenSeats.count(seat)) options += "<option>" + seat + "</option>";
        }
    return options;
}

// A posted form can hold any text, so the limits of the menu are applied again here. Lowercase
// letters are refused, as the menu offers capitals.
bool isFreeSeat(const std::string& seat) {
    // The length is tested first so that the parts below exist, and the two digits so that
    // std::stoi can take them.
    if (seat.size() != 3 || !allDigits(seat.substr(0, 2)) || seat[2] < 'A' || seat[2] > 'F') return false;
    const int row = std::stoi(seat.substr(0, 2));
    return row >= kFirstRow && row <= kLastRow && !kTakenSeats.count(seat);
}

std::string routeLine(const Shop& shop) {
    // The route of the slice's first flight.
    const json& segments = shop.tree["SliceList"][shop.slice - 1]["SegmentList"];
    // Must come before the search below, which reads the first segment to find the flight with the
    // same "LegRef".
    if (segments.empty()) return {};
    for (const auto& route : shop.tree["RouteList"])
        for (const auto& flight : route["FlightList"])
            if (flight["LegRef"] == segments[0]["LegRef"])
                return "<p class=\"route\">" + escaped(route.value("Origin", "")) + " &#8594; " +
                       escaped(route.value("Destination", "")) + ", " +
                       escaped(shownTime(route.value("DepartureLocalDateTime", ""))) + " (" +
                       escaped(shop.booking->reference()) + ")</p>\n";
    return {};
}

// The form posts to the shop's own address, where the post is taken as the answer to this
// question. That address needs no HTML escaping, as its parts are fixed words, digits and a
// percent-escaped reference.
TestAnswer findBookingPage(Visit& visit, const Shop& shop, const std::string& message) {
    std::string body = notice(message) + "<p>Find your booking " + escaped(shop.booking->reference()) +
                       " with the last name of one of its travellers.</p>\n<form method=\"post\" action=\"" +
                       shop.path() +
                       "\">\n<label>Last name <input type=\"text\" name=\"lastName\" autocomplete=\"family-name\">"
                       "</label>\n<button type=\"submit\">Find your booking</button>\n</form>\n";
    return pageAnswer(visit, {"Find your booking", "extras", body});
}

// Nothing on the server remembers that a visitor named a traveller, so the last name travels on as
// a hidden field and the order step checks it again. It is empty for a visitor whose profile holds
// the booking.
TestAnswer selectionPage(Visit& visit, const Shop& shop, const std::string& lastName, const std::string& message) {
    const Kind& kind = *shop.kind;
    std::string body = notice(message) + routeLine(shop);
    // The price in the data attributes is not part of what a form sends. The order step works the
    // price out from the booking again, so changing the page does not change what is charged.
    body += "<form method=\"post\" action=\"/extras/payment\" data-unit=\"" + std::to_string(shop.unitPrice) +
            "\" data-currency=\"" + escaped(shop.currency) + "\">\n" + hidden("kind", kind.name) +
            hidden("booking", shop.booking->reference()) + hidden("slice", std::to_string(shop.slice)) +
            (lastName.empty() ? "" : hidden("lastName", lastName)) + "\n";
    if (std::string(kind.name) == "seat") {
        body += "<div class=\"seatmap\">";
        // The map is a picture without names or inputs; the seats are chosen in the menus below.
        // Both walk the same rows and letters and must stay in step.
        for (int row = kFirstRow; row <= kLastRow; ++row)
            for (char letter = 'A'; letter <= 'F'; ++letter)
                body += kTakenSeats.count(std::to_string(row) + letter) ? "<span class=\"seat taken\"></span>"
                                                                        : "<span class=\"seat\"></span>";
        body += "</div>\n";
    }
    // Built once, as every traveller gets the same menu; two of them may therefore pick the same
    // seat, which the order step catches.
    const std::string seatOptions = freeSeatOptions();
    for (const auto& traveller : shop.travellers) {
        const std::string pax = std::to_string(traveller["PaxRef"].get<int>());
        body += "<div class=\"traveller\"><span>" + escaped(travellerName(traveller)) + "</span>";
        if (std::string(kind.name) == "baggage") {
            // Takes the count of the traveller's last segment in the slice instead of a sum, so
            // one bag carried over two flights shows as 1 and not 2.
            int booked = 0;
            for (const auto& segment : shop.tree["SliceList"][shop.slice - 1]["SegmentList"])
                if (segment["PaxRef"] == traveller["PaxRef"]) booked = segment.value("LuggageCount", 0);
            // The field's name is the kind's prefix and the traveller's reference, as in "bags-2".
            // The order step builds the same name from the table, so the two must agree.
            body += "<span class=\"booked\">" + std::to_string(booked) + " booked</span><select name=\"bags-" + pax +
                    "\" data-count>";
            for (int count = 0; count <= kMostBags; ++count) body += "<option>" + std::to_string(count) + "</option>";
            body += "</select>";
        } else if (std::string(kind.name) == "seat") {
            body += "<select name=\"seat-" + pax + "\" data-count>" + seatOptions + "</select>";
        } else {
            // Browsers leave an unticked box out of the form, which the order step reads as
            // nothing chosen.
            body += "<input type=\"checkbox\" name=\"fasttrack-" + pax + "\" value=\"1\" data-count>";
        }
        body += "</div>\n";
    }
    body += "<p class=\"price\">" + escaped(shop.currency) + " " + std::to_string(shop.unitPrice) + " per " +
            kind.unit + "</p>\n<p>Total: <span class=\"total\">" + escaped(shop.currency) +
            " 0</span></p>\n<button type=\"submit\">Continue to payment</button>\n</form>\n";
    return pageAnswer(visit, {kind.title, "extras", body});
}

TestAnswer paymentPage(Visit& visit, const std::string& orderId, const DemoPortalOrder& order,
                       const std::string& message) {
    // The order's id is the one thing the form carries; the amount comes from the stored order
    // when the post arrives. After a fault the card fields come back empty.
    std::string body = notice(message) + "<p>Order " + escaped(orderId) + " for the booking " +
                       escaped(order.reference) + ": " + escaped(order.currency) + " " + std::to_string(order.total) +
                       "</p>\n<form method=\"post\" action=\"/extras/pay\">\n" + hidden("order", orderId) +
                       "\n<label>Name on the card <input type=\"text\" name=\"cardHolder\" autocomplete=\"cc-name\">"
                       "</label>\n<label>Card number <input type=\"text\" name=\"cardNumber\" inputmode=\"numeric\" "
                       "autocomplete=\"cc-number\"></label>\n<label>Expiry (MM/YY) <input type=\"text\" "
                       "name=\"expiry\" autocomplete=\"cc-exp\"></label>\n<label>Security code <input type=\"text\" "
                       "name=\"cvc\" inputmode=\"numeric\" autocomplete=\"cc-csc\"></label>\n"
                       "<button type=\"submit\">Pay " +
                       escaped(order.currency) + " " + std::to_string(order.total) + "</button>\n</form>\n";
    return pageAnswer(visit, {"Payment", "payment", body});
}

// The shop's page at "extras/<kind>/<reference>[/<slice>]": the choices for a
// visitor whose profile holds the booking or who named a traveller's last name,
// else the form that asks for one.
TestAnswer shopPage(Visit& visit, const std::vector<std::string>& segments) {
    const Kind* kind = kindNamed(segments[1]);
    // The number of segments must fit the kind exactly, four with a slice and three without. This
    // also makes sure that the fourth exists before it is read below.
    if (!kind || segments.size() != (kind->sliced ? 4u : 3u)) return notFound(visit);
    auto found = shopOf(visit, segments[1], segments[2], kind->sliced ? segments[3] : "");
    if (auto* answer = std::get_if<TestAnswer>(&found)) return *answer;
    const Shop& shop = std::get<Shop>(found);
    // A post is judged by the last name in it alone, a plain visit by the visitor's profile alone.
    if (visit.request.method == "POST") {
        const std::string lastName = trimmedOfLineEnds(field(visit.form, "lastName"));
        if (!namesTraveller(shop, lastName))
            return findBookingPage(visit, shop, "We found no traveller with this last name in the booking.");
        return selectionPage(visit, shop, lastName, "");
    }
    if (!holdsBooking(visit, shop)) return findBookingPage(visit, shop, "");
    return selectionPage(visit, shop, "", "");
}

// "extras/payment": the choices made an order, answered with the payment form.
TestAnswer orderPage(Visit& visit) {
    const std::string kindName = field(visit.form, "kind");
    const Kind* kind = kindNamed(kindName);
    if (!kind) return messagePage(visit, 400, "Something went wrong", "The form is incomplete.");
    // The booking, its slice and its price are looked up again from the three posted names. A kind
    // without slices gets an empty text, since the form sends a slice number for every kind.
    auto found = shopOf(visit, kindName, field(visit.form, "booking"), kind->sliced ? field(visit.form, "slice") : "");
    if (auto* answer = std::get_if<TestAnswer>(&found)) return *answer;
    const Shop& shop = std::get<Shop>(found);
    const std::string lastName = field(visit.form, "lastName");
    // Either proof will do. The check is repeated because this address can be posted to without
    // having seen the page before it.
    if (!holdsBooking(visit, shop) && !namesTraveller(shop, lastName))
        return findBookingPage(visit, shop, "Please find your booking first.");

    DemoPortalOrder order{kind->name, shop.booking->reference(), shop.slice, {}, shop.currency, shop.unitPrice};
    std::set<std::string> seats;
    // Goes through the slice's travellers and not through the form, so fields for anyone else are
    // ignored.
    for (const auto& traveller : shop.travellers) {
        const int pax = traveller["PaxRef"];
        const std::string value = field(visit.form, kind->field + std::to_string(pax));
        // Covers an unticked box, the "No seat" choice and a field that was not sent.
        if (value.empty()) continue;
        DemoPortalOrder::Item item{pax, 1, {}};
        if (std::string(kind->name) == "baggage") {
            // The length and the digit are tested before the subtraction, so "3" passes, while
            // "4", "12" and "-1" are refused.
            if (value.size() != 1 || !allDigits(value) || value[0] - '0' > kMostBags)
                return messagePage(visit, 400, "Something went wrong", "A number of bags is not one we offer.");
            item.count = value[0] - '0';
            // No bags means no item, so a form with all zeros counts as an empty order below.
            if (item.count == 0) continue;
        } else if (std::string(kind->name) == "seat") {
            if (!isFreeSeat(value)) return messagePage(visit, 400, "Something went wrong", "A seat is not free.");
            // insert reports whether the seat was new. The menus allow two travellers the same
            // seat, so this brings the choices back with a message, while a seat that was not on
            // offer gets a 400 page.
            if (!seats.insert(value).second)
                return selectionPage(visit, shop, lastName, "Each traveller needs a seat of their own.");
            item.seat = value;
        } else if (value != "1") {
            return messagePage(visit, 400, "Something went wrong", "The form is incomplete.");
        }
        order.items.push_back(item);
    }
    if (order.items.empty()) return selectionPage(visit, shop, lastName, "Please choose something first.");
    // Two bags for one traveller and one for another at 350 come to 1050.
    for (const auto& item : order.items) order.total += item.count * order.unitPrice;

    char id[32];
    // The counter is raised first, so the first order is "QX100001" when it starts at 0. It goes
    // up with each order, which keeps a new order from replacing an older one in the map.
    std::snprintf(id, sizeof id, "QX%06d", 100000 + ++visit.context.portal.ordersMade);
    // The local order is moved from here, so the page is drawn from the stored one.
    auto& stored = visit.context.portal.orders[id] = std::move(order);
    return paymentPage(visit, id, stored, "");
}

// Counts from the right and doubles every second digit, taking 9 off a result above 9. "59" gives
// 9 + (10 - 9) = 10 and is valid. The text must be digits, and an empty one would pass, so the
// caller tests both the characters and the length first.
bool luhnValid(const std::string& digits) {
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        int digit = digits[digits.size() - 1 - i] - '0';
        if (i % 2 == 1) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
    }
    return sum % 10 == 0;
}

// What is wrong with the card; "" when nothing is.
std::string cardFault(const Visit& visit, const std::string& holder, const std::string& number,
                      const std::string& expiry, const std::string& cvc) {
    // The tests follow the order of the form's fields and stop at the first fault, so the visitor
    // sees one message at a time. The card number is expected without blanks and hyphens, which
    // the caller removes.
    if (trimmedOfLineEnds(holder).empty()) return "Please enter the name on the card.";
    if (number.size() < 12 || number.size() > 19 || !allDigits(number) || !luhnValid(number))
        return "Please check the card number.";
    int month = 0, year = 0;
    char slash = 0, extra = 0;
    // Exactly three conversions must succeed; "1/234" has five characters but fills the fourth
    // one, so it fails. "%2d" would also take a sign, as in "+1/30", so both halves are tested for
    // digits as well.
    if (expiry.size() != 5 || std::sscanf(expiry.c_str(), "%2d%c%2d%c", &month, &slash, &year, &extra) != 3 ||
        slash != '/' || month < 1 || month > 12 || !allDigits(expiry.substr(0, 2)) || !allDigits(expiry.substr(3)))
        return "Please enter the expiry as MM/YY.";
    const std::string today = demoServerDateText(visit.context.rendering.now);  // "yyyy-MM-dd..."
    // From "2026-12-15" this takes "26" and "12". Both years have two digits, so they compare
    // directly.
    const int thisYear = std::stoi(today.substr(2, 2)), thisMonth = std::stoi(today.substr(5, 2));
    // A card holds to the end of its month: in December 2026 "12/26" still passes and "11/26" does
    // not.
    if (year < thisYear || (year == thisYear && month < thisMonth)) return "The card has expired.";
    if ((cvc.size() != 3 && cvc.size() != 4) || !allDigits(cvc)) return "Please check the security code.";
    return {};
}

// "extras/pay": the payment form's post.
TestAnswer payment(Visit& visit) {
    const std::string orderId = field(visit.form, "order");
    auto found = visit.context.portal.orders.find(orderId);
    if (found == visit.context.portal.orders.end()) return notFound(visit, "There is no such order.");
    DemoPortalOrder& order = found->second;
    // The order step copies the kind from the table, so the look-up finds it for every stored
    // order.
    const std::string splash =
        std::string("/extras/") + kindNamed(order.kind)->splash + "?order=" + queryEscaped(orderId);
    // A form sent twice goes on to the next page without looking at the card again.
    if (order.status != DemoPortalOrder::Status::Unpaid) return redirect(splash);
    std::string number;
    // Lets a number typed in groups pass the digit test and match the declined card.
    for (char c : field(visit.form, "cardNumber"))
        if (c != ' ' && c != '-') number += c;
    const std::string fault =
        cardFault(visit, field(visit.form, "cardHolder"), number, trimmedOfLineEnds(field(visit.form, "expiry")),
                  trimmedOfLineEnds(field(visit.form, "cvc")));
    // The order stays unpaid, so the same form can be sent again.
    if (!fault.empty()) return paymentPage(visit, orderId, order, fault);
    // This number gets past the checks above, as its last 2 and the doubled 4 at the front add up
    // to 10. The order remains unpaid and can still be paid with another card.
    if (number == kDeclinedCard) return redirect("/extras/failed?reason=card-declined");
    // Marks the payment and nothing more; the booking is changed when the confirmation page is
    // opened.
    order.status = DemoPortalOrder::Status::Paid;
    return redirect(splash);
}

// A paid order written into its booking: one order line per traveller on the
// traveller's ticket, in a purchase of its own in "NonAirTransactionList".
bool record(Visit& visit, DemoPortalOrder& order) {
    // Returns false with the booking untouched and the order still paid when the booking or the
    // slice cannot be found.
    DemoBookingFixture* booking = demoBookingNamed(visit.context.fixtures, order.reference);
    if (!booking) return false;
    const json& slices = booking->booking["SliceList"];
    // Checked again because the shop's pages measured the slice against the rendered booking,
    // while this indexes the stored one.
    if (order.slice < 1 || static_cast<std::size_t>(order.slice) > slices.size()) return false;
    // The lines are gathered here first and reach the booking in a single step at the end.
    json lines = json::array();
    for (const auto& item : order.items) {
        std::string ticket, pnrName;
        // The last matching segment gives the ticket; a traveller without one in this slice gets
        // an empty number.
        for (const auto& segment : slices[order.slice - 1]["SegmentList"])
            if (segment["PaxRef"] == item.pax) ticket = segment.value("TicketNumber", "");
        for (const auto& traveller : booking->booking["TravellerList"])
            if (traveller["PaxRef"] == item.pax)
                pnrName =
                    uppercased(traveller.value("LastName", "")) + "/" + uppercased(traveller.value("FirstName", ""));
        const Kind& kind = *kindNamed(order.kind);
        const std::string name = order.kind == "baggage" ? "Checked bag 23 kg"
                                 : order.kind == "seat"  ? "Seat " + item.seat
                                                         : "Fast track";
        // The JSON library turns a braced list into an object when every element is a pair that
        // begins with a string, so the inner braces here build nested objects and not arrays.
        lines.push_back(
            {{"ProductCount", item.count},
             {"FlightInformation",
              {{"TicketNumber", ticket}, {"PnrName", pnrName}, {"Product", kind.product}, {"FqtvCard", ""}}},
             {"NonAirProduct",
              {{"Name", name},
               {"UnitOfMeasure", "piece"},
               {"IsAVIH", false},
               {"IsGolfBag", false},
               {"IsPETC", false},
               {"IsSkiBag", false},
               {"IsWheelchair", false}}}});
    }
    // For a booking without earlier purchases the index creates a null entry, which push_back
    // turns into an array, so the first purchase needs no preparation.
    booking->booking["NonAirTransactionList"].push_back({{"OrderItemList", std::move(lines)}});
    // Set last, after the booking holds the lines. This is what keeps a reload of the confirmation
    // from adding them a second time.
    order.status = DemoPortalOrder::Status::Recorded;
    return true;
}

// "extras/<splash>?order=<id>", "extras/done?order=<id>" and "extras/failed?reason=<reason>".
TestAnswer afterPayment(Visit& visit, const std::string& step) {
    // Needs no order. The reason from the address is compared and not shown, so any other value
    // gets the general text.
    if (step == "failed") {
        const std::string reason = field(visit.query, "reason");
        return messagePage(visit, 200, "Payment failed",
                           reason == "card-declined" ? "Your card was declined. Nothing has been charged."
                                                     : "The payment did not go through. Nothing has been charged.");
    }
    const std::string orderId = field(visit.query, "order");
    auto found = visit.context.portal.orders.find(orderId);
    // An unpaid order is answered like an unknown one, so opening the confirmation's address early
    // cannot write it into the booking.
    if (found == visit.context.portal.orders.end() || found->second.status == DemoPortalOrder::Status::Unpaid)
        return notFound(visit, "There is no such order.");
    DemoPortalOrder& order = found->second;
    if (step == "done") {
        // Only a paid order is written. For one already recorded the first test fails, the writing
        // is skipped, and a reload shows the same confirmation.
        if (order.status == DemoPortalOrder::Status::Paid && !record(visit, order))
            return notFound(visit, "There is no such order.");
        std::string body = "<p>Thank you! Your order " + escaped(orderId) + " for the booking " +
                           escaped(order.reference) + " is confirmed: " + escaped(order.currency) + " " +
                           std::to_string(order.total) + ".</p>\n";
        return pageAnswer(visit, {"Order confirmed", "done", body});
    }
    // The waiting page must be the one of the order's kind: a seat order opened under
    // "luggagesplash" is not found. Any other unknown step ends here too.
    if (step != kindNamed(order.kind)->splash) return notFound(visit);
    // The browser follows this address after two seconds, and that visit records the order. If the
    // page is closed before, the order stays paid but is not in the booking. The id is
    // percent-escaped, so the address can stand in the attribute as it is.
    const std::string next = "/extras/done?order=" + queryEscaped(orderId);
    return pageAnswer(
        visit, {"Processing your payment", "splash", "<p>Processing your payment. Please wait a moment.</p>\n", 200,
                "<meta http-equiv=\"refresh\" content=\"2;url=" + next + "\">\n"});
}

// Booking a trip.

struct Search {
    std::string from, to, date;
    int adults = 1;
    // The names here are those the search reads back, so links and hidden fields made from them
    // lead to the same search again.
    std::vector<std::pair<std::string, std::string>> fields() const {
        return {{"from", from}, {"to", to}, {"date", date}, {"adults", std::to_string(adults)}};
    }
};

// Carries a short code in place of a text; the message page turns it into words and has a general
// text for codes it does not know.
TestAnswer messageRedirect(const std::string& code) {
    return redirect("/technical-pages/messages?code=" + queryEscaped(code));
}

// The search of a query; a redirect to the message page when it is malformed
// or finds no flights.
std::variant<std::pair<Search, json>, TestAnswer> searchOf(Visit& visit, const Fields& fields) {
    Search search{field(fields, "from"), field(fields, "to"), field(fields, "date")};
    const std::string adults = field(fields, "adults");
    // Three capital ASCII letters: "OSL" passes, "osl" does not.
    auto code = [](const std::string& text) {
        return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    };
    // Only the date's length is tested here. For the adults the length comes first, so the
    // character read after it exists, and "0" is refused.
    if (!code(search.from) || !code(search.to) || search.date.size() != 10 || adults.size() != 1 ||
        !allDigits(adults) || adults[0] == '0')
        return messageRedirect("invalid-search");
    search.adults = adults[0] - '0';
    const std::string today = demoServerDateText(visit.context.rendering.now).substr(0, 10);
    // Dates written as year, month and day sort as text: "2026-12-09" is before "2026-12-15".
    // Today itself is allowed.
    if (search.date < today) return messageRedirect("no-flights");
    DemoTravelContext travel{visit.context.fixtures, visit.context.rendering, visit.user, visit.context.signer};
    // Each step of the booking makes this search again, so a flight chosen earlier is found later
    // only if it is still on offer.
    json routes = demoOfferedRoutes(travel, search.from, search.to, search.date, search.adults);
    if (routes.empty()) return messageRedirect("no-flights");
    return std::pair<Search, json>(search, std::move(routes));
}

// Looks at the first flight of each route, the one the list of flights links to, so every route
// must have one. The result points into the routes passed in and is null when the code is not
// among them.
const json* offeredFlight(const json& routes, const std::string& code) {
    for (const auto& route : routes)
        if (route["FlightList"][0].value("FlightCode", "") == code) return &route["FlightList"][0];
    return nullptr;
}

// Returns finished HTML with its parts escaped, so it must not be escaped again.
std::string flightLine(const json& flight) {
    return escaped(flight.value("FlightCode", "")) + " " + escaped(flight.value("Origin", "")) + " " +
           escaped(shownTime(flight.value("DepartureLocalDateTime", ""))) + " &#8594; " +
           escaped(flight.value("Destination", "")) + " " +
           escaped(shownTime(flight.value("ArrivalLocalDateTime", "")));
}

TestAnswer bookingSearchPage(Visit& visit) {
    const auto now = visit.context.rendering.now;
    // The form starts with a day one week ahead, cut to the ten characters that the date field and
    // the search expect.
    const std::string day = demoServerDateText(now + std::chrono::hours(24 * 7)).substr(0, 10);
    std::string airports;
    // An airport without a display name is shown by its code. The same list serves both menus.
    for (const auto& airport : visit.context.fixtures.destinations["DestinationList"])
        airports += "<option value=\"" + escaped(airport.value("IataAirportCode", "")) + "\">" +
                    escaped(airport.value("DisplayName", airport.value("IataAirportCode", ""))) + "</option>";
    std::string adults;
    for (int count = 1; count <= kMostAdults; ++count) adults += "<option>" + std::to_string(count) + "</option>";
    std::string body = "<form method=\"get\" action=\"/book/flights\">\n<label>From <select name=\"from\">" + airports +
                       "</select></label>\n<label>To <select name=\"to\">" + airports +
                       "</select></label>\n<label>Date <input type=\"date\" name=\"date\" value=\"" + day +
                       "\"></label>\n<label>Adults <select name=\"adults\">" + adults +
                       "</select></label>\n<button type=\"submit\">Find flights</button>\n</form>\n";
    return pageAnswer(visit, {"Book a trip", "book", body});
}

TestAnswer bookingStep(Visit& visit, const std::vector<std::string>& segments) {
    if (segments.size() == 1) return bookingSearchPage(visit);
    const bool post = visit.request.method == "POST";
    // All later steps depend on a good search, whose fields come from the form for a post and from
    // the address otherwise.
    auto found = searchOf(visit, post ? visit.form : visit.query);
    if (auto* answer = std::get_if<TestAnswer>(&found)) return *answer;
    auto& [search, routes] = std::get<std::pair<Search, json>>(found);
    if (segments.size() == 2 && segments[1] == "flights") {
        std::string body;
        for (const auto& route : routes) {
            auto fields = search.fields();
            fields.emplace_back("flight", route["FlightList"][0].value("FlightCode", ""));
            // The query joins its pairs with a raw "&", so the whole of it is escaped for the
            // attribute; the browser turns it back before following the link.
            body += "<p class=\"flight\">" + flightLine(route["FlightList"][0]) + " <a href=\"/book/resmake?" +
                    escaped(query(fields)) + "\">Select</a></p>\n";
        }
        return pageAnswer(visit, {"Flights", "book", body});
    }
    const Fields& fields = post ? visit.form : visit.query;
    const json* flight = offeredFlight(routes, field(fields, "flight"));
    if (!flight) return messageRedirect("no-flights");
    // The search and the flight together, which is all the next step needs to find its place
    // again.
    auto withFlight = search.fields();
    withFlight.emplace_back("flight", flight->value("FlightCode", ""));
    if (segments.size() == 2 && segments[1] == "resmake") {
        const std::string first = trimmedOfLineEnds(field(fields, "firstName")),
                          last = trimmedOfLineEnds(field(fields, "lastName"));
        // A plain visit shows the empty form, a post with both names makes the reservation, and a
        // post with a blank name falls through to the form with a message.
        if (post && !first.empty() && !last.empty()) {
            char reservation[16];
            // The counter is raised first, so the first reservation is "QB1001" when it starts at
            // 0.
            std::snprintf(reservation, sizeof reservation, "QB%04d", 1000 + ++visit.context.portal.reservationsMade);
            withFlight.insert(withFlight.begin(), {"reservation", reservation});
            withFlight.emplace_back("firstName", first);
            withFlight.emplace_back("lastName", last);
            // The receipt is opened with a request of its own, so reloading it does not make
            // another reservation.
            return redirect("/book/resmake/resmakereceipt?" + query(withFlight));
        }
        std::string body = notice(post ? "Please enter the lead traveller's names." : "") + "<p>" +
                           flightLine(*flight) + "</p>\n<form method=\"post\" action=\"/book/resmake\">\n";
        // Brings the search and the flight along with the post; the names are not among them, as
        // the visible fields supply those.
        for (const auto& [name, value] : withFlight) body += hidden(name, value);
        body +=
            "\n<label>First name <input type=\"text\" name=\"firstName\"></label>\n<label>Last name <input "
            "type=\"text\" name=\"lastName\"></label>\n<button type=\"submit\">Book</button>\n</form>\n";
        return pageAnswer(visit, {"Travellers", "book", body});
    }
    // The receipt is drawn from the fields of the address. Nothing but the counter was stored, so
    // there is no reservation to look up.
    if (segments.size() == 3 && segments[1] == "resmake" && segments[2] == "resmakereceipt") {
        std::string body = "<p>Reservation " + escaped(field(fields, "reservation")) + " for " +
                           escaped(field(fields, "firstName")) + " " + escaped(field(fields, "lastName")) + ", " +
                           std::to_string(search.adults) + (search.adults == 1 ? " adult" : " adults") + ":</p>\n<p>" +
                           flightLine(*flight) + "</p>\n";
        return pageAnswer(visit, {"Receipt", "book", body});
    }
    return notFound(visit);
}

TestAnswer technicalMessage(Visit& visit) {
    // The code is compared and not shown, so an unknown one falls through to the general message.
    const std::string code = field(visit.query, "code");
    if (code == "no-flights")
        return messagePage(visit, 200, "No flights", "We found no flights for your search. Please try another day.");
    if (code == "invalid-search")
        return messagePage(visit, 200, "Please check your search", "Choose two airports, a day and the travellers.");
    return messagePage(visit, 200, "Something went wrong", "Please try again later.");
}

// The trip pages the app keeps for offline reading: a booking's reservation
// details at "<language>/reservation/<reference>/<last name>" and the check-in
// information at "<language>/checkin-information", for the languages "uk" and
// "en" alike. Each page names its files in every way the app's page saver must
// handle: a style sheet whose background pictures are relative to the sheet, a
// script at the end of the body, the logo twice, a "~/" path, a picture on the
// picture listener, an inline data: icon and a query written with "&amp;".

bool tripLanguage(const std::string& language) { return language == "uk" || language == "en"; }

// A frame apart from the shop's, without greeting or language, so the page does not depend on who
// asks. The title is escaped here; the hero word and the body go in as raw HTML. The script stands
// last, so the elements before it exist when it runs.
TestAnswer tripPageAnswer(const std::string& title, const std::string& hero, const std::string& body) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=320, initial-scale=1\">\n<title>" +
        escaped(title) +
        "</title>\n<link rel=\"stylesheet\" href=\"/assets/css/trip.css\">\n</head>\n<body>\n"
        "<header class=\"bar\"><img class=\"logo\" src=\"/assets/img/logo.png\" alt=\"Quillfare\"></header>\n"
        "<section class=\"hero hero-" +
        hero + "\"><h1>" + escaped(title) + "</h1></section>\n<main>\n" + body +
        "</main>\n<footer class=\"trip\"><img class=\"logo\" src=\"/assets/img/logo.png\" alt=\"\"></footer>\n"
        "<script src=\"/assets/js/trip.js\"></script>\n</body>\n</html>\n";
    return TestAnswer()
        .withHeader("Content-Type", "text/html; charset=utf-8")
        .withHeader("Cache-Control", "no-store")
        .withBody(std::move(html));
}

// The pictures every trip page shows: the airport's from the picture listener,
// the route between two airports, the inline icon and the "~/" stamp.
std::string tripPictures(const Visit& visit, const std::string& airport, const std::string& from,
                         const std::string& to) {
    // The path is added directly to the configured address, which must therefore end in a slash.
    // The airports in the query are percent-escaped first and HTML-escaped after that.
    return "<img class=\"airport\" src=\"" + escaped(visit.context.rendering.picturesURL) + "images/destinations/" +
           escaped(airport) + ".jpg\" alt=\"" + escaped(airport) +
           "\">\n<img class=\"route\" src=\"/assets/img/route.png?from=" + escaped(queryEscaped(from)) +
           "&amp;to=" + escaped(queryEscaped(to)) + "\" alt=\"" + escaped(from) + " to " + escaped(to) +
           "\">\n<p><img class=\"icon\" src=\"" + demoPortalIconDataURL() +
           "\" alt=\"\"> <img class=\"stamp\" src=\"~/assets/img/stamp.png\" alt=\"\"> Saved on your phone.</p>\n";
}

// The reservation details of the booking's current state: its flights with
// their times (a change of flight shows), its travellers and its extras.
std::optional<TestAnswer> reservationPage(Visit& visit, const std::string& reference, const std::string& lastName) {
    // An unknown booking and a wrong last name both give nullopt, so the router answers both with
    // the same message.
    DemoBookingFixture* booking = demoBookingNamed(visit.context.fixtures, reference);
    if (!booking) return std::nullopt;
    DemoTravelContext travel{visit.context.fixtures, visit.context.rendering, visit.user, visit.context.signer};
    const json tree = demoRenderedBooking(*booking, travel);
    bool named = false;
    // An empty last name matches nobody, even where a traveller has none and reads as the empty
    // text.
    for (const auto& traveller : tree["TravellerList"])
        named =
            named || (!lastName.empty() && demoLowercased(traveller.value("LastName", "")) == demoLowercased(lastName));
    if (!named) return std::nullopt;

    std::string body = "<p class=\"scripted\" data-scripted=\"Your trip is ready to read offline.\"></p>\n";
    std::string from, to;
    body += "<h2>Flights</h2>\n";
    for (const auto& route : tree["RouteList"])
        for (const auto& flight : route["FlightList"]) {
            // The picture's two airports come from the first flight that names an origin. A trip
            // from OSL by LHR to JFK shows OSL to LHR.
            if (from.empty()) {
                from = flight.value("Origin", "");
                to = flight.value("Destination", "");
            }
            body += "<p class=\"flight\">" + flightLine(flight) + "</p>\n";
        }
    body += "<h2>Travellers</h2>\n";
    for (const auto& traveller : tree["TravellerList"])
        body += "<p class=\"traveller\">" + escaped(travellerName(traveller)) + "</p>\n";
    body += "<h2>Extras</h2>\n";
    // The defaults make a booking without purchases, or a purchase without lines, show nothing
    // instead of failing. The keys are those a paid order is written with.
    for (const auto& purchase : tree.value("NonAirTransactionList", json::array()))
        for (const auto& line : purchase.value("OrderItemList", json::array()))
            body += "<p class=\"extra\">" + escaped(line.value("NonAirProduct", json::object()).value("Name", "")) +
                    " &#215; " + std::to_string(line.value("ProductCount", 0)) + ", " +
                    escaped(line.value("FlightInformation", json::object()).value("PnrName", "")) + "</p>\n";
    // A booking without flights still gets its pictures, with OSL and LHR standing in for the
    // empty codes.
    body += tripPictures(visit, to.empty() ? "OSL" : to, from.empty() ? "OSL" : from, to.empty() ? "LHR" : to);
    return tripPageAnswer("Your trip " + booking->reference(), "reservation", body);
}

TestAnswer checkinInformationPage(Visit& visit) {
    std::string body =
        "<p class=\"scripted\" data-scripted=\"Check-in information, ready to read offline.\"></p>\n"
        "<h2>When to check in</h2>\n<p>Online check-in opens 24 hours before departure and closes one hour "
        "before.</p>\n<p>Bag drop closes 40 minutes before departure on flights in Europe and 60 minutes on "
        "flights further away.</p>\n<h2>At the gate</h2>\n<p>Boarding ends 20 minutes before departure. Have "
        "your boarding card and your passport ready.</p>\n";
    // This page belongs to no booking, so its airports are fixed.
    body += tripPictures(visit, "OSL", "OSL", "LHR");
    return tripPageAnswer("Check-in information", "checkin", body);
}

// Tries the rules from top to bottom and takes the first that fits, so their order is part of the
// behaviour. The segments must not be empty, as the first is read at once. A known path asked for
// with the wrong method gets a 405 page, an unknown path a 404.
TestAnswer route(Visit& visit, const std::vector<std::string>& segments) {
    const std::string& first = segments[0];
    // A HEAD request takes the same way as a GET and gets the same answer object.
    const bool get = visit.request.method == "GET" || visit.request.method == "HEAD";
    const bool post = visit.request.method == "POST";
    const auto is = [&](std::initializer_list<const char*> path) {
        // Matches the whole path. The lengths are compared first, which keeps the comparison from
        // reading past the end of the segments.
        return segments.size() == path.size() && std::equal(path.begin(), path.end(), segments.begin());
    };
    const auto methodNotAllowed = [&] {
        return messagePage(visit, 405, "Something went wrong", "This page cannot be sent a form.");
    };
    // A path of "assets" and one name ends here whether or not the asset exists.
    if (first == "assets" && segments.size() == 2) {
        auto asset = demoPortalAsset(segments[1]);
        if (!asset) return notFound(visit);
        return get ? *asset : methodNotAllowed();
    }
    // Stands before the page rules, so a path whose last two segments name a trip asset is
    // answered as that asset, whatever comes before them. Without a match the rules below go on.
    if (segments.size() >= 2 && !(first == "assets" && segments.size() == 2)) {
        // A trip page's asset by its last two segments, below whatever folder the reference climbed to.
        if (auto asset = demoPortalTripAsset(segments[segments.size() - 2], segments.back(), visit.query))
            return get ? *asset : methodNotAllowed();
    }
    if (tripLanguage(first) && segments.size() == 4 && segments[1] == "reservation") {
        if (!get) return methodNotAllowed();
        auto page = reservationPage(visit, segments[2], segments[3]);
        return page ? *page : notFound(visit, "We found no booking " + segments[2] + " with this traveller.");
    }
    if (tripLanguage(first) && segments.size() == 2 && segments[1] == "checkin-information")
        return get ? checkinInformationPage(visit) : methodNotAllowed();
    // The stall of 300 seconds is the five minutes of the text.
    if (is({"demo", "stall"}))
        return messagePage(visit, 504, "Nobody answered", "This page waited five minutes.").withSilence(kStallSeconds);
    if (is({"demo", "broken"})) return TestAnswer().withCloseBeforeAnswer();
    if (is({"help", "baggage"}) || is({"help", "assistance"}))
        return get ? helpPage(visit, segments[1]) : methodNotAllowed();
    // Takes every longer path under "extras"; one whose second segment is no kind of the shop gets
    // a 404 page there.
    if (first == "extras" && segments.size() >= 3) {
        if (!get && !post) return methodNotAllowed();
        return shopPage(visit, segments);
    }
    // This rule and the next must stand before the general one for two segments, which would take
    // "payment" and "pay" for steps that follow a payment.
    if (is({"extras", "payment"})) return post ? orderPage(visit) : methodNotAllowed();
    if (is({"extras", "pay"})) return post ? payment(visit) : methodNotAllowed();
    if (first == "extras" && segments.size() == 2) return get ? afterPayment(visit, segments[1]) : methodNotAllowed();
    if (is({"book"}) || is({"book", "flights"}) || is({"book", "resmake"}) ||
        is({"book", "resmake", "resmakereceipt"})) {
        // The travellers' form is the one booking step that may be posted; the others accept a
        // plain visit alone.
        if (is({"book", "resmake"}) ? !get && !post : !get) return methodNotAllowed();
        return bookingStep(visit, segments);
    }
    if (is({"technical-pages", "messages"})) return get ? technicalMessage(visit) : methodNotAllowed();
    return notFound(visit);
}

}  // namespace

TestAnswer demoPortalAnswer(DemoPortalContext& context, const TestRequest& request,
                            const std::vector<std::string>& segments) {
    Visit visit{context, request};
    // Done before anything can go wrong, so that the error pages below greet the visitor too.
    identify(visit);
    // The query is cut from the raw request target, while the path arrives already split into
    // segments. An address without a question mark has no fields.
    const auto questionMark = request.target.find('?');
    const auto fromQuery =
        formFields(questionMark == std::string::npos ? "" : request.target.substr(questionMark + 1), false);
    if (!fromQuery) return messagePage(visit, 400, "Something went wrong", "The address is malformed.");
    visit.query = *fromQuery;
    if (request.method == "POST") {
        // Tested before the form is taken apart, so an oversized body costs no parsing.
        if (request.body.size() > kLargestForm)
            return messagePage(visit, 413, "Something went wrong", "The form is too large.");
        // Tests the beginning of the header, so "text/plain; charset=utf-8" counts as well. Any
        // other type is read as URL-encoded.
        const bool plain = demoLowercased(request.header("Content-Type")).rfind("text/plain", 0) == 0;
        const auto fromBody = formFields(request.body, plain);
        if (!fromBody)
            return messagePage(visit, 400, "Something went wrong", "The form holds text that cannot be read.");
        visit.form = *fromBody;
    }
    // The router reads the first segment without asking, so an empty path must be answered here.
    if (segments.empty() || segments[0].empty()) return notFound(visit);
    return route(visit, segments);
}
