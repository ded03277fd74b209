// What an object made from an interface file is told once the whole file is loaded.
#pragma once

class UINibAwaking {
public:
    virtual ~UINibAwaking() = default;
    // Called on every object an interface file made, in the order they were
    // made, once all of them are made, in their places and connected (outlets
    // and actions). Empty by default; an override calls its base's.
    virtual void awakeFromNib() {}
};
