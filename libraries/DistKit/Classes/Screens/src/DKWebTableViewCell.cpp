#include "DistKitScreens/DKWebTableViewCell.h"

#include <cstdio>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKitWebView/UIWebView.h"

namespace {

// The kit's style sheet for release notes.
constexpr char kNotesStyleSheet[] =
    "body { font: 13px 'Helvetica Neue', Helvetica; color:#626262; word-wrap:break-word; padding:8px;} "
    "p {margin:0;} ul {padding-left: 18px;}";

constexpr char kNotesHeightScript[] = "document.body.scrollHeight;";

}  // namespace

DKWebTableViewCell::~DKWebTableViewCell() { detachWebView(); }

void DKWebTableViewCell::initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    cellBackgroundColor_ = UIColor::clearColor();
}

void DKWebTableViewCell::setFrame(CGRect frame) {
    const CGRect before = this->frame();
    UITableViewCell::setFrame(frame);
    // A cell the table makes wider or narrower lays its page out again for the
    // new width. The page's layout depends on nothing else: a cell moved, or
    // given the height its page measured, keeps its page (laying it out again
    // would measure the same height once more for every row below a row that
    // grew).
    if (before.size.width != this->frame().size.width || (!webView_ && !CGRectEqualToRect(before, this->frame())))
        addWebView();
}

void DKWebTableViewCell::setWebViewContent(const std::shared_ptr<NSString>& content) {
    webViewContent_ = content;
    accessibilityLabel_ = content;
}

void DKWebTableViewCell::setWebViewSize(CGSize size) { setAndNotify("webViewSize", webViewSize_, size); }

std::string DKWebTableViewCell::viewportWidth(UIUserInterfaceIdiom idiom, CGFloat cellWidth) {
    if (idiom != UIUserInterfaceIdiomPad) return "device-width";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(cellWidth));
    return text;
}

std::string DKWebTableViewCell::pageText(const std::string& content, const std::string& viewportWidth) {
    std::string page =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
        "<head>\n"
        "<style type=\"text/css\">";
    page += kNotesStyleSheet;
    page += "</style>\n<meta name=\"viewport\" content=\"user-scalable=no width=";
    page += viewportWidth;
    page += "\" />\n</head>\n<body>";
    page += content;
    page += "</body></html>";
    return page;
}

void DKWebTableViewCell::addWebView() {
    if (!webViewContent_) return;
    const CGSize size = bounds().size;
    const CGRect webFrame = CGRectMake(0, 0, size.width, size.height);
    if (!webView_) {
        webView_ = UIView::make<UIWebView>(webFrame);
        addSubview(webView_);
        webView_->setHidden(true);
        webView_->setBackgroundColor(cellBackgroundColor_);
        webView_->setOpaque(false);
        webView_->setDelegate(std::static_pointer_cast<DKWebTableViewCell>(selfView()));
        webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        // The notes scroll with the table, never inside their row; the image
        // views in the scroll view are its edge shadows.
        for (const auto& subview : webView_->subviews()) {
            auto scrollView = std::dynamic_pointer_cast<UIScrollView>(subview);
            if (!scrollView) continue;
            scrollView->setScrollEnabled(false);
            scrollView->setBounces(false);
            for (const auto& inner : scrollView->subviews()) {
                if (std::dynamic_pointer_cast<UIImageView>(inner)) inner->setHidden(true);
            }
        }
    } else {
        webView_->setFrame(webFrame);
    }
    // The engine takes the new size at the web view's next layout: lay it out
    // now, so that the page loads at the cell's width.
    webView_->layoutIfNeeded();
    const std::string width = viewportWidth(UIDevice::currentDevice()->userInterfaceIdiom(), size.width);
    webView_->loadHTMLString(NSString::stringWithText(pageText(webViewContent_->text(), width)), nullptr);
}

void DKWebTableViewCell::showWebView() {
    if (webView_) webView_->setHidden(false);
    textLabel()->setText(NSString::stringWithText(""));
    setNeedsDisplay();
}

void DKWebTableViewCell::detachWebView() {
    if (!webView_) return;
    webView_->setDelegate(nullptr);
    webView_->resignFirstResponder();
}

void DKWebTableViewCell::removeWebView() {
    if (webView_) {
        detachWebView();
        webView_->removeFromSuperview();
    }
    webView_.reset();
    setNeedsDisplay();
}

void DKWebTableViewCell::prepareForReuse() {
    removeWebView();
    setWebViewContent(nullptr);
    UITableViewCell::prepareForReuse();
}

bool DKWebTableViewCell::webViewShouldStartLoadWithRequest(UIWebView& /*webView*/,
                                                           const std::shared_ptr<NSURLRequest>& /*request*/,
                                                           UIWebViewNavigationType navigationType) {
    return navigationType == UIWebViewNavigationTypeOther;
}

void DKWebTableViewCell::webViewDidFinishLoad(UIWebView& webView) {
    if (webViewContent_) showWebView();
    CGRect frame = webView.frame();
    frame.size.height = 1;
    webView.setFrame(frame);
    const CGSize fitting = webView.sizeThatFits(CGSizeZero);
    frame.size = fitting;
    webView.setFrame(frame);
    const long height =
        webView.stringByEvaluatingJavaScriptFromString(NSString::stringWithText(kNotesHeightScript))->integerValue();
    setWebViewSize(CGSizeMake(fitting.width, static_cast<CGFloat>(height)));
}

id DKWebTableViewCell::valueForKey(const std::string& key) {
    if (key == "webViewSize") return valueWithCGSize(webViewSize_);
    if (key == "webViewContent") return webViewContent_;
    return UITableViewCell::valueForKey(key);
}
