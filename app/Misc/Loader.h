// The app's busy indicator: a screen sends show to the shared loader when a
// request starts and hide when it ends. show lays a new overlay
// (LoadingViewController) over the application delegate's window, replacing
// one already shown at once; hide starts the overlay's closing pull, and the
// overlay removes itself (removeFromSuper) when its card has left the screen.
//
// The overlay holds the loader as the receiver of its close callback and the
// loader holds the overlay; removeFromSuper breaks that cycle. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class LoadingViewController;

class Loader : public NSObject {
    struct Private {};

public:
    explicit Loader(Private) {}

    // The shared loader, made on first use.
    static std::shared_ptr<Loader> instance();

    // The overlay shown now (closing or not); nil when none.
    const std::shared_ptr<LoadingViewController>& loadingVC() const { return loadingVC_; }
    void setLoadingVC(std::shared_ptr<LoadingViewController> controller) { loadingVC_ = std::move(controller); }

    // Replaces any overlay at once with a new one covering the delegate's window.
    // Without a window provider (or a window) it logs one line and shows nothing.
    void show();
    // hideAnimated(true).
    void hide();
    // Without animation the overlay goes at once; with it the closing pull
    // starts. Nothing when no overlay is shown.
    void hideAnimated(bool animated);
    // Takes the overlay out of its window and drops it.
    void removeFromSuper();

    std::string className() const override { return "Loader"; }

private:
    std::shared_ptr<LoadingViewController> loadingVC_;
};
