/*
 * Locates generated files under a folder fixed at compile time and looks up passphrases in the
 * header's tables.
 */
#include "TestPKI/TestPKI.h"

#include <stdexcept>

namespace TestPKI {

std::string folder() { return WAYMINDER_TEST_PKI_DIR; }

std::string path(const std::string& file) { return folder() + "/" + file; }

// Clients are searched first, so a name in both tables gives the client's passphrase.
std::string passphrase(const std::string& identity) {
    for (const auto& client : kClientIdentities)
        if (identity == client.name) return client.passphrase;
    for (const auto& signer : kSigningIdentities)
        if (identity == signer.name) return signer.passphrase;
    throw std::out_of_range("no test identity named " + identity);
}

}  // namespace TestPKI
