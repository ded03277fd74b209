// The one reverse-domain prefix of the library's names: the operation lock,
// the notifications, the processing queues and the upload folder.
#pragma once

#include <string>
#include <string_view>

class NSRecursiveLock;

// "com.quillfare." followed by the suffix ("networking.operation.lock").
inline std::string NKIdentifier(std::string_view suffix) { return "com.quillfare." + std::string(suffix); }

// Holds a recursive lock for a scope, also when an exception leaves it.
class NKLockScope {
public:
    explicit NKLockScope(NSRecursiveLock& lock);
    ~NKLockScope();
    NKLockScope(const NKLockScope&) = delete;
    NKLockScope& operator=(const NKLockScope&) = delete;

private:
    NSRecursiveLock& lock_;
};
