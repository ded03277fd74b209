// The update screen as the update manager sees it. The screen itself lives in
// the kit's screens target, which a program may leave out: the manager makes it
// by name, "DKUpdateViewController", through the class registry, and talks to it
// through this interface only.
//
// The screens target registers the class with a factory that only constructs
// the screen (std::make_shared, no init step); the manager then runs
// initUpdateScreen, the second phase of creation.
#pragma once

class DKUpdateScreen {
public:
    virtual ~DKUpdateScreen() = default;

    // The screen's init: the kit screen base's initWithModalStyle, which runs the screen's own
    // initWithStyle step (its manager, title and store flag come from the shared kit manager).
    virtual void initUpdateScreen(bool modal) = 0;

    // A required build is offered: the screen shows no Done button.
    virtual bool mandatoryUpdate() const = 0;
    virtual void setMandatoryUpdate(bool mandatoryUpdate) = 0;
};
