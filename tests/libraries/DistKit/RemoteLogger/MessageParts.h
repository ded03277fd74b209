// Reading the parts of a framed logger message in tests: by key, the last of a key winning.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct MessageParts {
    std::map<int, std::pair<int, std::vector<uint8_t>>> byKey;  // key -> (type, value bytes)

    explicit MessageParts(const std::vector<uint8_t>& m) {
        std::size_t at = 6;
        const unsigned count = m[4] << 8 | m[5];
        for (unsigned i = 0; i < count; ++i) {
            const int key = m[at], type = m[at + 1];
            at += 2;
            std::size_t length = type == 2 ? 2 : type == 3 ? 4 : type == 4 ? 8 : 0;
            if (type == 0 || type == 1 || type == 5) {
                length =
                    std::size_t(m[at]) << 24 | std::size_t(m[at + 1]) << 16 | std::size_t(m[at + 2]) << 8 | m[at + 3];
                at += 4;
            }
            byKey[key] = {type, std::vector<uint8_t>(m.begin() + static_cast<long>(at),
                                                     m.begin() + static_cast<long>(at + length))};
            at += length;
        }
    }
    bool has(int key) const { return byKey.count(key) > 0; }
    // The value as text ("<none>" when the key is missing).
    std::string text(int key) const {
        auto it = byKey.find(key);
        return it == byKey.end() ? "<none>" : std::string(it->second.second.begin(), it->second.second.end());
    }
    int64_t number(int key) const {
        int64_t value = 0;
        for (uint8_t b : byKey.at(key).second) value = value << 8 | b;
        return value;
    }
};
