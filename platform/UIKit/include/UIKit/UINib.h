// Interface files: screens and cells described as a tree of objects, built at
// run time.
//
// A source file "Name.ui.json" is compiled at build time (tools/nibc) into
// "Name.nib", a binary property list among the bundle's resources (the format
// is in docs/ARCHITECTURE.md). Loading one with an owner builds it in this
// order:
//   1. every object is made through the class registry's coder factory
//      (NSClassDefinition::coderFactory, the class's initWithCoder) with a
//      coder holding its properties, a view before its subviews, in file order;
//   2. each view's subviews are added to it, in file order;
//   3. outlets are connected: setValueForKey(destination, outletName) on the
//      source ("owner" is the owner), so an outlet the source's class does not
//      take raises NSUnknownKeyException ("... is not key value
//      coding-compliant for the key ...");
//   4. actions are attached to their controls for their events: an action of
//      the target's class in the registry, or, for the target
//      "firstResponder", an action sent up the responder chain;
//   5. awakeFromNib goes to every object made (UINibAwaking), in the order
//      they were made.
// The answer is the top-level objects, in file order, so "the first object of
// the file" is well defined. The owner is not one of them and gets no
// awakeFromNib. A nil owner leaves the owner's outlets and actions
// unconnected.
//
// A file that does not hold a compiled interface file, an unknown class, a
// class without a coder factory, a property of the wrong shape or that no
// class on the way reads, an unknown outlet and an action the target's class
// does not have all raise; the messages name the file and the object (an
// unknown outlet's is the key-value coding reason, naming the class and the
// key). The objects of a failed load are released, but outlets of the owner
// connected before the fault stay connected.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSObject.h"

class NSArray;
class NSBundle;
class NSData;
class NSDictionary;
struct UINibFile;

class UINib : public NSObject {
public:
    // The interface file "<name>.nib" of bundle (nil: the main bundle), found
    // with pathForResource (so localisations count). The file is read and
    // checked on the first instantiate, and kept by this UINib; later UINibs
    // and loadNibNamed share what was read until the file changes on disk
    // (its time or size). A file that is missing raises
    // NSInternalInconsistencyException at instantiate ("Could not load NIB in
    // bundle ... with name ...").
    static std::shared_ptr<UINib> nibWithNibName(std::string_view name, const std::shared_ptr<NSBundle>& bundle);
    // A compiled interface file's contents, checked now: raises
    // NSInvalidArgumentException for data that is not one.
    static std::shared_ptr<UINib> nibWithData(const std::shared_ptr<NSData>& data,
                                              const std::shared_ptr<NSBundle>& bundle);

    // Builds the file's objects with owner as the "owner" placeholder (see the
    // top of this file) and answers the top-level objects. options must be
    // nil or empty (no option is read): others raise NSInvalidArgumentException.
    std::shared_ptr<NSArray> instantiateWithOwner(const id& owner, const std::shared_ptr<NSDictionary>& options);

    std::string className() const override { return "UINib"; }

    // Use the factories.
    UINib() = default;
    ~UINib() override;

private:
    const UINibFile& file();

    std::string name_;
    std::shared_ptr<NSBundle> bundle_;
    std::shared_ptr<const UINibFile> file_;
};
