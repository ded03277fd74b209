/*
 * Makes file permissions bind the calling thread by taking two overriding capabilities out of its
 * effective set until destruction. holds_ says whether permissions now apply, dropped_ whether
 * there is something to put back.
 */
#include "TestSupport/FileAccessCapabilities.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Version 3 capability sets are 64 bits wide and split over two structures, hence the array of
// two.
bool readCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool writeCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

ScopedFilePermissions::ScopedFilePermissions() {
    __user_cap_data_struct data[2] = {};
    if (!readCapabilities(data)) return;
    // With neither capability in effect, permissions already apply and the destructor has nothing
    // to restore.
    if ((data[0].effective & kOverrides) == 0) {
        holds_ = true;
        return;
    }
    data[0].effective &= ~kOverrides;  // still permitted: the destructor takes them back
    dropped_ = writeCapabilities(data);
    holds_ = dropped_;
}

ScopedFilePermissions::~ScopedFilePermissions() {
    if (!dropped_) return;
    __user_cap_data_struct data[2] = {};
    if (!readCapabilities(data)) return;
    // The mask matters because capset refuses an effective capability that is not permitted.
    data[0].effective |= kOverrides & data[0].permitted;
    (void)writeCapabilities(data);
}
