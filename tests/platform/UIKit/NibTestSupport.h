// What the interface-file tests share: the bundle of compiled fixtures
// (data/nibs/*.ui.json, compiled by the build into WAYMINDER_NIB_FIXTURES),
// a main bundle holding the images the fixtures name, and compiled files made
// by hand for the faults the compiler would refuse.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "TestSupport/Environment.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIView.h"

namespace nib_test_support {

inline std::shared_ptr<NSBundle> fixtureBundle() {
    auto bundle = NSBundle::bundleWithPath(WAYMINDER_NIB_FIXTURES);
    if (!bundle) throw std::runtime_error("the compiled fixtures are missing: " WAYMINDER_NIB_FIXTURES);
    return bundle;
}

// The top-level objects of a fixture loaded with owner.
inline std::vector<id> loadFixture(const std::string& name, const id& owner) {
    UIKitRegisterClasses();
    auto objects = loadNibNamed(*fixtureBundle(), name, owner);
    std::vector<id> list;
    for (std::size_t i = 0; i < objects->count(); ++i) list.push_back(objects->objectAtIndex(i));
    return list;
}

// The main bundle, while this lives: a folder with the images the fixtures
// name, "dot.png" (red, 4 x 4 pixels) and "ring.png" (blue, 6 x 2).
class FixtureImages {
public:
    FixtureImages() {
        write("dot.png", solid(4, 4, UIColor::redColor()));
        write("ring.png", solid(6, 2, UIColor::blueColor()));
        NSBundle::setMainBundlePath(folder_.path());
    }
    ~FixtureImages() { NSBundle::setMainBundlePath(""); }
    FixtureImages(const FixtureImages&) = delete;
    FixtureImages& operator=(const FixtureImages&) = delete;

private:
    static std::shared_ptr<UIImage> solid(CGFloat width, CGFloat height, const std::shared_ptr<UIColor>& color) {
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), false, 1);
        color->setFill();
        UIRectFill(CGRectMake(0, 0, width, height));
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image;
    }
    void write(const std::string& name, const std::shared_ptr<UIImage>& image) {
        if (!UIImagePNGRepresentation(image)->writeToFile(folder_.path() + "/" + name, true)) {
            throw std::runtime_error("cannot write " + name);
        }
    }
    TemporaryFolder folder_{"wayminder-nib-images"};
};

// A compiled file of the objects given, with outlets and actions, written in
// the binary form the compiler writes.
inline std::shared_ptr<NSData> handMadeNib(const std::vector<id>& objects, const std::vector<id>& outlets = {},
                                           const std::vector<id>& actions = {}) {
    auto root = NSDictionary::dictionaryWithPairs({
        {NSString::stringWithText("version"), NSNumber::numberWithInt(1)},
        {NSString::stringWithText("file"), NSString::stringWithText("HandMade.ui.json")},
        {NSString::stringWithText("objects"), NSArray::arrayWithObjects(objects)},
        {NSString::stringWithText("outlets"), NSArray::arrayWithObjects(outlets)},
        {NSString::stringWithText("actions"), NSArray::arrayWithObjects(actions)},
    });
    return NSPropertyListSerialization::dataWithPropertyList(root, NSPropertyListBinaryFormat_v1_0, 0);
}

// An object of a hand-made file.
inline id handMadeObject(const std::string& objectId, const std::string& className, const id& properties = nullptr,
                         const std::string& base = "") {
    std::vector<std::pair<id, id>> pairs{
        {NSString::stringWithText("id"), NSString::stringWithText(objectId)},
        {NSString::stringWithText("class"), NSString::stringWithText(className)},
    };
    if (properties) pairs.emplace_back(NSString::stringWithText("properties"), properties);
    if (!base.empty()) pairs.emplace_back(NSString::stringWithText("base"), NSString::stringWithText(base));
    std::vector<id> keys, values;
    for (auto& [key, value] : pairs) {
        keys.push_back(key);
        values.push_back(value);
    }
    return NSDictionary::dictionaryWithObjectsForKeys(values, keys);
}

}  // namespace nib_test_support
