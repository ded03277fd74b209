// The own process's mapping table (/proc/self/maps) as it stands when read: the
// stretches of address space that can be read. Describing an image asks it how
// much of each segment is mapped readable, instead of reading a byte of every
// page (which makes the kernel fault in and pin each page of every library).
// Read once per synchronisation of the image list; not async-safe. Crash-time
// reads keep probing (CRKMemoryObject.h).
#pragma once

#include <cstdint>
#include <vector>

#include "CrashReporter/CRKAsync.h"

struct crk_nasync_mappings {
    struct Range {
        crk_vm_address_t start;
        crk_vm_address_t end;  // one past the last byte
    };
    // Readable ranges in ascending order, neighbours joined. Under AddressSanitizer its shadow
    // memory is left out: an instrumented read of it faults.
    std::vector<Range> readable;
};

// Reads the table: false (and no ranges) when /proc/self/maps cannot be read or parsed.
bool crk_nasync_mappings_read(crk_nasync_mappings* mappings);
// How much of [address, address + length) is readable from its start, by the table.
crk_vm_size_t crk_nasync_mappings_readable_length(const crk_nasync_mappings* mappings, crk_vm_address_t address,
                                                  crk_vm_size_t length);
