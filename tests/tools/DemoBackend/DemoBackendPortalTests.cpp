// The web portal: its own listener without client certificate or credential,
// the fixtures' addresses that point at it, the sessions the log-in hand-over
// issues, the extras shop from its choices to the order in the booking, the
// payment's faults, the booking pages, the demo links, scripted portal paths
// and bad input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <tuple>

#include "DemoClient.h"

namespace {

using nlohmann::json;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// The profile used for the log-in hand-over. Name and token have to agree with the fixtures, or
// handOver() fails and the tests that rely on its session see a guest.
constexpr const char* kPortalUser = "demo@wayminder.test";
constexpr const char* kPortalToken = "7f3c9a1e5b2d4c8f9e0a6b1d3c5e7f90";
constexpr const char* kForm = "application/x-www-form-urlencoded";
// Card fields, already form-encoded, that pass the payment checks: "+" stands for a space and
// "%2F" for the slash in 12/99. The number has a Luhn sum of 8 + 14 + 8 = 30, a multiple of ten.
constexpr const char* kGoodCard = "cardHolder=Ada+Nordvik&cardNumber=4111+1111+1111+1111&expiry=12%2F99&cvc=123";

// The app's web view on the portal: a TLS client without client certificate or
// credential that sends the cookies it is given.
class PortalBrowser {
public:
    // The cookie string is sent as it stands with each request. There is no cookie store: what the
    // portal sets in an answer is not picked up, so a test that wants another session creates
    // another browser.
    explicit PortalBrowser(DemoBackend& backend, std::string cookies = "")
        : client_(std::make_unique<httplib::SSLClient>("127.0.0.1", backend.portalServer().port())),
          cookies_(std::move(cookies)) {
        // The server certificate is checked against the test CA, so requests fail if the portal
        // presents one that this CA did not issue.
        client_->set_ca_cert_path(TestPKI::path("ca.pem").c_str());
        client_->enable_server_certificate_verification(true);
        // Limits how long a test can hang when no answer comes. The result is then false, and it
        // must be checked before it is dereferenced.
        client_->set_read_timeout(10, 0);
    }
    httplib::Result get(const std::string& target) { return client_->Get(target, headers()); }
    httplib::Result post(const std::string& target, const std::string& body, const std::string& type = kForm) {
        return client_->Post(target, headers(), body, type.c_str());
    }
    // Gives access to the client itself so that a test can change its timeouts.
    httplib::SSLClient& client() { return *client_; }

private:
    httplib::Headers headers() const {
        // Without cookies no Cookie header is sent at all, which is different from sending an
        // empty one.
        if (cookies_.empty()) return {};
        return {{"Cookie", cookies_}};
    }
    std::unique_ptr<httplib::SSLClient> client_;
    std::string cookies_;
};

// The first group of `pattern` in `text`; "" when it does not occur.
std::string firstMatch(const std::string& text, const std::string& pattern) {
    // The pattern needs a group, because group 1 is what is returned. An empty group gives the
    // same "" as no match, so callers that need a value assert that it is not empty.
    std::smatch found;
    return std::regex_search(text, found, std::regex(pattern)) ? found[1].str() : std::string();
}

// The body of an answer that must be an HTML page with this status.
std::string pageOf(const httplib::Result& result, int status = 200) {
    // Uses EXPECT and an explicit return, because the ASSERT macros only work in functions that
    // return void. A wrong status is reported, but the body is still returned, so the caller's own
    // checks run as well.
    EXPECT_TRUE(result);
    if (!result) return {};
    EXPECT_EQ(result->status, status) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
    return result->body;
}

// The session the log-in hand-over issued to a device: its "xASP.NET_SessionId".
std::string handOver(DemoDevice& device) {
    // Posts the hand-over as the app does and takes the session from the first Set-Cookie header:
    // the lower-case hex digits up to the semicolon. When the request fails or the cookie looks
    // different the result is "", and a browser built with it is a guest.
    auto result = device.postRaw("V1/Profile/LoginView", {{"userName", kPortalUser},
                                                          {"hashtoken", kPortalToken},
                                                          {"deviceid", device.identifier()},
                                                          {"latitude", "0.000000"},
                                                          {"longitude", "0.000000"}});
    EXPECT_EQ(demoCodeOf(demoEnvelopeOf(result)), 0);
    if (!result) return {};
    return firstMatch(result->get_header_value("Set-Cookie", 0), "^xASP\\.NET_SessionId=([0-9a-f]+);");
}

// Fetches the booking afresh, so it shows what has been recorded up to this call. When nothing is
// found the result is an empty object; reading a list from it then gives size 0, and the caller's
// size check fails instead of crashing.
json bookingNamed(DemoDevice& device, const std::string& reference) {
    json answer = device.post("V1/Travel/Booking", {{"pnr", reference}});
    EXPECT_EQ(demoCodeOf(answer), 0);
    const json bookings = answer.value("booking", json::array());
    return bookings.empty() ? json::object() : bookings[0];
}

TEST(DemoPortal, ServesPagesAndAssetsOnItsOwnListenerWithoutCertificateOrCredential) {
    DemoBackend backend;
    // The pattern must match the whole address, so it also fixes the final slash. Other tests rely
    // on that slash when they append a path or cut the prefix off.
    EXPECT_THAT(backend.portalURL(), testing::MatchesRegex("https://127\\.0\\.0\\.1:[0-9]+/"));
    EXPECT_NE(backend.portalURL(), backend.baseURL());
    EXPECT_NE(backend.portalURL(), backend.picturesURL());
    PortalBrowser browser(backend);

    const std::string page = pageOf(browser.get("/help/baggage"));
    EXPECT_THAT(page, testing::StartsWith("<!DOCTYPE html>"));
    EXPECT_THAT(page, HasSubstr("<meta name=\"viewport\" content=\"width=320, initial-scale=1\">"));
    EXPECT_THAT(page, HasSubstr("<link rel=\"stylesheet\" href=\"/assets/portal.css\">"));
    EXPECT_THAT(page, HasSubstr("<script src=\"/assets/portal.js\"></script>"));
    EXPECT_THAT(page, HasSubstr("<a href=\"tel:+4721000000\">"));
    EXPECT_THAT(page, HasSubstr("<a href=\"mailto:baggage@wayminder.test\">"));
    EXPECT_THAT(page, HasSubstr("target=\"_blank\""));
    // The demo footer on every page.
    EXPECT_THAT(page, HasSubstr("<a href=\"/demo/stall\">A page that never answers</a>"));
    EXPECT_THAT(page, HasSubstr("<a href=\"/demo/broken\">A page that fails</a>"));
    // Pictures drawn in code and written as SVG.
    EXPECT_THAT(page, AllOf(HasSubstr("src=\"/assets/logo.svg\""), HasSubstr("src=\"/assets/suitcase.svg\""),
                            HasSubstr("src=\"/assets/runway.png\"")));
    // Each asset is recognised by its content type and the first bytes of its body. The PNG
    // signature contains no zero byte, so it can be written as a plain C string without being cut
    // short.
    const struct {
        const char* path;
        const char* type;
        const char* start;
    } assets[] = {
        {"/assets/portal.css", "text/css; charset=utf-8", "html, body"},
        {"/assets/portal.js", "text/javascript; charset=utf-8", "(function"},
        {"/assets/stripes.png", "image/png", "\x89PNG\r\n\x1a\n"},
        {"/assets/runway.png", "image/png", "\x89PNG\r\n\x1a\n"},
        {"/assets/logo.svg", "image/svg+xml", "<svg"},
        {"/assets/plane.svg", "image/svg+xml", "<svg"},
        {"/assets/suitcase.svg", "image/svg+xml", "<svg"},
        {"/assets/assistance.svg", "image/svg+xml", "<svg"},
    };
    for (const auto& asset : assets) {
        SCOPED_TRACE(asset.path);
        auto result = browser.get(asset.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), asset.type);
        EXPECT_THAT(result->body, testing::StartsWith(asset.start));
    }
    // The style sheet: the pinned font, background pictures and the page width.
    const std::string css = browser.get("/assets/portal.css")->body;
    EXPECT_THAT(css, HasSubstr("font-family: \"Nimbus Sans\""));
    EXPECT_THAT(css, HasSubstr("url(/assets/stripes.png)"));
    EXPECT_THAT(css, HasSubstr("width: 320px"));

    // Nothing else: the API's paths, the pictures and unknown pages are 404 pages.
    for (const char* path : {"/", "/V1/Config/Echo/x", "/images/banner1.png", "/assets/none.css", "/help/other",
                             "/help/baggage/", "/extras/baggage/WMRT01", "/extras/luggage", "/portal/help/baggage",
                             "/book/other", "/book/resmake/other?from=OSL"}) {
        // The list includes near misses of real pages: a trailing slash, a baggage shop without
        // the number of the part, and "/portal/help/baggage", whose prefix belongs to the names
        // used for scripting and not to the addresses.
        SCOPED_TRACE(path);
        EXPECT_THAT(pageOf(browser.get(path), 404), HasSubstr("Page not found"));
    }
    // The wrapper does the real work here: it checks for status 405 and the HTML content type. The
    // comparison merely adds that the page has a body.
    EXPECT_EQ(pageOf(browser.post("/help/baggage", "a=1"), 405).empty(), false);
    // Its requests are in its own log.
    EXPECT_TRUE(backend.requests().empty());
    // By now 22 requests have been made: 1 page, 8 assets, 1 more fetch of the style sheet, 11
    // unknown paths and 1 POST. The bound of 10 leaves room to shorten the lists.
    EXPECT_GE(backend.portalServer().requestCount(), 10u);
}

// Every answer, a 404 and a scripted one too, sets the same pool cookie, which a reset keeps.
TEST(DemoPortal, EveryAnswerSetsThePoolCookieOfTheRun) {
    DemoBackend backend;
    PortalBrowser browser(backend);
    // A scripted answer replaces the page, so it could easily bypass the code that adds the
    // cookie. This makes sure that it does not.
    backend.script("portal/help/assistance", DemoAnswer::status(500, "<p>down</p>", "text/html"));
    std::set<std::string> cookies;
    for (const char* path : {"/help/baggage", "/nothing", "/assets/portal.css", "/help/assistance"}) {
        auto result = browser.get(path);
        ASSERT_TRUE(result) << path;
        const std::string cookie = result->get_header_value("Set-Cookie");
        EXPECT_THAT(cookie, testing::MatchesRegex("BIGipServerPortalPool=[0-9]+\\.[0-9]+\\.0000; path=/")) << path;
        // The set keeps distinct values only. Four answers before the reset and one after it must
        // leave a single entry.
        cookies.insert(cookie);
    }
    backend.reset();
    cookies.insert(browser.get("/help/baggage")->get_header_value("Set-Cookie"));
    EXPECT_EQ(cookies.size(), 1u);
    // Another server is another run.
    DemoBackend other;
    // A second backend must produce a different cookie, so the value cannot be a constant.
    EXPECT_NE(PortalBrowser(other).get("/help/baggage")->get_header_value("Set-Cookie"), *cookies.begin());
}

TEST(DemoPortal, TheFixturesWebAddressesPointAtThePortal) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    json configuration = phone.get("V1/Config/GetConfiguration/10.752200/59.913900");
    std::map<std::string, std::string> settings;
    for (const auto& property : configuration["ConfigProperties"]) settings[property["Key"]] = property["Value"];
    const std::string portal = backend.portalURL();
    // The setting packs several links into one string: title and address are separated by "|", the
    // entries by ";". The portal address is rendered into it with its port.
    EXPECT_EQ(settings["Wayminder.App.selfhelplinks"],
              "Baggage|" + portal + "help/baggage;Special assistance|" + portal + "help/assistance");
    EXPECT_EQ(settings["Wayminder.App.startreservationurl"], portal + "book");
    // The names in square brackets must come through untouched. Only the portal's address is
    // filled in by the backend.
    EXPECT_EQ(settings["Wayminder.App.reservationdetailsurl"], portal + "[LANGUAGE]/reservation/[PNR]/[TRAVELLERNAME]");
    EXPECT_EQ(settings["Wayminder.App.checkininfourl"], portal + "[LANGUAGE]/checkin-information");

    const json booking = bookingNamed(phone, "WMRT01");
    EXPECT_EQ(booking["SliceList"][0]["ButtonList"][0]["StartUrl"], portal + "extras/baggage/WMRT01/1");
    EXPECT_EQ(booking["RouteList"][0]["NotificationList"][0]["StartUrl"], portal + "extras/fasttrack/WMRT01");
    // Each of them is a page of the portal.
    PortalBrowser browser(backend);
    // The browser wants a path, so the host part is cut off. One character less than the length of
    // the prefix is removed, which keeps its final slash: the address of the baggage help becomes
    // "/help/baggage".
    for (const std::string& url : {portal + "help/baggage", portal + "help/assistance", portal + "book",
                                   booking["SliceList"][0]["ButtonList"][1]["StartUrl"].get<std::string>()})
        pageOf(browser.get(url.substr(portal.size() - 1)));
}

// Traces one session from the hand-over to its end. The clock is fixed, because both the issue
// time and the profile's next departure are compared with exact values.
TEST(DemoPortalSessions, TheHandOversSessionIsTheOneThePortalKnows) {
    DemoBackend backend({.now = demoInstantNamed("2026-05-01T12:00:00Z")});
    DemoDevice phone(backend, "phone-7");
    const std::string session = handOver(phone);
    // An empty or shortened session stops the test here, since each later step builds cookies from
    // it.
    ASSERT_EQ(session.size(), 24u);
    const auto sessions = backend.portalSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].sessionId, session);
    EXPECT_EQ(sessions[0].userName, kPortalUser);
    EXPECT_EQ(sessions[0].deviceIdentifier, "phone-7");
    // The two times can be equal only because the clock stands still.
    EXPECT_EQ(sessions[0].issued, backend.now());

    // As the app stores it: the profile is greeted, and the help page links into the
    // baggage shop of its next booking, where its travellers can be chosen at once.
    PortalBrowser member(backend, "ASP.NET_SessionId=" + session + "; PortalLanguage=en");
    const std::string page = pageOf(member.get("/help/baggage"));
    EXPECT_THAT(page, HasSubstr("<span class=\"greeting\">Hello, Ada</span>"));
    // Cuts the path of the shop link out of the page, so that the next request follows the link
    // that was offered and not one put together by the test.
    const std::string shop = firstMatch(page, "<a class=\"shop\" href=\"(/extras/baggage/[A-Z0-9]+/1)\"");
    EXPECT_EQ(shop, "/extras/baggage/WMCI03/1");  // OSL-BGO in 3 h: the profile's next departure
    EXPECT_THAT(pageOf(member.get(shop)), HasSubstr("name=\"bags-1\""));
    EXPECT_THAT(
        pageOf(PortalBrowser(backend, "ASP.NET_SessionId=" + session + "; PortalLanguage=nb").get("/help/assistance")),
        AllOf(HasSubstr("<html lang=\"nb\">"), HasSubstr("Hei, Ada")));

    // Guests: no session, the hand-over's own cookie name (an app that forgot to rename it),
    // an unknown session.
    for (const std::string& cookies :
         std::vector<std::string>{"", "xASP.NET_SessionId=" + session, "ASP.NET_SessionId=0123456789abcdef01234567",
                                  "ASP.NET_SessionId=; xASP.NET_SessionId=" + session}) {
        // The last case has an empty session under the right name and the real one under the
        // hand-over's name. The portal must not fall back to the second.
        SCOPED_TRACE(cookies);
        const std::string guest = pageOf(PortalBrowser(backend, cookies).get("/help/baggage"));
        EXPECT_THAT(guest, HasSubstr("<span class=\"greeting\">Guest</span>"));
        EXPECT_THAT(guest, Not(HasSubstr("class=\"shop\"")));
    }

    // A session ends with the log-ins and at a reset.
    backend.expireLogins();
    EXPECT_TRUE(backend.portalSessions().empty());
    EXPECT_THAT(pageOf(member.get("/help/baggage")), HasSubstr("Guest"));
    const std::string second = handOver(phone);
    // A new hand-over issues a fresh identifier and does not revive the expired one.
    EXPECT_NE(second, session);
    EXPECT_THAT(pageOf(PortalBrowser(backend, "ASP.NET_SessionId=" + second).get("/help/baggage")),
                HasSubstr("Hello, Ada"));
    backend.reset();
    EXPECT_TRUE(backend.portalSessions().empty());
    EXPECT_THAT(pageOf(PortalBrowser(backend, "ASP.NET_SessionId=" + second).get("/help/baggage")), HasSubstr("Guest"));
}

TEST(DemoPortalSessions, ASessionLastsAsLongAsALogIn) {
    DemoBackend backend;
    backend.setLoginLifetime(std::chrono::seconds(0));
    DemoDevice phone(backend, "phone-1");
    // The hand-over still succeeds and returns a session, but with a lifetime of zero it has
    // expired by the time it is looked up. The list of sessions is empty, and the portal greets a
    // guest.
    const std::string session = handOver(phone);
    EXPECT_TRUE(backend.portalSessions().empty());
    EXPECT_THAT(pageOf(PortalBrowser(backend, "ASP.NET_SessionId=" + session).get("/help/baggage")),
                HasSubstr("Guest"));
}

// One purchase of each kind by the profile that holds the booking: the choices at the
// button's price, the payment, the splash that forwards, and the order in the booking.
TEST(DemoPortalExtras, APurchaseIsRecordedInTheBookingWhenTheSplashForwards) {
    // Each row is one purchase. The total follows from price and choice: 2 bags at 350 make 700, 2
    // seats at 90 make 180, and 1 fast track costs 129. The number at the end of a field name
    // selects the traveller, so "bags-2" leads to the ticket ending in 012.
    const struct {
        const char* path;
        std::vector<std::string> choiceFields;  // every traveller's field appears
        const char* price;
        const char* choices;
        const char* total;
        // The name of the page shown after payment, which depends on the kind of purchase.
        const char* splash;
        // The purchase lines: pax ticket, product, count, name.
        std::vector<std::tuple<std::string, std::string, int, std::string>> lines;
    } cases[] = {
        {"/extras/baggage/WMRT01/2",
         {"bags-1", "bags-2"},
         "NOK 350 per bag",
         "bags-1=0&bags-2=2",
         "NOK 700",
         "luggagesplash",
         {{"0742100000012", "BAG", 2, "Checked bag 23 kg"}}},
        {"/extras/seat/WMRT01/1",
         {"seat-1", "seat-2"},
         "NOK 90 per seat",
         "seat-1=12A&seat-2=12B",
         "NOK 180",
         "seatingsplash",
         {{"0742100000011", "SEAT", 1, "Seat 12A"}, {"0742100000012", "SEAT", 1, "Seat 12B"}}},
        {"/extras/fasttrack/WMRT01",
         {"fasttrack-1", "fasttrack-2"},
         "NOK 129 per traveller",
         "fasttrack-2=1",
         "NOK 129",
         "nonairsplash",
         {{"0742100000012", "FASTTRACK", 1, "Fast track"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new backend for each row, so the booking starts with its one purchase from the
        // fixtures and the counts below hold whatever ran before.
        DemoBackend backend;
        DemoDevice phone(backend, "phone-1");
        PortalBrowser member(backend, "ASP.NET_SessionId=" + handOver(phone));
        const std::string shop = pageOf(member.get(c.path));
        EXPECT_THAT(shop, AllOf(HasSubstr("Ada Nordvik"), HasSubstr("Brede Nordvik"), HasSubstr(c.price)));
        for (const auto& name : c.choiceFields) EXPECT_THAT(shop, HasSubstr("name=\"" + name + "\""));
        // The form names the booking and the slice itself.
        std::string form;
        // Copies the three fields from the form the page contains, as a browser would submit them.
        // Each one ends with "&", so the row's choices can follow directly.
        for (const std::string name : {"kind", "booking", "slice"})
            form += name + "=" + firstMatch(shop, "name=\"" + name + "\" value=\"([^\"]*)\"") + "&";

        const std::string payment = pageOf(member.post("/extras/payment", form + c.choices));
        // The order number exists from this page on and ties the remaining steps together:
        // payment, splash and the final page are all addressed by it.
        const std::string order = firstMatch(payment, "name=\"order\" value=\"(QX[0-9]+)\"");
        ASSERT_FALSE(order.empty()) << payment;
        EXPECT_THAT(payment, HasSubstr(c.total));
        for (const char* name : {"cardHolder", "cardNumber", "expiry", "cvc"})
            EXPECT_THAT(payment, HasSubstr(std::string("name=\"") + name + "\""));

        // The client does not follow redirects by default, so the 302 and its target can be
        // checked here and the next page is fetched by hand.
        auto paid = member.post("/extras/pay", "order=" + order + "&" + kGoodCard);
        ASSERT_TRUE(paid);
        EXPECT_EQ(paid->status, 302);
        const std::string splash = std::string("/extras/") + c.splash + "?order=" + order;
        EXPECT_EQ(paid->get_header_value("Location"), splash);
        // Paid, not recorded yet: the booking still has its one purchase.
        EXPECT_EQ(bookingNamed(phone, "WMRT01")["NonAirTransactionList"].size(), 1u);

        // In a browser this page forwards itself after two seconds. The test client ignores the
        // refresh, so the test requests the target itself, and that request is what puts the order
        // into the booking.
        const std::string processing = pageOf(member.get(splash));
        EXPECT_THAT(processing,
                    HasSubstr("<meta http-equiv=\"refresh\" content=\"2;url=/extras/done?order=" + order + "\">"));
        EXPECT_THAT(pageOf(member.get("/extras/done?order=" + order)), HasSubstr(order));
        // Forwarding twice (a reload) records it once.
        pageOf(member.get("/extras/done?order=" + order));
        const json transactions = bookingNamed(phone, "WMRT01")["NonAirTransactionList"];
        // Asserted because the new purchase is then read at index 1, after the one from the
        // fixtures.
        ASSERT_EQ(transactions.size(), 2u);
        const json& items = transactions[1]["OrderItemList"];
        ASSERT_EQ(items.size(), c.lines.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Items are compared by position, so the travellers' order in the booking is also the
            // order of the lines.
            const auto& [ticket, product, count, name] = c.lines[i];
            EXPECT_EQ(items[i]["FlightInformation"]["TicketNumber"], ticket);
            EXPECT_EQ(items[i]["FlightInformation"]["Product"], product);
            EXPECT_EQ(items[i]["ProductCount"], count);
            EXPECT_EQ(items[i]["NonAirProduct"]["Name"], name);
        }
        // The name must belong to the same traveller as the ticket: the number ending in 011 is
        // the first traveller, the other one the second.
        EXPECT_EQ(items[0]["FlightInformation"]["PnrName"],
                  std::get<0>(c.lines[0]) == "0742100000011" ? "NORDVIK/ADA" : "NORDVIK/BREDE");
        // A reset forgets it.
        backend.reset();
        EXPECT_EQ(bookingNamed(phone, "WMRT01")["NonAirTransactionList"].size(), 1u);
        EXPECT_EQ(pageOf(member.get("/extras/done?order=" + order), 404).empty(), false);
    }
}

// The price is that of the button or offer whose start address is the page's own.
TEST(DemoPortalExtras, TheShopAsksTheButtonsPrice) {
    FixtureCopy fixtures;
    std::ifstream stream(fixtures.path() + "/bookings/01-round-trip.json");
    std::string booking((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // The text is matched exactly, spaces included. If the fixture is reformatted, the assertion
    // below fails with a clear cause instead of the replacement doing damage.
    const std::string homeBag = "\"Price\": \"NOK 350\", \"GaCode\": \"bag-home\"";
    ASSERT_NE(booking.find(homeBag), std::string::npos);
    booking.replace(booking.find(homeBag), homeBag.size(), "\"Price\": \"EUR 35\", \"GaCode\": \"bag-home\"");
    // The changed booking is written before the backend is created, since the folder is passed to
    // its constructor.
    fixtures.write("bookings/01-round-trip.json", booking);
    DemoBackend backend({.fixturesFolder = fixtures.path()});
    DemoDevice phone(backend, "phone-1");
    PortalBrowser member(backend, "ASP.NET_SessionId=" + handOver(phone));
    // Only the button of the second part was changed. The first part must keep its own price,
    // which shows that the price is looked up for each address and not once for the booking.
    EXPECT_THAT(pageOf(member.get("/extras/baggage/WMRT01/2")),
                AllOf(HasSubstr("EUR 35 per bag"), HasSubstr("data-unit=\"35\" data-currency=\"EUR\"")));
    EXPECT_THAT(pageOf(member.get("/extras/baggage/WMRT01/1")), HasSubstr("NOK 350 per bag"));
    // Three bags at the changed price: 3 x 35 = 105, in the currency of the button. The amount is
    // worked out on the server, as the form carries no price.
    EXPECT_THAT(pageOf(member.post("/extras/payment", "kind=baggage&booking=WMRT01&slice=2&bags-1=3")),
                HasSubstr("EUR 105"));
}

// A booking added by reference: a guest, or a profile that does not hold it, names a
// traveller's last name first.
TEST(DemoPortalExtras, WithoutTheBookingInTheProfileTheLastNameFindsIt) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    const std::string session = handOver(phone);
    // Both kinds of visitor must be treated alike: the guest, and a logged-in profile that does
    // not hold this booking.
    for (const std::string& cookies : std::vector<std::string>{"", "ASP.NET_SessionId=" + session}) {
        SCOPED_TRACE(cookies);
        PortalBrowser browser(backend, cookies);
        const std::string find = pageOf(browser.get("/extras/seat/WMAN07/1"));
        EXPECT_THAT(find, AllOf(HasSubstr("name=\"lastName\""), HasSubstr("Find your booking"),
                                Not(HasSubstr("name=\"seat-1\""))));
        // This name belongs to travellers of another booking. It must not open this one, and the
        // seat fields stay hidden.
        EXPECT_THAT(pageOf(browser.post("/extras/seat/WMAN07/1", "lastName=Nordvik")),
                    AllOf(HasSubstr("We found no traveller"), Not(HasSubstr("name=\"seat-1\""))));
        // The encoded name is "Ødegård" in UTF-8. The shop page has to carry it on in a form
        // field, since the payment step asks for it again.
        const std::string shop = pageOf(browser.post("/extras/seat/WMAN07/1", "lastName=%C3%98deg%C3%A5rd"));
        EXPECT_THAT(shop, AllOf(HasSubstr("name=\"seat-1\""), HasSubstr("Åse Ødegård"),
                                HasSubstr("name=\"lastName\" value=\"Ødegård\"")));
        // The order needs the last name again; without it nothing is ordered.
        const std::string form = "kind=seat&booking=WMAN07&slice=1&seat-1=14F";
        EXPECT_THAT(pageOf(browser.post("/extras/payment", form)),
                    AllOf(HasSubstr("Please find your booking first"), Not(HasSubstr("name=\"order\""))));
        EXPECT_THAT(pageOf(browser.post("/extras/payment", form + "&lastName=%C3%98deg%C3%A5rd")),
                    HasSubstr("name=\"order\""));
    }
}

TEST(DemoPortalExtras, TheDeclinedCardAndFaultyCardsPayNothing) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    PortalBrowser member(backend, "ASP.NET_SessionId=" + handOver(phone));
    // Creates a fresh, unpaid order for one bag on each call and returns its number, or "" if the
    // page offers none.
    const auto newOrder = [&] {
        return firstMatch(pageOf(member.post("/extras/payment", "kind=baggage&booking=WMRT01&slice=1&bags-1=1")),
                          "name=\"order\" value=\"(QX[0-9]+)\"");
    };
    const std::string order = newOrder();
    ASSERT_FALSE(order.empty());

    // Each fault keeps the payment form with a notice, the order unpaid.
    const struct {
        // Each row has a single fault. The number ending in 2 has a Luhn sum of 31 instead of 30,
        // 4111 is too short, month 13 does not exist, 1230 lacks the slash, 01/20 lies in the
        // past, and the code 12 has two digits.
        const char* fields;
        const char* notice;
    } faults[] = {
        {"cardHolder=&cardNumber=4111111111111111&expiry=12%2F99&cvc=123", "name on the card"},
        {"cardHolder=A&cardNumber=4111111111111112&expiry=12%2F99&cvc=123", "card number"},
        {"cardHolder=A&cardNumber=4111&expiry=12%2F99&cvc=123", "card number"},
        {"cardHolder=A&cardNumber=4111111111111111&expiry=13%2F30&cvc=123", "MM/YY"},
        {"cardHolder=A&cardNumber=4111111111111111&expiry=1230&cvc=123", "MM/YY"},
        {"cardHolder=A&cardNumber=4111111111111111&expiry=01%2F20&cvc=123", "expired"},
        {"cardHolder=A&cardNumber=4111111111111111&expiry=12%2F99&cvc=12", "security code"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.fields);
        // All rows use the same order, so each refused attempt must leave it open for the next.
        // The page comes back with status 200 and still carries the order number.
        const std::string page = pageOf(member.post("/extras/pay", "order=" + order + "&" + fault.fields));
        EXPECT_THAT(page, AllOf(HasSubstr("class=\"notice\""), HasSubstr(fault.notice),
                                HasSubstr("name=\"order\" value=\"" + order + "\"")));
    }
    // An unpaid order has no splash page, so the payment cannot be skipped by calling the address
    // directly.
    EXPECT_EQ(pageOf(member.get("/extras/luggagesplash?order=" + order), 404).empty(), false);

    // This number passes the form checks but is declined. The answer is a redirect to the failure
    // page, not the form with a notice.
    auto declined = member.post(
        "/extras/pay", "order=" + order + "&cardHolder=Ada&cardNumber=4000+0000+0000+0002&expiry=12%2F99&cvc=123");
    ASSERT_TRUE(declined);
    EXPECT_EQ(declined->status, 302);
    EXPECT_EQ(declined->get_header_value("Location"), "/extras/failed?reason=card-declined");
    EXPECT_THAT(pageOf(member.get("/extras/failed?reason=card-declined")), HasSubstr("declined"));
    // A declined order cannot be completed by its final page either, and the booking keeps just
    // the purchase from the fixtures.
    EXPECT_EQ(pageOf(member.get("/extras/done?order=" + order), 404).empty(), false);
    EXPECT_EQ(bookingNamed(phone, "WMRT01")["NonAirTransactionList"].size(), 1u);

    // An order's splash is its kind's; an unknown order has none.
    const std::string other = newOrder();
    ASSERT_EQ(member.post("/extras/pay", "order=" + other + "&" + kGoodCard)->status, 302);
    // The order is paid, but it is for baggage, so the splash of the seat shop does not know it.
    EXPECT_EQ(pageOf(member.get("/extras/seatingsplash?order=" + other), 404).empty(), false);
    EXPECT_EQ(pageOf(member.get("/extras/luggagesplash?order=QX999999"), 404).empty(), false);
    EXPECT_EQ(pageOf(member.post("/extras/pay", std::string("order=QX999999&") + kGoodCard), 404).empty(), false);
}

TEST(DemoPortalExtras, BadInputGetsAClearAnswer) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    PortalBrowser member(backend, "ASP.NET_SessionId=" + handOver(phone));
    // The rows differ in how the fault is answered. Mistakes a visitor can make in the form, such
    // as one seat for two travellers or no bags, return status 200 with a message. Values the form
    // would not send, such as 7 bags or a taken seat, are refused with 400, and things that do not
    // exist give 404.
    const struct {
        const char* method;
        std::string target;
        // A std::string and not a C string, because one row builds a body of more than a mebibyte:
        // 1 << 20 = 1048576 digits after "order=".
        std::string body;
        int status;
        const char* text;
    } cases[] = {
        {"GET", "/extras/baggage/WMXX99/1", "", 404, "no booking with the reference WMXX99"},
        {"GET", "/extras/baggage/WMRT01/0", "", 404, "has no part 0"},
        {"GET", "/extras/baggage/WMRT01/3", "", 404, "has no part 3"},
        {"GET", "/extras/seat/WMRT01/x", "", 404, "has no part x"},
        {"GET", "/extras/seat/WMRT01/99999999999", "", 404, "has no part"},
        {"GET", "/extras/fasttrack/WMRT01/1", "", 404, "no such page"},
        {"GET", "/extras/baggage/%3Cb%3E/1", "", 404, "&lt;b&gt;"},
        {"POST", "/extras/payment", "kind=baggage&booking=WMRT01&slice=1&bags-1=7", 400, "not one we offer"},
        {"POST", "/extras/payment", "kind=seat&booking=WMRT01&slice=1&seat-1=10A", 400, "not free"},
        {"POST", "/extras/payment", "kind=seat&booking=WMRT01&slice=1&seat-1=12A&seat-2=12A", 200, "of their own"},
        {"POST", "/extras/payment", "kind=baggage&booking=WMRT01&slice=1&bags-1=0", 200, "choose something"},
        {"POST", "/extras/payment", "kind=luggage&booking=WMRT01&slice=1", 400, "incomplete"},
        {"POST", "/extras/payment", "kind=baggage&booking=WMRT01&slice=9&bags-1=1", 404, "has no part 9"},
        {"POST", "/extras/pay", "order=" + std::string(1 << 20, '1'), 413, "too large"},
        {"POST", "/extras/payment", "kind=baggage&booking=WMRT01&slice=1&bags-1=%FF", 400, "cannot be read"},
        {"POST", "/extras/payment", "kind=baggage&booking=%G1", 400, "cannot be read"},
        {"GET", "/extras/done?order=%FE", "", 400, "malformed"},
        {"GET", "/extras/done", "", 404, "no such order"},
    };
    for (const auto& c : cases) {
        // Target and body are cut to 80 characters, or the oversized row would flood the output of
        // a failure.
        SCOPED_TRACE(c.method + (" " + c.target.substr(0, 80)) + " " + c.body.substr(0, 80));
        auto result = std::string(c.method) == "GET" ? member.get(c.target) : member.post(c.target, c.body);
        EXPECT_THAT(pageOf(result, c.status), HasSubstr(c.text));
    }
    // A text/plain form that is not UTF-8 is refused too; one that is counts like the other encoding.
    EXPECT_THAT(pageOf(member.post("/extras/seat/WMAN07/1",
                                   "lastName=\xC3\x98"
                                   "deg\xE5rd",
                                   "text/plain"),
                       400),
                HasSubstr("cannot be read"));
    // The name is written in two literals, because a hex escape takes in all hex digits that
    // follow: "\x98" directly before "deg" would be read as one long escape. The line break at the
    // end of the form must not become part of the last name, or the booking would not be found.
    EXPECT_THAT(pageOf(member.post("/extras/seat/WMAN07/1",
                                   "lastName=\xC3\x98"
                                   "deg\xC3\xA5rd\r\n",
                                   "text/plain")),
                HasSubstr("name=\"seat-1\""));
}

TEST(DemoPortalBooking, SearchFlightsAndAReceiptRecordNothing) {
    // The searches use fixed dates, so the clock is fixed too. The suggested date is then a week
    // ahead, 2026-05-08, and the search for 2026-04-30 lies in the past.
    DemoBackend backend({.now = demoInstantNamed("2026-05-01T12:00:00Z")});
    PortalBrowser guest(backend);
    const std::string search = pageOf(guest.get("/book"));
    EXPECT_THAT(search, AllOf(HasSubstr("action=\"/book/flights\""), HasSubstr("<option value=\"OSL\">"),
                              HasSubstr("name=\"date\" value=\"2026-05-08\"")));

    const std::string flights = pageOf(guest.get("/book/flights?from=OSL&to=LHR&date=2026-05-08&adults=2"));
    // The flight number is not assumed but taken from the first link on the page, so the test does
    // not depend on the timetable.
    const std::string choice = firstMatch(flights, "<a href=\"(/book/resmake\\?[^\"]+)\">Select</a>");
    ASSERT_FALSE(choice.empty()) << flights;
    const std::string flight = firstMatch(choice, "flight=(WM[0-9]+)");
    // The link comes out of HTML, where "&" is written as "&amp;". It has to be turned back before
    // it can be used as an address.
    const std::string travellers = pageOf(guest.get(std::regex_replace(choice, std::regex("&amp;"), "&")));
    EXPECT_THAT(travellers, AllOf(HasSubstr(flight), HasSubstr("name=\"firstName\"")));

    const std::string fields = "from=OSL&to=LHR&date=2026-05-08&adults=2&flight=" + flight;
    EXPECT_THAT(pageOf(guest.post("/book/resmake", fields + "&firstName=&lastName=")), HasSubstr("class=\"notice\""));
    // The first name contains a tag in encoded form. The receipt below must show it escaped, not
    // as markup.
    auto booked = guest.post("/book/resmake", fields + "&firstName=%3Cb%3EAda&lastName=Nordvik");
    ASSERT_TRUE(booked);
    EXPECT_EQ(booked->status, 302);
    const std::string receipt = booked->get_header_value("Location");
    EXPECT_THAT(receipt, testing::StartsWith("/book/resmake/resmakereceipt?reservation=QB"));
    const std::string page = pageOf(guest.get(receipt));
    EXPECT_THAT(page, AllOf(HasSubstr(flight), HasSubstr("&lt;b&gt;Ada Nordvik"), HasSubstr("2 adults")));

    // Searches that find nothing, or make no sense, end on the message page.
    const struct {
        // A search that is well formed but cannot match ends in "no-flights": equal airports, an
        // unknown airport, a past date, or 30 February. One that breaks the form, by a missing
        // date, lower-case letters or zero adults, is "invalid-search".
        const char* query;
        const char* code;
    } searches[] = {
        {"from=OSL&to=OSL&date=2026-05-08&adults=1", "no-flights"},
        {"from=OSL&to=XXX&date=2026-05-08&adults=1", "no-flights"},
        {"from=OSL&to=LHR&date=2026-04-30&adults=1", "no-flights"},
        {"from=OSL&to=LHR&date=2026-02-30&adults=1", "no-flights"},
        {"from=OSL&to=LHR&adults=1", "invalid-search"},
        {"from=osl&to=LHR&date=2026-05-08&adults=1", "invalid-search"},
        {"from=OSL&to=LHR&date=2026-05-08&adults=0", "invalid-search"},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.query);
        auto result = guest.get(std::string("/book/flights?") + s.query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 302);
        EXPECT_EQ(result->get_header_value("Location"), std::string("/technical-pages/messages?code=") + s.code);
    }
    EXPECT_THAT(pageOf(guest.get("/technical-pages/messages?code=no-flights")), HasSubstr("We found no flights"));
    // An unknown code gets the general message, and its text must not appear on the page as
    // markup.
    EXPECT_THAT(pageOf(guest.get("/technical-pages/messages?code=%3Cscript%3E")),
                AllOf(HasSubstr("Something went wrong"), Not(HasSubstr("<script>"))));
    // A flight the search does not offer.
    EXPECT_EQ(
        guest.get("/book/resmake?from=OSL&to=LHR&date=2026-05-08&adults=1&flight=WM1")->get_header_value("Location"),
        "/technical-pages/messages?code=no-flights");
}

TEST(DemoPortalDemoLinks, TheStalledPageWaitsAndTheBrokenOneClosesBeforeAnyAnswer) {
    DemoBackend backend;
    PortalBrowser browser(backend);
    // The connection closes without an answer, so the result is false. The request is still in the
    // portal's log, which shows that it arrived and did not fail on the way.
    EXPECT_FALSE(browser.get("/demo/broken"));
    EXPECT_EQ(backend.portalServer().requests().back().path, "/demo/broken");

    // Zero seconds plus 300,000 microseconds, that is 0.3 s, so the client gives up quickly on the
    // page that never answers. The normal 10 s are restored before the next request.
    browser.client().set_read_timeout(0, 300'000);
    EXPECT_FALSE(browser.get("/demo/stall"));
    // The client's timeout alone could have other causes. This confirms that the server received
    // the request and is holding it.
    EXPECT_TRUE(backend.portalServer().waitUntilStalled("/demo/stall"));
    // The portal goes on answering.
    browser.client().set_read_timeout(10, 0);
    pageOf(browser.get("/help/baggage"));
}

TEST(DemoPortalScripts, PortalPathsAreScriptedAndHeldLikeEndpoints) {
    DemoBackend backend;
    PortalBrowser browser(backend);
    // Pages are scripted under "portal" followed by their path. The second call starts with a
    // slash and must work just the same.
    backend.script("portal/help/baggage", DemoAnswer::status(500, "<p>down</p>", "text/html"));
    backend.script("/portal/extras/baggage/WMRT01/1", DemoAnswer::resetConnection(10));
    auto failed = browser.get("/help/baggage");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(failed->body, "<p>down</p>");
    // A reset connection gives no answer at all, so the result itself is false and there is no
    // status to check.
    EXPECT_FALSE(browser.get("/extras/baggage/WMRT01/1"));
    // Used once each: the pages again.
    pageOf(browser.get("/help/baggage"));
    pageOf(browser.get("/extras/baggage/WMRT01/1"));

    // Holds back the real page instead of replacing it: once released, the request gets the normal
    // answer with status 200.
    backend.script("portal/help/assistance", DemoAnswer::endpoint().held());
    // The request blocks until it is released, so it runs in its own thread with its own browser.
    // If the assertion below ends the test early, the destructor of the future waits for the
    // thread, for at most the client's timeout, while the backend still exists.
    auto pending = std::async(std::launch::async, [&] {
        PortalBrowser late(backend);
        auto result = late.get("/help/assistance");
        return result ? result->status : -1;
    });
    ASSERT_TRUE(backend.waitUntilHeld("portal/help/assistance"));
    // A wait of zero only asks for the state. The request has reached the server but must not have
    // finished before the release.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    backend.release("portal/help/assistance");
    EXPECT_EQ(pending.get(), 200);
}

// Every reference of a page's tags written as `attribute="..."`, in order.
std::vector<std::string> referencesOf(const std::string& page, const std::string& attribute) {
    std::vector<std::string> found;
    // The space before the name keeps longer attributes that end in the same word, such as
    // "data-src" for "src", from matching. The attribute goes into the pattern as it is, so it
    // must not contain regex characters.
    const std::regex pattern(" " + attribute + "=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    // Values are returned as written in the HTML, without decoding: "&amp;" stays "&amp;", and
    // repeated references appear repeatedly.
    return found;
}

TEST(DemoPortalTripPages, TheReservationPageShowsTheBookingAsItStandsNow) {
    // The flights' times follow the backend's clock: on the real clock, two fetches a minute apart
    // would show different times, and the pages below are compared whole.
    DemoBackend backend({.now = demoInstantNamed("2026-05-01T12:00:00Z")});
    PortalBrowser guest(backend);
    const std::string page = pageOf(guest.get("/uk/reservation/WMRT01/Nordvik"));
    EXPECT_THAT(page, testing::StartsWith("<!DOCTYPE html>"));
    EXPECT_THAT(page, AllOf(HasSubstr("Your trip WMRT01"), HasSubstr("WM101 OSL"), HasSubstr("WM102 LHR"),
                            HasSubstr("Ada Nordvik"), HasSubstr("Brede Nordvik"), HasSubstr("Ski bag")));
    // Every kind of reference the page saver meets, each once but the logo.
    EXPECT_EQ(referencesOf(page, "href"), std::vector<std::string>{"/assets/css/trip.css"});
    const auto pictures = referencesOf(page, "src");
    // Asserted before the indexing below. The logo counts twice, at positions 0 and 5, and the
    // script is in the list too, because the search takes in any src attribute.
    ASSERT_EQ(pictures.size(), 7u) << page;
    EXPECT_EQ(pictures[0], "/assets/img/logo.png");
    // An absolute address on the pictures' listener, so a page of the portal also refers to
    // another server.
    EXPECT_EQ(pictures[1], backend.picturesURL() + "images/destinations/LHR.jpg");
    EXPECT_EQ(pictures[2], "/assets/img/route.png?from=OSL&amp;to=LHR");
    // A picture embedded in the page itself. The Base64 text "iVBORw0KGgo" is what the PNG
    // signature encodes to.
    EXPECT_THAT(pictures[3], testing::StartsWith("data:image/png;base64,iVBORw0KGgo"));
    // The "~/" must reach the client unresolved. What a browser makes of such a path is covered by
    // the test of the trip pages' files.
    EXPECT_EQ(pictures[4], "~/assets/img/stamp.png");
    EXPECT_EQ(pictures[5], "/assets/img/logo.png");
    EXPECT_EQ(pictures[6], "/assets/js/trip.js");
    EXPECT_THAT(page, HasSubstr("data-scripted=\"Your trip is ready to read offline.\"></p>"));

    // Both languages give the page; the segments are percent-decoded and compared without case.
    EXPECT_EQ(pageOf(guest.get("/en/reservation/wmrt01/NORDVIK")), page);
    EXPECT_THAT(pageOf(guest.get("/uk/reservation/WMAN07/%C3%98deg%C3%A5rd")),
                AllOf(HasSubstr("Your trip WMAN07"), HasSubstr("Ødegård")));
    // Anything else is the portal's 404 page.
    for (const char* path : {"/uk/reservation/WMZZ99/Nordvik", "/uk/reservation/WMRT01/Smith",
                             "/uk/reservation/WMRT01/", "/uk/reservation/WMRT01", "/nb/reservation/WMRT01/Nordvik",
                             "/uk/reservation/WMRT01/Nordvik/more", "/uk/checkin-information/WMRT01"}) {
        // The rows cover an unknown reference, a name that is not in the booking, an empty and a
        // missing name, a language that other pages know but this one does not, and a segment too
        // many.
        SCOPED_TRACE(path);
        EXPECT_THAT(pageOf(guest.get(path), 404), HasSubstr("Page not found"));
    }
    EXPECT_EQ(pageOf(guest.post("/uk/reservation/WMRT01/Nordvik", "a=1"), 405).empty(), false);

    // A purchase made in the shop is on the page at its next fetch.
    DemoDevice phone(backend, "phone-1");
    PortalBrowser member(backend, "ASP.NET_SessionId=" + handOver(phone));
    const std::string payment =
        pageOf(member.post("/extras/payment", "kind=fasttrack&booking=WMRT01&slice=1&fasttrack-2=1"));
    const std::string order = firstMatch(payment, "name=\"order\" value=\"(QX[0-9]+)\"");
    ASSERT_FALSE(order.empty()) << payment;
    // The order is completed in two steps, payment and final page. The purchase is in the booking
    // after the second one only.
    ASSERT_TRUE(member.post("/extras/pay", "order=" + order + "&" + kGoodCard));
    pageOf(member.get("/extras/done?order=" + order));
    // The guest who fetched the page before the purchase fetches it again. The check on the
    // earlier copy shows that the line was not there from the start.
    const std::string refreshed = pageOf(guest.get("/uk/reservation/WMRT01/Nordvik"));
    // "&#215;" is the HTML code of the multiplication sign between product and count.
    EXPECT_THAT(refreshed, HasSubstr("Fast track &#215; 1, NORDVIK/BREDE"));
    EXPECT_THAT(page, Not(HasSubstr("Fast track")));
}

TEST(DemoPortalTripPages, TheCheckinInformationPageHasTheSameFiles) {
    DemoBackend backend;
    PortalBrowser guest(backend);
    const std::string page = pageOf(guest.get("/uk/checkin-information"));
    // The two languages share one text, so the pages must be identical.
    EXPECT_EQ(pageOf(guest.get("/en/checkin-information")), page);
    EXPECT_THAT(page, AllOf(HasSubstr("Check-in information"), HasSubstr("class=\"hero hero-checkin\""),
                            HasSubstr("data-scripted=")));
    EXPECT_EQ(referencesOf(page, "href"), std::vector<std::string>{"/assets/css/trip.css"});
    const auto pictures = referencesOf(page, "src");
    // The same seven references as on the reservation page, in the same order. Only the
    // destination picture differs, because no booking determines it here.
    ASSERT_EQ(pictures.size(), 7u) << page;
    EXPECT_EQ(pictures[1], backend.picturesURL() + "images/destinations/OSL.jpg");
    EXPECT_EQ(pictures[2], "/assets/img/route.png?from=OSL&amp;to=LHR");
    EXPECT_EQ(pictures[4], "~/assets/img/stamp.png");
}

// The trip pages' files are found by their last two segments, below any
// folder; the route picture only with both airports.
TEST(DemoPortalTripPages, FilesAreFoundByTheirLastTwoSegments) {
    DemoBackend backend;
    PortalBrowser guest(backend);
    // The rows put the right file below odd folders, which must work, and the wrong file or folder
    // below familiar ones, which must not. "/img/trip.css" has a known name in the wrong folder,
    // and "css/portal.css" is no file of the trip pages, although the portal serves a sheet of
    // that name elsewhere. In the route row with "&amp;" the second parameter is really called
    // "amp;to", so one airport is missing.
    const struct {
        const char* path;
        const char* type;  // nullptr: the 404 page
    } cases[] = {
        {"/assets/css/trip.css", "text/css; charset=utf-8"},
        {"/assets/js/trip.js", "application/javascript; charset=utf-8"},
        {"/assets/img/logo.png", "image/png"},
        // A "~/" path as a browser resolves it and as "../" from the page's folder.
        {"/uk/reservation/WMRT01/~/assets/img/stamp.png", "image/png"},
        {"/uk/reservation/assets/img/stamp.png", "image/png"},
        // The sheet's pictures, relative to the sheet.
        {"/assets/img/stripes.png", "image/png"},
        {"/assets/img/badge.png", "image/png"},
        {"/assets/img/route.png?from=OSL&to=LHR", "image/png"},
        {"/assets/img/route.png?from=OSL&amp;to=LHR", nullptr},
        {"/assets/img/route.png?from=OSL", nullptr},
        {"/assets/img/route.png?from=osl&to=LHR", nullptr},
        {"/assets/img/route.png", nullptr},
        {"/assets/img/none.png", nullptr},
        {"/assets/css/portal.css", nullptr},
        {"/img/trip.css", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto result = guest.get(c.path);
        ASSERT_TRUE(result);
        // Rows without a type expect the 404 page and skip the checks on type and content.
        if (!c.type) {
            EXPECT_THAT(pageOf(result, 404), HasSubstr("Page not found"));
            continue;
        }
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), c.type);
        // The conversion to a string makes this a comparison of text. Two C strings would be
        // compared by address.
        if (std::string(c.type) == "image/png") {
            EXPECT_THAT(result->body, testing::StartsWith("\x89PNG\r\n\x1a\n"));
        }
    }
    // The sheet refers to its pictures relative to its own folder, once in double and once in
    // single quotes, so code that looks for such references has to handle both.
    const std::string sheet = guest.get("/assets/css/trip.css")->body;
    EXPECT_THAT(sheet, AllOf(HasSubstr("background-image: url(\"../img/stripes.png\");"),
                             HasSubstr("background-image: url('../img/badge.png');")));
    EXPECT_THAT(guest.get("/assets/js/trip.js")->body, HasSubstr("getAttribute('data-scripted')"));
    // Two routes are two pictures.
    EXPECT_NE(guest.get("/assets/img/route.png?from=OSL&to=LHR")->body,
              guest.get("/assets/img/route.png?from=BGO&to=LHR")->body);
    EXPECT_EQ(pageOf(guest.post("/assets/img/logo.png", "a=1"), 405).empty(), false);
}

}  // namespace
