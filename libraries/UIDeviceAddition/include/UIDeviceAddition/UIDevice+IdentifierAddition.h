// The device's identifier for the apps API, from the hardware address of its
// network interface and the main bundle's identifier.
//
// The interface is "en0" when there is one, otherwise the first interface in
// index order that is not the loopback and has a six-byte hardware address
// that is not all zero. Without one the address is nil, and the identifier is
// then the same on every such machine (the digest of "(null)" and the bundle
// identifier). Nothing is cached: each call reads the interfaces anew.
#pragma once

#include <memory>
#include <string>
#include <vector>

class NSString;
class UIDevice;

// One network interface as the kernel lists it.
struct UIDeviceNetworkInterface {
    std::string name;
    unsigned index = 0;
    bool loopback = false;
    std::vector<unsigned char> hardwareAddress;
};

// The machine's interfaces with a link-layer address (getifaddrs, AF_PACKET).
std::vector<UIDeviceNetworkInterface> UIDeviceNetworkInterfaces();
// The chosen interface's address as "%02X:%02X:%02X:%02X:%02X:%02X"; nil when none qualifies.
std::shared_ptr<NSString> UIDeviceHardwareAddressText(const std::vector<UIDeviceNetworkInterface>& interfaces);
// The digest of the address text (or "(null)") followed by the bundle identifier (or "(null)").
std::shared_ptr<NSString> UIDeviceIdentifierFor(const std::shared_ptr<NSString>& macaddress,
                                                const std::shared_ptr<NSString>& bundleIdentifier);

// The hardware address of this machine's interface, or nil.
std::shared_ptr<NSString> macaddress(const UIDevice& device);
// The identifier sent as "X-UDID": the digest of macaddress and the main bundle's identifier.
std::shared_ptr<NSString> uniqueDeviceIdentifier(const UIDevice& device);
// The digest of macaddress alone (nil without an address).
std::shared_ptr<NSString> uniqueGlobalDeviceIdentifier(const UIDevice& device);
