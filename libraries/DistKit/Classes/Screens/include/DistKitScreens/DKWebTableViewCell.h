// A table cell that shows one version's release notes: the notes, an HTML
// fragment, are wrapped in a fixed page with the kit's style sheet and shown
// in a web view that neither scrolls nor bounces, so a drag over the row moves
// the table. When the engine reports the page loaded, the cell measures it and
// publishes the size as "webViewSize" (key-value observable, announced at
// every assignment), from which the update screen sizes the row. Links and
// forms in the notes are not followed. Main thread only.
//
// Made with UITableViewCell::make<DKWebTableViewCell>(style, reuseIdentifier).
#pragma once

#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSString.h"
#include "UIKit/UITableViewCell.h"
#include "UIKitDeviceFacts/UIKitDeviceFacts.h"
#include "UIKitWebView/UIWebViewDelegate.h"

class UIColor;
class UIWebView;

class DKWebTableViewCell : public UITableViewCell, public UIWebViewDelegate {
public:
    DKWebTableViewCell() = default;
    // Tears the web view down as removeWebView does, without touching the view tree.
    ~DKWebTableViewCell() override;

    // The superclass's, then the clear colour as cellBackgroundColor.
    void initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier) override;
    std::string className() const override { return "DKWebTableViewCell"; }
    // The frame; a cell moved or resized (as the table places it) lays its page out again.
    void setFrame(CGRect frame) override;

    // Made by addWebView; nil while no content is shown.
    std::shared_ptr<UIWebView> webView() const { return webView_; }
    void setWebView(const std::shared_ptr<UIWebView>& webView) { webView_ = webView; }

    // The notes. Setting another object keeps it and makes it the cell's
    // accessibility label; nothing is loaded until addWebView.
    std::shared_ptr<NSString> webViewContent() const { return webViewContent_; }
    void setWebViewContent(const std::shared_ptr<NSString>& content);
    // The view layer keeps no accessibility attributes of its own, so the
    // cell keeps its label itself: the notes, as last set.
    std::shared_ptr<NSString> accessibilityLabel() const { return accessibilityLabel_; }

    // The rendered page's size, (0, 0) until the first page has loaded.
    CGSize webViewSize() const { return webViewSize_; }
    void setWebViewSize(CGSize size);

    // The web view's background; clear by default.
    std::shared_ptr<UIColor> cellBackgroundColor() const { return cellBackgroundColor_; }
    void setCellBackgroundColor(const std::shared_ptr<UIColor>& color) { cellBackgroundColor_ = color; }

    // Without content, nothing. Otherwise makes the web view the first time
    // (hidden until its page has loaded, over the whole cell) or fits the one
    // there to the cell, and loads the page with no base URL.
    void addWebView();
    // Shows the web view, empties the text label and asks for a redraw.
    void showWebView();
    // Takes the web view away (delegate cleared, first responder resigned)
    // and asks for a redraw.
    void removeWebView();

    // removeWebView, no content, then the superclass's.
    void prepareForReuse() override;

    // Only loads that no user action started (the cell's own page) go ahead.
    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const std::shared_ptr<NSURLRequest>& request,
                                           UIWebViewNavigationType navigationType) override;
    // Shows the page and measures it: the fitting width and the body's scroll height.
    void webViewDidFinishLoad(UIWebView& webView) override;

    // "webViewSize" as an NSValue of a CGSize, "webViewContent" as the string;
    // other keys go to the superclass.
    id valueForKey(const std::string& key) override;

    // The viewport width the page asks for: "device-width" on a phone; on a
    // tablet the cell's width in whole points ("%.0f").
    static std::string viewportWidth(UIUserInterfaceIdiom idiom, CGFloat cellWidth);
    // The page around the notes (unchanged) for that viewport width.
    static std::string pageText(const std::string& content, const std::string& viewportWidth);

private:
    // What removeWebView and the destructor share: the web view stops talking
    // to the cell and gives up the keyboard.
    void detachWebView();

    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<NSString> webViewContent_;
    std::shared_ptr<NSString> accessibilityLabel_;
    CGSize webViewSize_ = CGSizeZero;
    std::shared_ptr<UIColor> cellBackgroundColor_;
};
