// Ordinary file permissions for a test run as root: root's capabilities to
// read, write and search past permission bits (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH) leave the calling thread's effective set while a
// ScopedFilePermissions lives, so that an unreadable file or a folder that
// refuses writes fails as it does for an ordinary user. Capabilities belong
// to a thread: threads started meanwhile inherit the reduced set, and a
// process that drops them before it starts any thread runs whole without them.
#pragma once

class ScopedFilePermissions {
public:
    ScopedFilePermissions();
    ~ScopedFilePermissions();
    ScopedFilePermissions(const ScopedFilePermissions&) = delete;
    ScopedFilePermissions& operator=(const ScopedFilePermissions&) = delete;

    // Whether file permissions now hold for this thread (always so for a
    // process without the capabilities to start with).
    bool holds() const { return holds_; }

private:
    bool holds_ = false;
    bool dropped_ = false;
};
