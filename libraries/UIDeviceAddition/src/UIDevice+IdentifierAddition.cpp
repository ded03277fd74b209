/*
 * Reduces the kernel's interface list to a digest in three steps: copy the link-layer entries,
 * choose one and format its address, hash the text. Choosing and hashing work only on their
 * arguments; the list and the main bundle are read outside them. A failed listing looks like a
 * machine without interfaces.
 */
#include "UIDeviceAddition/UIDevice+IdentifierAddition.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>

#include <algorithm>

#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "UIDeviceAddition/NSString+MD5Addition.h"
#include "UIKit/UIDevice.h"

std::vector<UIDeviceNetworkInterface> UIDeviceNetworkInterfaces() {
    std::vector<UIDeviceNetworkInterface> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return interfaces;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry may carry no address, so the null test must come before the family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        UIDeviceNetworkInterface interface;
        interface.name = entry->ifa_name;
        interface.index = static_cast<unsigned>(link->sll_ifindex);
        interface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // sll_addr holds eight bytes though sll_halen may say more; a longer address is cut to
        // eight and then fails the six-byte test.
        interface.hardwareAddress.assign(link->sll_addr, link->sll_addr + std::min<std::size_t>(link->sll_halen, 8));
        interfaces.push_back(std::move(interface));
    }
    freeifaddrs(list);
    return interfaces;
}

std::shared_ptr<NSString> UIDeviceHardwareAddressText(const std::vector<UIDeviceNetworkInterface>& interfaces) {
    auto usable = [](const UIDeviceNetworkInterface& interface) {
        const auto& address = interface.hardwareAddress;
        return !interface.loopback && address.size() == 6 &&
               std::any_of(address.begin(), address.end(), [](unsigned char byte) { return byte != 0; });
    };
    // "en0" needs only six bytes here: the loopback and all-zero tests apply to the fallback
    // alone.
    const UIDeviceNetworkInterface* chosen = nullptr;
    for (const auto& interface : interfaces)
        if (interface.name == "en0" && interface.hardwareAddress.size() == 6) chosen = &interface;
    // The lowest index wins whatever the list order: of usable entries with indexes 3 and 2, the
    // second is taken.
    if (!chosen)
        for (const auto& interface : interfaces)
            if (usable(interface) && (!chosen || interface.index < chosen->index)) chosen = &interface;
    if (!chosen) return nullptr;
    const auto& a = chosen->hardwareAddress;
    return NSString::stringWithFormat("%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
}

std::shared_ptr<NSString> UIDeviceIdentifierFor(const std::shared_ptr<NSString>& macaddress,
                                                const std::shared_ptr<NSString>& bundleIdentifier) {
    return stringFromMD5(*NSString::stringWithFormat("%@%@", macaddress, bundleIdentifier));
}

std::shared_ptr<NSString> macaddress(const UIDevice&) {
    return UIDeviceHardwareAddressText(UIDeviceNetworkInterfaces());
}

std::shared_ptr<NSString> uniqueDeviceIdentifier(const UIDevice& device) {
    return UIDeviceIdentifierFor(macaddress(device), NSBundle::mainBundle()->bundleIdentifier());
}

std::shared_ptr<NSString> uniqueGlobalDeviceIdentifier(const UIDevice& device) {
    auto address = macaddress(device);
    // Without an address this gives nil, whereas UIDeviceIdentifierFor would hash "(null)" in its
    // place.
    return address ? stringFromMD5(*address) : nullptr;
}
