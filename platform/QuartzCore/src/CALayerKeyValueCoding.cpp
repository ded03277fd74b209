// Key-value coding of the layer's properties and of the fields of their
// values ("position.x", "transform.rotation.z").
#include <cmath>
#include <functional>
#include <map>

#include "CATransform3DInterpolation.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGPath.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/NSValue+CATransform3D.h"

namespace {

// Being noreturn lets the callers go straight on to use the pointer they have just tested; the
// raise must therefore leave by an exception.
[[noreturn]] void wrongValue(const std::string& key, const char* expected) {
    NSException::raise(NSInvalidArgumentException, "CALayer: the value for \"" + key + "\" must be " + expected);
}

// A null value fails the cast just as a string does, so clearing a numeric property with null
// raises instead of storing 0.
double number(const id& value, const std::string& key) {
    auto n = std::dynamic_pointer_cast<NSNumber>(value);
    if (!n) wrongValue(key, "a number");
    return n->doubleValue();
}

// The reference points into the object that the caller's value owns, not into the local pointer,
// so it holds only as long as that value does. The callers below unbox it within the same
// expression.
const NSValue& boxed(const id& value, const std::string& key, const char* type, const char* expected) {
    auto v = std::dynamic_pointer_cast<NSValue>(value);
    // The null test has to come first. The type test then keeps a boxed size from being read as a
    // point, since both are NSValue objects and the cast alone cannot tell them apart.
    if (!v || !v->holds(type)) wrongValue(key, expected);
    return *v;
}

CGPoint point(const id& value, const std::string& key) {
    return CGPointValue(boxed(value, key, kCGPointObjCType, "a CGPoint value"));
}
CGSize size(const id& value, const std::string& key) {
    return CGSizeValue(boxed(value, key, kCGSizeObjCType, "a CGSize value"));
}
CGRect rect(const id& value, const std::string& key) {
    return CGRectValue(boxed(value, key, kCGRectObjCType, "a CGRect value"));
}
CATransform3D transformValue(const id& value, const std::string& key) {
    return CATransform3DValue(boxed(value, key, kCATransform3DObjCType, "a CATransform3D value"));
}

// Unlike number and boxed, this lets null through as a null pointer, which is how a colour or a
// path is taken off a layer. Only an object of another class raises.
template <class T>
std::shared_ptr<T> object(const id& value, const std::string& key, const char* expected) {
    if (!value) return nullptr;
    auto o = std::dynamic_pointer_cast<T>(value);
    if (!o) wrongValue(key, expected);
    return o;
}

// The fields of the value kinds, read and written on a boxed value.
using FieldGet = std::function<id(const id&)>;
using FieldSet = std::function<id(const id& whole, const id& field)>;
// A setter does not change the boxed value it is given: it returns a new box with one field
// replaced, which the caller has to store back under the key.
struct Field {
    FieldGet get;
    FieldSet set;
};

// One pair of lambdas serves both coordinates through a pointer to member. The names passed to
// point and number only appear in error text, so a wrong value for "position.x" is reported as
// "point field".
std::map<std::string, Field> pointFields() {
    auto get = [](double CGPoint::*member) {
        return [member](const id& v) { return NSNum(point(v, "point").*member); };
    };
    auto set = [](double CGPoint::*member) {
        return [member](const id& v, const id& f) {
            // Working on an unboxed copy keeps the other coordinate: writing 10 to x of (3, 4)
            // gives a new box of (10, 4).
            CGPoint p = point(v, "point");
            p.*member = number(f, "point field");
            return std::static_pointer_cast<NSObject>(valueWithCGPoint(p));
        };
    };
    return {{"x", {get(&CGPoint::x), set(&CGPoint::x)}}, {"y", {get(&CGPoint::y), set(&CGPoint::y)}}};
}

std::map<std::string, Field> sizeFields() {
    auto get = [](double CGSize::*member) { return [member](const id& v) { return NSNum(size(v, "size").*member); }; };
    auto set = [](double CGSize::*member) {
        return [member](const id& v, const id& f) {
            CGSize s = size(v, "size");
            s.*member = number(f, "size field");
            return std::static_pointer_cast<NSObject>(valueWithCGSize(s));
        };
    };
    return {{"width", {get(&CGSize::width), set(&CGSize::width)}},
            {"height", {get(&CGSize::height), set(&CGSize::height)}}};
}

// Nested fields are stored flat, under names such as "origin.x", because splitKeyPath cuts a path
// at its first dot only and looks up all the rest as one name.
std::map<std::string, Field> rectFields() {
    std::map<std::string, Field> fields;
    fields["origin"] = {[](const id& v) -> id { return valueWithCGPoint(rect(v, "rect").origin); },
                        [](const id& v, const id& f) -> id {
                            CGRect r = rect(v, "rect");
                            r.origin = point(f, "origin");
                            return valueWithCGRect(r);
                        }};
    fields["size"] = {[](const id& v) -> id { return valueWithCGSize(rect(v, "rect").size); },
                      [](const id& v, const id& f) -> id {
                          CGRect r = rect(v, "rect");
                          r.size = size(f, "size");
                          return valueWithCGRect(r);
                      }};
    // The map being walked is a temporary that is gone after the loop, so the lambdas below copy
    // the getter and setter into their captures; capturing field by reference would leave them
    // dangling.
    for (auto& [name, field] : pointFields()) {
        fields["origin." + name] = {
            [get = field.get](const id& v) { return get(valueWithCGPoint(rect(v, "rect").origin)); },
            [set = field.set](const id& v, const id& f) -> id {
                CGRect r = rect(v, "rect");
                // The point setter works on boxes, so the origin is boxed, changed and unboxed
                // again before it goes back into the rectangle, whose size stays as it was.
                r.origin = point(set(valueWithCGPoint(r.origin), f), "origin");
                return valueWithCGRect(r);
            }};
    }
    for (auto& [name, field] : sizeFields()) {
        fields["size." + name] = {[get = field.get](const id& v) { return get(valueWithCGSize(rect(v, "rect").size)); },
                                  [set = field.set](const id& v, const id& f) -> id {
                                      CGRect r = rect(v, "rect");
                                      r.size = size(set(valueWithCGSize(r.size), f), "size");
                                      return valueWithCGRect(r);
                                  }};
    }
    return fields;
}

// A transform's fields come from its decomposition: a rotation field is the
// angle of the rotation about that axis alone (exact for a rotation about
// it), and setting one replaces the rotation by one about that axis, keeping
// translation, scale and perspective. "rotation" is the rotation about z,
// "scale" the mean of the three scales (setting it sets all three).
CATransform3DParts partsOf(const CATransform3D& t) {
    // For a matrix that cannot be decomposed the default parts stand in. A read then gives the
    // default's number instead of an error, and a write rebuilds the matrix from the defaults plus
    // the one field, dropping what it held.
    auto parts = CATransform3DDecompose(t);
    return parts ? *parts : CATransform3DParts{};
}

// Each setter decomposes the matrix, replaces one part and recomposes it, so the parts it does not
// touch are carried over by the decomposition and not by copying matrix elements.
std::map<std::string, Field> transformFields() {
    std::map<std::string, Field> fields;
    const char* axes[] = {"x", "y", "z"};
    for (int axis = 0; axis < 3; ++axis) {
        auto get = [axis](const id& v) -> id {
            auto q = partsOf(transformValue(v, "transform")).quaternion;
            // The quaternion holds x, y, z, w, with w at index 3, and stores half angles. A
            // quarter turn about z is (0, 0, 0.707, 0.707): atan2 gives pi/4, doubled to pi/2.
            return NSNum(2 * std::atan2(q[axis], q[3]));
        };
        auto set = [axis](const id& v, const id& f) -> id {
            auto parts = partsOf(transformValue(v, "transform"));
            double angle = number(f, "rotation");
            // Clearing all three axes before setting one keeps the quaternion at unit length, as
            // the squares of cosine and sine add up to 1. Writes to two axes do not combine:
            // rotation.x after rotation.z leaves only the turn about x.
            parts.quaternion = {0, 0, 0, std::cos(angle / 2)};
            parts.quaternion[axis] = std::sin(angle / 2);
            return valueWithCATransform3D(CATransform3DRecompose(parts));
        };
        fields[std::string("rotation.") + axes[axis]] = {get, set};
        // On the z pass the same pair is stored a second time, so "rotation" and "rotation.z"
        // cannot drift apart.
        if (axis == 2) fields["rotation"] = {get, set};
        fields[std::string("scale.") + axes[axis]] = {
            [axis](const id& v) -> id { return NSNum(partsOf(transformValue(v, "transform")).scale[axis]); },
            [axis](const id& v, const id& f) -> id {
                auto parts = partsOf(transformValue(v, "transform"));
                parts.scale[axis] = number(f, "scale");
                return valueWithCATransform3D(CATransform3DRecompose(parts));
            }};
        fields[std::string("translation.") + axes[axis]] = {
            [axis](const id& v) -> id { return NSNum(partsOf(transformValue(v, "transform")).translation[axis]); },
            [axis](const id& v, const id& f) -> id {
                auto parts = partsOf(transformValue(v, "transform"));
                parts.translation[axis] = number(f, "translation");
                return valueWithCATransform3D(CATransform3DRecompose(parts));
            }};
    }
    fields["scale"] = {[](const id& v) -> id {
                           auto s = partsOf(transformValue(v, "transform")).scale;
                           // Reading and writing back is not neutral for uneven scales: 1, 2 and 3
                           // read as 2, and writing that 2 makes all three 2.
                           return NSNum((s[0] + s[1] + s[2]) / 3);
                       },
                       [](const id& v, const id& f) -> id {
                           auto parts = partsOf(transformValue(v, "transform"));
                           double s = number(f, "scale");
                           parts.scale = {s, s, s};
                           return valueWithCATransform3D(CATransform3DRecompose(parts));
                       }};
    // The value is a CGSize, with width for x and height for y. The z translation is absent from a
    // read and kept by a write.
    fields["translation"] = {[](const id& v) -> id {
                                 auto t = partsOf(transformValue(v, "transform")).translation;
                                 return valueWithCGSize({t[0], t[1]});
                             },
                             [](const id& v, const id& f) -> id {
                                 auto parts = partsOf(transformValue(v, "transform"));
                                 CGSize s = size(f, "translation");
                                 parts.translation[0] = s.width;
                                 parts.translation[1] = s.height;
                                 return valueWithCATransform3D(CATransform3DRecompose(parts));
                             }};
    return fields;
}

// The fields of a key's value kind, by the key.
const std::map<std::string, Field>* fieldsOfKey(const std::string& key) {
    // The tables are built once, on the first call, and live until the program ends, so the
    // pointers returned here and the references fieldOf hands out stay valid.
    static const auto points = pointFields();
    static const auto sizes = sizeFields();
    static const auto rects = rectFields();
    static const auto transforms = transformFields();
    if (key == "position" || key == "anchorPoint") return &points;
    if (key == "shadowOffset") return &sizes;
    if (key == "bounds" || key == "contentsRect") return &rects;
    if (key == "transform" || key == "sublayerTransform") return &transforms;
    // A key without fields ends here, which makes a path such as "opacity.x" raise in fieldOf.
    return nullptr;
}

}  // namespace

// Structs and numbers are boxed anew on each call, while colours, the path and the contents are
// returned as the objects the layer holds, null included.
id CALayer::valueForKey(const std::string& key) {
    if (key == "bounds") return valueWithCGRect(bounds_);
    if (key == "position") return valueWithCGPoint(position_);
    if (key == "zPosition") return NSNum(zPosition_);
    if (key == "anchorPoint") return valueWithCGPoint(anchorPoint_);
    if (key == "transform") return valueWithCATransform3D(transform_);
    if (key == "sublayerTransform") return valueWithCATransform3D(sublayerTransform_);
    if (key == "opacity") return NSNumber::numberWithFloat(opacity_);
    if (key == "hidden") return NSNumber::numberWithBool(hidden_);
    if (key == "doubleSided") return NSNumber::numberWithBool(doubleSided_);
    if (key == "masksToBounds") return NSNumber::numberWithBool(masksToBounds_);
    if (key == "backgroundColor") return backgroundColor_;
    if (key == "borderColor") return borderColor_;
    if (key == "borderWidth") return NSNum(borderWidth_);
    if (key == "cornerRadius") return NSNum(cornerRadius_);
    if (key == "shadowColor") return shadowColor_;
    if (key == "shadowOpacity") return NSNumber::numberWithFloat(shadowOpacity_);
    if (key == "shadowOffset") return valueWithCGSize(shadowOffset_);
    if (key == "shadowRadius") return NSNum(shadowRadius_);
    // The layer holds its path as const, which id cannot express. The caller gets the layer's own
    // object, not a copy, and must not alter it.
    if (key == "shadowPath") return std::const_pointer_cast<CGPath>(shadowPath_);
    if (key == "contents") return contents_;
    if (key == "contentsRect") return valueWithCGRect(contentsRect_);
    return NSObject::valueForKey(key);
}

// Values go through the setters, not into the fields, so whatever a setter does besides storing
// also happens here. The conversion runs first: a value of the wrong type raises before its setter
// is called.
void CALayer::setValueForKey(const id& value, const std::string& key) {
    if (key == "bounds") return setBounds(rect(value, key));
    if (key == "position") return setPosition(point(value, key));
    if (key == "zPosition") return setZPosition(number(value, key));
    if (key == "anchorPoint") return setAnchorPoint(point(value, key));
    if (key == "transform") return setTransform(transformValue(value, key));
    if (key == "sublayerTransform") return setSublayerTransform(transformValue(value, key));
    // The number is narrowed to float before it reaches the setter, so a double such as 0.1 loses
    // its extra digits.
    if (key == "opacity") return setOpacity(static_cast<float>(number(value, key)));
    // Any number other than 0 counts as true, 0.5 and -1 included.
    if (key == "hidden") return setHidden(number(value, key) != 0);
    if (key == "doubleSided") return setDoubleSided(number(value, key) != 0);
    if (key == "masksToBounds") return setMasksToBounds(number(value, key) != 0);
    if (key == "backgroundColor") return setBackgroundColor(object<CGColor>(value, key, "a CGColor"));
    if (key == "borderColor") return setBorderColor(object<CGColor>(value, key, "a CGColor"));
    if (key == "borderWidth") return setBorderWidth(number(value, key));
    if (key == "cornerRadius") return setCornerRadius(number(value, key));
    if (key == "shadowColor") return setShadowColor(object<CGColor>(value, key, "a CGColor"));
    if (key == "shadowOpacity") return setShadowOpacity(static_cast<float>(number(value, key)));
    if (key == "shadowOffset") return setShadowOffset(size(value, key));
    if (key == "shadowRadius") return setShadowRadius(number(value, key));
    if (key == "shadowPath") return setShadowPath(object<CGPath>(value, key, "a CGPath"));
    // Any object is accepted without a check; the renderer draws contents only when they are a
    // CGImage and shows nothing for another class.
    if (key == "contents") return setContents(value);
    if (key == "contentsRect") return setContentsRect(rect(value, key));
    NSObject::setValueForKey(value, key);
}

namespace {

// The key and the field of a key path ("transform", "rotation.z"); the
// field is empty for a plain key.
std::pair<std::string, std::string> splitKeyPath(const std::string& keyPath) {
    auto dot = keyPath.find('.');
    if (dot == std::string::npos) return {keyPath, ""};
    // A trailing dot leaves the field empty, so "position." is treated as the plain key
    // "position".
    return {keyPath.substr(0, dot), keyPath.substr(dot + 1)};
}

// An unknown field of a known key and any field of a key without fields raise the same exception,
// so a returned reference always names a real table entry.
const Field& fieldOf(const std::string& key, const std::string& field) {
    if (const auto* fields = fieldsOfKey(key)) {
        auto it = fields->find(field);
        if (it != fields->end()) return it->second;
    }
    NSException::raise(NSUndefinedKeyException, "CALayer: no key path \"" + key + "." + field + "\"");
}

}  // namespace

id CALayer::valueForKeyPath(const std::string& keyPath) {
    auto [key, field] = splitKeyPath(keyPath);
    if (field.empty()) return valueForKey(key);
    return fieldOf(key, field).get(valueForKey(key));
}

void CALayer::setValueForKeyPath(const id& value, const std::string& keyPath) {
    auto [key, field] = splitKeyPath(keyPath);
    if (field.empty()) return setValueForKey(value, key);
    // A field is written by reading the whole value, replacing the field and storing the whole
    // again. With bounds of (0, 0, 100, 50), writing 200 to "bounds.size.width" calls setBounds
    // with (0, 0, 200, 50). If the lookup or the field's setter raises, nothing is stored.
    setValueForKey(fieldOf(key, field).set(valueForKey(key), value), key);
}
