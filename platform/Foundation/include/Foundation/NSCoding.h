// The protocol of objects that can be written to a keyed archive.
//
// A class adopts it by deriving from NSCoding next to its NSObject base and
// writing its state in encodeWithCoder. The archive records the class under
// className(); decoding needs a factory registered under that name
// (NSKeyedUnarchiver::registerClass) that builds the object from a coder.
#pragma once

class NSCoder;

class NSCoding {
public:
    virtual ~NSCoding() = default;
    virtual void encodeWithCoder(NSCoder& coder) const = 0;
};
