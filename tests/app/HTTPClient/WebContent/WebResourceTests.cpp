/*
 * Checks the resource types on their own, without a network: how references are found in HTML and
 * CSS, resolved to addresses, and replaced by file names in the downloaded bytes. The helpers play
 * the downloader's part. resourceWith() builds a resource that already has an address and data,
 * childrenOf() turns each position found into a child, and replaceReferencesToResources() then
 * writes the children's names back into the parent. That order matters, because positions are
 * found in the data as it was before any rewriting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "HTTPClient/WebContent/Download/WebResource/WebResource.h"
#include "HTTPClient/WebContent/Download/WebResource/WebResourcePositionInSource.h"

namespace {

std::shared_ptr<NSString> str(const std::string& text) { return NSString::stringWithText(text); }

// The length is passed along so that NUL bytes survive; absent data becomes "<nil>" and is thereby
// distinct from empty data.
std::string bytesOf(const std::shared_ptr<NSData>& data) {
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "<nil>";
}

// The type must be one the factory knows, since its result is used without a null check. No parent
// address is given, so `url` has to be absolute.
std::shared_ptr<WebResource> resourceWith(std::int32_t type, const std::string& url, const std::string& bytes) {
    auto resource = WebResource::webResourceOfType(type);
    resource->constructUrlFromUrlInSource(str(url), nullptr);
    resource->setDownloadedData(NSData::dataWithString(bytes));
    return resource;
}

// The children as the downloader makes them: one per position, named "F<i>",
// with the reference resolved against the parent's base.
std::vector<std::shared_ptr<WebResource>> childrenOf(const std::shared_ptr<WebResource>& parent) {
    std::vector<std::shared_ptr<WebResource>> children;
    for (const auto& position : parent->findIncludedResourcesPositions()) {
        auto child = WebResource::webResourceOfType(position->resourceType());
        // Rewriting receives nothing but the children, so each one must carry both its place in
        // the parent's text and the name to put there.
        child->setPositionInSource(position);
        child->setParent(parent);
        child->setFilenameInCache(str("F" + std::to_string(children.size())));
        // The base is asked from the parent and is not simply its own address, because an HTML
        // page can change it with a base element.
        child->constructUrlFromUrlInSource(position->reference(), parent->baseUrlForIncludedResources());
        children.push_back(child);
    }
    return children;
}

std::vector<std::string> addressesOf(const std::vector<std::shared_ptr<WebResource>>& children) {
    std::vector<std::string> addresses;
    for (const auto& child : children) {
        // An address that could not be built stays in the list as "<nil>", so the entries still
        // line up with the children.
        addresses.push_back(child->absoluteUrl() ? child->absoluteUrl()->absoluteString()->text() : "<nil>");
    }
    return addresses;
}

TEST(WebResource, MadeByTypeAndTheBaseClassRaisesOverride) {
    const std::vector<std::pair<std::int32_t, std::string>> rows = {
        {0, "HtmlResource"}, {1, "JsResource"}, {2, "CssResource"}, {3, "ImgResource"}};
    for (const auto& [type, className] : rows) {
        auto resource = WebResource::webResourceOfType(type);
        ASSERT_NE(resource, nullptr) << type;
        EXPECT_EQ(resource->type(), type);
        EXPECT_EQ(resource->className(), className);
    }
    // Values just outside 0 to 3 give null instead of raising.
    EXPECT_EQ(WebResource::webResourceOfType(-1), nullptr);
    EXPECT_EQ(WebResource::webResourceOfType(4), nullptr);

    // The base type can be created, but searching it for references is left to the derived types
    // and raises. The exception is caught by hand so that its name and reason can both be
    // compared.
    WebResource base;
    try {
        base.findIncludedResourcesPositions();
        ADD_FAILURE() << "the base class found references";
    } catch (const NSExceptionError& error) {
        EXPECT_EQ(error.exception()->name(), "Override");
        EXPECT_EQ(error.exception()->reason(), "Override");
    }
}

TEST(WebResource, AddressesResolveAgainstTheParent) {
    auto parent = NSURL::URLWithString("https://portal.test/uk/assets/css/site.css");
    struct Row {
        const char* reference;
        const char* expected;
    };
    // The parent's last segment is dropped before resolving: from /uk/assets/css/, "../img/a.png"
    // climbs to /uk/assets/ and gives /uk/assets/img/a.png. The space in the last row makes the
    // address invalid.
    const std::vector<Row> rows = {
        {"../img/a.png", "https://portal.test/uk/assets/img/a.png"},
        {"/root.png", "https://portal.test/root.png"},
        {"https://pictures.test/osl.jpg", "https://pictures.test/osl.jpg"},
        {"a b.png", nullptr},
    };
    for (const Row& row : rows) {
        WebResource resource(WebResourceTypeImg);
        resource.constructUrlFromUrlInSource(str(row.reference), parent);
        // The reference is kept as written even when no address can be made from it.
        EXPECT_EQ(resource.urlInSource()->text(), row.reference);
        if (row.expected == nullptr) {
            EXPECT_EQ(resource.absoluteUrl(), nullptr) << row.reference;
            EXPECT_FALSE(resource.canBeDownloaded());
        } else {
            ASSERT_NE(resource.absoluteUrl(), nullptr) << row.reference;
            EXPECT_EQ(resource.absoluteUrl()->absoluteString()->text(), row.expected);
            EXPECT_TRUE(resource.canBeDownloaded());
        }
    }
}

TEST(HtmlResource, FindsFetchableReferencesAndRewritesThemToFileNames) {
    const std::string page =
        "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"assets/css/site.css\" type=\"text/css\">"
        "<script src='assets/js/page.js'></script></head><body>"
        "<img src=\"data:image/png;base64,AAAA\"><img src=\"#x\">"
        "<img src=\"assets/img/route.png?from=OSL&amp;to=LHR\"><p>caf\xE9</p></body></html>";
    auto html = resourceWith(WebResourceTypeHtml, "https://portal.test/uk/checkin-information", page);
    auto children = childrenOf(html);
    // Five references, three children: the data: image and the bare fragment have nothing to
    // fetch. The "&amp;" in the last one is decoded to "&" for the address.
    EXPECT_EQ(addressesOf(children), (std::vector<std::string>{
                                         "https://portal.test/uk/assets/css/site.css",
                                         "https://portal.test/uk/assets/js/page.js",
                                         "https://portal.test/uk/assets/img/route.png?from=OSL&to=LHR",
                                     }));
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->type(), WebResourceTypeCss);
    EXPECT_EQ(children[1]->type(), WebResourceTypeJs);
    EXPECT_EQ(children[2]->type(), WebResourceTypeImg);

    // The new names are shorter than the references, for example 19 characters become the 2 of
    // "F0". Later positions therefore shift, and the exact comparison shows that each name still
    // lands in the right place.
    html->replaceReferencesToResources(children);
    // The inline image and the fragment stay; the Latin-1 byte is kept.
    EXPECT_EQ(bytesOf(html->downloadedData()),
              "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"F0\" type=\"text/css\">"
              "<script src='F1'></script></head><body>"
              "<img src=\"data:image/png;base64,AAAA\"><img src=\"#x\">"
              "<img src=\"F2\"><p>caf\xE9</p></body></html>");
}

TEST(HtmlResource, ResolvesAgainstItsBaseAndPointsTheBaseAtItsOwnFolder) {
    auto html = resourceWith(WebResourceTypeHtml, "https://portal.test/uk/reservation/ABC123/Smith",
                             "<head><base href=\"/static/\"></head><img src=\"a.png\">");
    auto children = childrenOf(html);
    // The base element decides here; without it, "a.png" would resolve to
    // /uk/reservation/ABC123/a.png.
    EXPECT_EQ(addressesOf(children), (std::vector<std::string>{"https://portal.test/static/a.png"}));
    html->replaceReferencesToResources(children);
    // The base has to be rewritten too: if it stayed "/static/", a browser would look for F0 there
    // and not beside the saved page.
    EXPECT_EQ(bytesOf(html->downloadedData()), "<head><base href=\"./\"></head><img src=\"F0\">");
}

TEST(CssResource, FindsBackgroundImagesRelativeToTheSheet) {
    const std::string sheet =
        "/* \xE9 */ body { background-image: url(\"../img/back.png\"); }\n"
        ".i { background: url(data:image/png;base64,AA) }\n.tight { background:url(missed.png) }";
    auto css = resourceWith(WebResourceTypeCss, "https://portal.test/uk/assets/css/site.css", sheet);
    auto children = childrenOf(css);
    // Just the first declaration yields a child, resolved from the sheet's folder and not from a
    // page. The other two must come through the rewriting as they were.
    EXPECT_EQ(addressesOf(children), (std::vector<std::string>{"https://portal.test/uk/assets/img/back.png"}));
    css->replaceReferencesToResources(children);
    EXPECT_EQ(bytesOf(css->downloadedData()),
              "/* \xE9 */ body { background-image: url(\"F0\"); }\n"
              ".i { background: url(data:image/png;base64,AA) }\n.tight { background:url(missed.png) }");
}

TEST(WebResource, ImagesAndScriptsKeepTheirBytes) {
    // The data holds text that looks like an image tag, so a search that ignored the type would
    // find a reference. The length of 27 covers the written NUL and the literal's own terminator.
    const std::string bytes("\x89PNG\r\n\x1a\n<img src=\"x.png\">\0", 27);
    for (std::int32_t type : {WebResourceTypeImg, WebResourceTypeJs}) {
        auto resource = resourceWith(type, "https://portal.test/a", bytes);
        EXPECT_TRUE(resource->findIncludedResourcesPositions().empty());
        // Even with no children, the call must leave the data byte for byte as it was.
        resource->replaceReferencesToResources({});
        EXPECT_EQ(bytesOf(resource->downloadedData()), bytes);
    }
}

TEST(WebResource, DescriptionsNameTheResourceAndItsAncestors) {
    auto page = resourceWith(WebResourceTypeHtml, "https://portal.test/p", "abc");
    auto sheet = WebResource::webResourceOfType(WebResourceTypeCss);
    sheet->setParent(page);
    sheet->constructUrlFromUrlInSource(str("s.css"), page->absoluteUrl());
    // The chain runs from the resource up to its parent. The page shows the same address twice
    // because it was built from an absolute one, while the sheet shows "s.css" and its resolved
    // form.
    EXPECT_EQ(sheet->descriptionText(),
              "{CSS : s.css : https://portal.test/s.css (NO DATA)} -> "
              "{HTML : https://portal.test/p : https://portal.test/p (data length 3)}");
    WebResourcePositionInSource position(WebResourceTypeImg, NSMakeRange(12, 7));
    EXPECT_EQ(position.descriptionText(), "{POSITION: img {12, 7}}");
    // A type outside the known range is described as "invalid" and does not raise.
    WebResourcePositionInSource odd(9, NSMakeRange(0, 0));
    EXPECT_EQ(odd.descriptionText(), "{POSITION: invalid {0, 0}}");
}

}  // namespace
