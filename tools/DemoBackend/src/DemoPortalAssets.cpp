// The web portal's assets: one style sheet for every page (flat colour blocks,
// laid out for a 320 CSS pixel wide view, in the app's pinned font), a small
// script, PNG pictures drawn here and SVG pictures written as text; and the
// trip pages' own style sheet, script and pictures in folders of their own.
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "DemoPortal.h"

namespace {

using PortalColour = std::array<std::uint8_t, 3>;

// A picture of `width` x `height` whose every pixel's colour comes from `paint(x, y)`.
std::string paintedPNG(int width, int height, const std::function<PortalColour(int, int)>& paint) {
    // Pixels go in from the top row down and from left to right, three bytes each in the order
    // red, green, blue. demoPNG gets no stride or padding, so the paint function has to supply
    // exactly width * height colours, which the two loops see to.
    std::vector<std::uint8_t> rgb;
    // The product is worked out in int before the cast. The largest picture drawn here, 288 x 96,
    // takes 82,944 bytes.
    rgb.reserve(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const PortalColour colour = paint(x, y);
            rgb.insert(rgb.end(), colour.begin(), colour.end());
        }
    return demoPNG(width, height, rgb);
}

// The bar's background: diagonal stripes in two blues, repeated along the bar.
const std::string& stripesPNG() {
    // Painted on the first call and kept, so later requests share one copy. The tile is 48 high to
    // fill the 48px bar, and 16 wide because the pattern repeats every 16 pixels; another width
    // would show a seam where the tiles meet.
    static const std::string png = paintedPNG(16, 48, [](int x, int y) -> PortalColour {
        // In row 0, columns 0 to 7 are dark and 8 to 15 lighter. In row 1 the dark part is columns
        // 0 to 6 and 15, and this shift of one pixel a row makes the slant.
        return (x + y) % 16 < 8 ? PortalColour{0x0b, 0x3d, 0x91} : PortalColour{0x0e, 0x4a, 0xa8};
    });
    return png;
}

// The help pages' picture: an aeroplane over a runway, in flat colours.
const std::string& runwayPNG() {
    static const std::string png = paintedPNG(288, 96, [](int x, int y) -> PortalColour {
        const bool fuselage = y >= 30 && y < 40 && x >= 80 && x < 210;
        // The wing's edges move right by one pixel every two rows: columns 130 to 149 at row 34,
        // and 143 to 162 at row 61, the last.
        const bool wing = y >= 34 && y < 62 && x >= 130 + (y - 34) / 2 && x < 150 + (y - 34) / 2;
        // The tail ends at row 29, right on top of the fuselage, which starts at row 30.
        const bool tail = y >= 14 && y < 30 && x >= 84 && x < 96;
        // The aeroplane is tested first, so it covers whatever background the later lines would
        // give the same pixel.
        if (fuselage || wing || tail) return {0xff, 0xff, 0xff};
        // From row 76 down it is runway. Its centre line fills rows 84 to 87 in every other block
        // of 24 columns: 0 to 23 white, 24 to 47 grey and so on, six dashes over the 288 columns.
        if (y >= 76)
            return (x / 24) % 2 == 0 && y >= 84 && y < 88 ? PortalColour{0xff, 0xff, 0xff}
                                                          : PortalColour{0x4a, 0x4a, 0x4a};
        return {0x8e, 0xd1, 0xfc};
    });
    return png;
}

// The picture addresses start at the server's root, so they work from a page at any depth, and
// their names must match those demoPortalAsset knows. The ".hero-..." rules set only
// background-color; the shorthand "background" would wipe out the picture that ".hero" sets.
// Widths add up to the 320px body: 12px of padding on either side of main leaves 296px, the width
// of ".picture".
const char* const kStyleSheet = R"(html, body { margin: 0; padding: 0; }
body { width: 320px; background: #ffffff; color: #1d1d1b;
       font-family: "Nimbus Sans", "DejaVu Sans", sans-serif; font-size: 15px; line-height: 20px; }
a { color: #0b3d91; }
.bar { box-sizing: border-box; height: 48px; padding: 0 12px; display: flex; align-items: center;
       justify-content: space-between; color: #ffffff; background: #0b3d91 url(/assets/stripes.png) repeat-x; }
.bar .logo { display: block; width: 120px; height: 28px; }
.bar .greeting { font-size: 13px; }
.hero { box-sizing: border-box; height: 72px; padding: 12px; color: #ffffff;
        background-repeat: no-repeat; background-position: right 12px center; background-image: url(/assets/plane.svg); }
.hero h1 { margin: 0; font-size: 22px; line-height: 28px; font-weight: bold; }
.hero-help { background-color: #00a3e0; }
.hero-extras { background-color: #ffc20e; color: #1d1d1b; }
.hero-payment { background-color: #2e8b57; }
.hero-splash { background-color: #7a3fa0; }
.hero-done { background-color: #2e8b57; }
.hero-book { background-color: #ff7f11; }
.hero-message { background-color: #d7263d; }
main { padding: 12px; }
main p { margin: 0 0 12px 0; }
.picture { display: block; width: 296px; height: 96px; margin: 0 0 12px 0; }
.icon { float: left; width: 48px; height: 48px; margin: 0 12px 8px 0; }
.notice { padding: 8px; background: #fde8ea; color: #d7263d; }
.traveller { display: flex; justify-content: space-between; align-items: center; padding: 8px 0;
             border-bottom: 1px solid #d0d0d0; }
label { display: block; margin: 0 0 8px 0; }
input, select { font: inherit; }
input[type=text], input[type=date] { box-sizing: border-box; width: 100%; }
button { font: inherit; width: 100%; height: 44px; border: 0; color: #ffffff; background: #0b3d91; }
.seatmap { display: grid; grid-template-columns: repeat(6, 24px); gap: 4px; margin: 0 0 12px 0; }
.seat { height: 24px; background: #2e8b57; }
.seat.taken { background: #9a9a9a; }
.flight { padding: 8px 0; border-bottom: 1px solid #d0d0d0; }
.shop { display: block; padding: 12px; margin: 0 0 12px 0; background: #ffc20e; color: #1d1d1b; }
footer.demo { clear: both; padding: 12px; color: #ffffff; background: #1d1d1b; }
footer.demo a { display: block; color: #ffc20e; line-height: 28px; }
)";

// Keeps an extras form's total up to date while the visitor chooses.
const char* const kScript = R"((function () {
  document.documentElement.className = 'js';
  function total(form) {
    var unit = Number(form.getAttribute('data-unit')), count = 0;
    var fields = form.querySelectorAll('[data-count]');
    for (var i = 0; i < fields.length; i++) {
      var f = fields[i];
      if (f.type === 'checkbox') count += f.checked ? 1 : 0;
      else if (/^[0-9]+$/.test(f.value)) count += Number(f.value);
      else if (f.value) count += 1;
    }
    var out = form.querySelector('.total');
    if (out) out.textContent = form.getAttribute('data-currency') + ' ' + count * unit;
  }
  document.addEventListener('change', function (event) {
    var form = event.target.form;
    if (form && form.hasAttribute('data-unit')) total(form);
  });
})();
)";

const char* const kLogoSVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="28" viewBox="0 0 120 28">
<rect width="28" height="28" rx="6" fill="#ffc20e"/>
<path d="M5 17 L23 9 L23 13 L11 19 Z" fill="#0b3d91"/>
<text x="34" y="20" font-family="Nimbus Sans, DejaVu Sans, sans-serif" font-size="16" font-weight="bold" fill="#ffffff">Quillfare</text>
</svg>
)";

// White at 85 per cent opacity lets the title block's colour shine through, so one picture suits
// each of the ".hero-..." colours.
const char* const kPlaneSVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
<path d="M4 26 L44 14 L46 18 L30 26 L36 40 L32 42 L22 30 L12 34 L10 30 Z" fill="#ffffff" fill-opacity="0.85"/>
</svg>
)";

// Shapes are painted in order. The handle comes first, so that the case drawn after it hides the
// handle's lower edge, and the two straps come last to lie on top of the case.
const char* const kSuitcaseSVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
<rect x="18" y="4" width="12" height="8" fill="none" stroke="#1d1d1b" stroke-width="3"/>
<rect x="6" y="12" width="36" height="30" rx="4" fill="#ffc20e"/>
<rect x="14" y="12" width="4" height="30" fill="#0b3d91"/>
<rect x="30" y="12" width="4" height="30" fill="#0b3d91"/>
</svg>
)";

// The blue disc has to stay the first shape, since the white figure would vanish beneath it.
const char* const kAssistanceSVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
<circle cx="24" cy="24" r="22" fill="#00a3e0"/>
<circle cx="24" cy="12" r="4" fill="#ffffff"/>
<path d="M21 18 H27 V28 H33 L37 38 H33 L30 32 H21 Z" fill="#ffffff"/>
</svg>
)";

// The trip pages' style sheet. Its background pictures are named relative to
// the sheet, each on a line of its own in the form "background-image: url(...)".
const char* const kTripStyleSheet = R"(html, body { margin: 0; padding: 0; }
body { width: 320px; background: #ffffff; color: #1d1d1b;
       font-family: "Nimbus Sans", "DejaVu Sans", sans-serif; font-size: 15px; line-height: 20px; }
.bar { box-sizing: border-box; height: 48px; padding: 10px 12px; background-color: #0b3d91;
       background-image: url("../img/stripes.png");
       background-repeat: repeat-x; }
.bar .logo { display: block; width: 96px; height: 28px; }
.hero { box-sizing: border-box; height: 72px; padding: 12px; color: #ffffff; background-repeat: no-repeat;
        background-position: right 12px center;
        background-image: url('../img/badge.png'); }
.hero h1 { margin: 0; font-size: 22px; line-height: 28px; font-weight: bold; }
.hero-reservation { background-color: #0f7b6c; }
.hero-checkin { background-color: #5b2a86; }
main { padding: 12px; }
main p { margin: 0 0 12px 0; }
main h2 { margin: 0 0 8px 0; font-size: 17px; line-height: 24px; }
.scripted { padding: 8px; background: #e6f4f1; color: #0f7b6c; }
.airport { display: block; width: 296px; height: 148px; margin: 0 0 12px 0; }
.route { display: block; width: 96px; height: 24px; margin: 0 0 12px 0; }
.icon, .stamp { width: 24px; height: 24px; vertical-align: middle; }
.flight, .traveller, .extra { padding: 6px 0; border-bottom: 1px solid #d0d0d0; }
footer.trip { padding: 12px; background: #1d1d1b; }
footer.trip .logo { display: block; width: 96px; height: 28px; }
)";

// Writes each "data-scripted" element's text from its attribute, so that a
// page shows whether its script ran.
const char* const kTripScript = R"((function () {
  var nodes = document.querySelectorAll('[data-scripted]');
  for (var i = 0; i < nodes.length; i++) nodes[i].textContent = nodes[i].getAttribute('data-scripted');
})();
)";

// The trip pages' logo: a yellow tile with a blue wing.
const std::string& tripLogoPNG() {
    // The size is that of both ".logo" rules in the trip style sheet, so the picture is shown
    // unscaled.
    static const std::string png = paintedPNG(96, 28, [](int x, int y) -> PortalColour {
        if (x < 28) {
            // The wing's left edge slants: it starts at column 11 in row 10 and at column 4 in row
            // 17, while the right edge stays at column 23.
            const bool wing = y >= 10 && y < 18 && x >= 4 + (17 - y) && x < 24;
            return wing ? PortalColour{0x0b, 0x3d, 0x91} : PortalColour{0xff, 0xc2, 0x0e};
        }
        // Beside the tile a plain white strip stands where the SVG logo has its lettering. The
        // blue around it is the background-color of the trip pages' bar.
        return (y >= 10 && y < 18 && x >= 34 && x < 92) ? PortalColour{0xff, 0xff, 0xff}
                                                        : PortalColour{0x0b, 0x3d, 0x91};
    });
    return png;
}

// The title block's badge: a white ring.
const std::string& tripBadgePNG() {
    static const std::string png = paintedPNG(40, 40, [](int x, int y) -> PortalColour {
        // Distances from the centre (20, 20) stay squared, which spares a square root; the limits
        // below are squares as well.
        const int dx = x - 20, dy = y - 20, distance = dx * dx + dy * dy;
        // 144 is 12 squared and 324 is 18 squared, so the ring covers radii from 12 to just under
        // 18. Pixel (20, 3) has 289 and is white; (20, 2) has exactly 324 and is grey. The colours
        // have no alpha, so the grey fills the whole square around the ring.
        return distance >= 144 && distance < 324 ? PortalColour{0xff, 0xff, 0xff} : PortalColour{0xc8, 0xc8, 0xc8};
    });
    return png;
}

// The stamp beside the check-in times: a red square with a white cross.
const std::string& tripStampPNG() {
    static const std::string png = paintedPNG(24, 24, [](int x, int y) -> PortalColour {
        // Both arms are 4 pixels wide, from 10 to 13, which leaves 10 pixels on either side of the
        // 24.
        return (x >= 10 && x < 14) || (y >= 10 && y < 14) ? PortalColour{0xff, 0xff, 0xff}
                                                          : PortalColour{0xd7, 0x26, 0x3d};
    });
    return png;
}

// The route picture of two airports: two dots joined by a line, in colours
// that follow from the codes.
std::string tripRoutePNG(const std::string& from, const std::string& to) {
    // Folds the code into one number in base 31 and cuts three 7-bit pieces from it. "AAA" gives
    // 64545, hence red 33, green 120 and blue 131. Red and green stay below 128 and blue at 128 or
    // above, so a dot always stands out from the white ground. The same code gives the same colour
    // in each picture.
    auto tint = [](const std::string& code) -> PortalColour {
        unsigned sum = 0;
        for (unsigned char c : code) sum = sum * 31 + c;
        return {static_cast<std::uint8_t>(sum & 0x7f), static_cast<std::uint8_t>((sum >> 7) & 0x7f),
                static_cast<std::uint8_t>(0x80 | ((sum >> 14) & 0x7f))};
    };
    const PortalColour start = tint(from), end = tint(to);
    // Drawn anew on each call, unlike the pictures above, because it depends on the two codes.
    // Capturing by reference is fine here, as paintedPNG has finished with the function when it
    // returns.
    return paintedPNG(96, 24, [&](int x, int y) -> PortalColour {
        // Squared distances from the two dots' centres, (12, 12) and (84, 12), which lie equally
        // far from the picture's ends.
        const int left = (x - 12) * (x - 12) + (y - 12) * (y - 12), right = (x - 84) * (x - 84) + (y - 12) * (y - 12);
        // 64 is 8 squared, so a dot spans columns 5 to 19. The dots are tested before the line,
        // which runs from centre to centre and would otherwise cut into them.
        if (left < 64) return start;
        if (right < 64) return end;
        if (y >= 11 && y < 13 && x >= 12 && x < 84) return {0x1d, 0x1d, 0x1b};
        return {0xff, 0xff, 0xff};
    });
}

// Takes exactly three ASCII capitals. "lhr", "LH1" and an empty text are refused, and nothing is
// folded to upper case.
bool airportCode(const std::string& text) {
    return text.size() == 3 && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
}

// The body is taken by value, so a cached picture is copied and stays intact for the next request.
// "no-cache" lets a client store the asset but makes it ask again before using it.
TestAnswer assetAnswer(const char* contentType, std::string body) {
    return TestAnswer()
        .withHeader("Content-Type", contentType)
        .withHeader("Cache-Control", "no-cache")
        .withBody(std::move(body));
}

}  // namespace

// Names are compared whole and with their case, and no file is opened: the answers are the
// constants and pictures above. A new asset needs a line here as well as its data.
std::optional<TestAnswer> demoPortalAsset(const std::string& name) {
    if (name == "portal.css") return assetAnswer("text/css; charset=utf-8", kStyleSheet);
    if (name == "portal.js") return assetAnswer("text/javascript; charset=utf-8", kScript);
    if (name == "stripes.png") return assetAnswer("image/png", stripesPNG());
    if (name == "runway.png") return assetAnswer("image/png", runwayPNG());
    if (name == "logo.svg") return assetAnswer("image/svg+xml", kLogoSVG);
    if (name == "plane.svg") return assetAnswer("image/svg+xml", kPlaneSVG);
    if (name == "suitcase.svg") return assetAnswer("image/svg+xml", kSuitcaseSVG);
    if (name == "assistance.svg") return assetAnswer("image/svg+xml", kAssistanceSVG);
    return std::nullopt;
}

// Folder and name must fit together, so "css/logo.png" is nullopt although "img/logo.png" exists.
// The stripes are the same picture the portal's own sheet uses.
std::optional<TestAnswer> demoPortalTripAsset(const std::string& folder, const std::string& name,
                                              const std::map<std::string, std::string>& query) {
    if (folder == "css" && name == "trip.css") return assetAnswer("text/css; charset=utf-8", kTripStyleSheet);
    if (folder == "js" && name == "trip.js") return assetAnswer("application/javascript; charset=utf-8", kTripScript);
    // Past this line the folder is known to be "img", so the picture names below need no folder
    // test of their own.
    if (folder != "img") return std::nullopt;
    if (name == "logo.png") return assetAnswer("image/png", tripLogoPNG());
    if (name == "stripes.png") return assetAnswer("image/png", stripesPNG());
    if (name == "badge.png") return assetAnswer("image/png", tripBadgePNG());
    if (name == "stamp.png") return assetAnswer("image/png", tripStampPNG());
    if (name == "route.png") {
        // Both airports or nothing: a query whose "&" came as "&amp;" names only the first.
        const auto from = query.find("from"), to = query.find("to");
        // The tests against end() come first because the later ones dereference the iterators. A
        // malformed code counts as a missing one: "from=LHR&to=cdg" gives nullopt.
        if (from == query.end() || to == query.end() || !airportCode(from->second) || !airportCode(to->second))
            return std::nullopt;
        return assetAnswer("image/png", tripRoutePNG(from->second, to->second));
    }
    return std::nullopt;
}

std::string demoPortalIconDataURL() {
    static const std::string url = [] {
        const std::string png = paintedPNG(8, 8, [](int x, int y) -> PortalColour {
            return (x + y) % 4 < 2 ? PortalColour{0x2e, 0x8b, 0x57} : PortalColour{0xff, 0xff, 0xff};
        });
        // Base64 writes 4 characters for each 3 bytes begun, and EVP_EncodeBlock adds a
        // terminating null, hence the extra 1. For 100 bytes that is 4 * 34 + 1 = 137.
        std::string text(4 * ((png.size() + 2) / 3) + 1, '\0');
        const int length =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                            reinterpret_cast<const unsigned char*>(png.data()), static_cast<int>(png.size()));
        // The returned length leaves out the null, 136 in the example of 100 bytes. Without this
        // cut the address would end in a null byte.
        text.resize(static_cast<std::size_t>(length));
        return "data:image/png;base64," + text;
    }();
    return url;
}
