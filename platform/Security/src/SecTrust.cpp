/*
 * Builds trust objects from certificates and policies and has OpenSSL verify them. Creation and
 * the anchor setters only record state on the trust; SecTrustEvaluate reads it, picks a
 * certificate store, turns the policies into verification parameters and leaves its verdict in the
 * result and in failureReason_. The store is the shared default one, one with the caller's anchors
 * alone, or a new one with both. Anchors therefore have to be set before the evaluation they are
 * meant for.
 */
#include "Security/SecTrust.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "Security/SecCertificate.h"
#include "Security/SecOpenSSL.h"

SecPolicyRef SecPolicyCreateBasicX509() { return std::make_shared<SecPolicy>(SecPolicy::Kind::BasicX509, ""); }

SecPolicyRef SecPolicyCreateSSL(bool server, const std::shared_ptr<NSString>& hostName) {
    return std::make_shared<SecPolicy>(server ? SecPolicy::Kind::SSLServer : SecPolicy::Kind::SSLClient,
                                       hostName ? hostName->text() : std::string());
}

SecTrust::SecTrust(std::vector<SecCertificateRef> certificates, std::vector<SecPolicyRef> policies)
    : certificates_(std::move(certificates)), policies_(std::move(policies)) {}

namespace {

// Appends a single T or the items of an array to out, and accepts nil as nothing to add. It stops
// at the first item of another type with the earlier ones already in out, so callers pass a local
// vector and drop it on false.
template <class T>
bool collect(const id& value, std::vector<std::shared_ptr<T>>& out) {
    if (!value) return true;
    if (auto one = as<T>(value)) {
        out.push_back(one);
        return true;
    }
    auto array = as<NSArray>(value);
    if (!array) return false;
    for (std::size_t i = 0; i < array->count(); ++i) {
        auto item = as<T>(array->objectAtIndex(i));
        if (!item) return false;
        out.push_back(item);
    }
    return true;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

// OpenSSL's default verify paths, loaded again when SSL_CERT_FILE or SSL_CERT_DIR change. The state is
// never destroyed: a network thread may still evaluate a trust while the process's exit runs the
// destructors of statics, and a destroyed mutex there would be a use after free.
X509_STORE* defaultStore() {
    struct DefaultStore {
        std::mutex mutex;
        X509_STORE* store = nullptr;
        std::string loadedFor;
    };
    static DefaultStore* const state = new DefaultStore;
    std::lock_guard<std::mutex> lock(state->mutex);
    // The newline keeps the two variables apart: file "/a" without a folder gives "/a\n", folder
    // "/a" without a file gives "\n/a", so moving a path between them still reloads the store.
    std::string key =
        environment(X509_get_default_cert_file_env()) + '\n' + environment(X509_get_default_cert_dir_env());
    if (!state->store || key != state->loadedFor) {
        // Trusts under evaluation hold references of their own to the store they got.
        X509_STORE_free(state->store);
        state->store = X509_STORE_new();
        X509_STORE_set_default_paths(state->store);
        ERR_clear_error();  // a missing default file or folder is no error
        state->loadedFor = key;
    }
    // Taken under the lock, this reference belongs to the caller, who must free it; a later reload
    // then drops only the state's own reference.
    X509_STORE_up_ref(state->store);
    return state->store;
}

bool isIPAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

OSStatus SecTrustCreateWithCertificates(const id& certificates, const id& policies, SecTrustRef* trust) {
    if (!trust) return errSecParam;
    std::vector<SecCertificateRef> chain;
    std::vector<SecPolicyRef> rules;
    if (!certificates || !collect(certificates, chain) || chain.empty() || !collect(policies, rules))
        return errSecParam;
    *trust = std::make_shared<SecTrust>(std::move(chain), std::move(rules));
    return errSecSuccess;
}

// Setting anchors also turns anchorsOnly_ on, so a caller who wants the default anchors as well
// must call SecTrustSetAnchorCertificatesOnly with false afterwards, not before. A list with an
// item of another type leaves the trust unchanged.
OSStatus SecTrustSetAnchorCertificates(const SecTrustRef& trust, const std::shared_ptr<NSArray>& anchors) {
    if (!trust) return errSecParam;
    std::vector<SecCertificateRef> list;
    if (!collect(anchors, list)) return errSecParam;
    trust->anchors_ = std::move(list);
    trust->hasAnchors_ = true;
    trust->anchorsOnly_ = true;
    return errSecSuccess;
}

OSStatus SecTrustSetAnchorCertificatesOnly(const SecTrustRef& trust, bool anchorsOnly) {
    if (!trust) return errSecParam;
    trust->anchorsOnly_ = anchorsOnly;
    return errSecSuccess;
}

OSStatus SecTrustEvaluate(const SecTrustRef& trust, SecTrustResultType* result) {
    if (!trust || !result || trust->certificates_.empty()) return errSecParam;
    X509_STORE* store = nullptr;
    if (trust->hasAnchors_ && trust->anchorsOnly_) {
        store = X509_STORE_new();
    } else {
        store = defaultStore();
    }
    // Keeps the reference obtained above even when store is pointed at extended below. The
    // caller's anchors go into a new store, never into the shared default one, where they would
    // count for other trusts too.
    std::unique_ptr<X509_STORE, StoreFree> storeOwner(store);
    std::unique_ptr<X509_STORE, StoreFree> extended;
    if (trust->hasAnchors_) {
        if (!trust->anchorsOnly_) {
            // The default anchors and the caller's: a store of its own that holds both.
            extended.reset(X509_STORE_new());
            X509_STORE_set_default_paths(extended.get());
            ERR_clear_error();
            store = extended.get();
        }
        for (const auto& anchor : trust->anchors_) X509_STORE_add_cert(store, SecCertificateGetX509(anchor));
    }
    // Certificate 0 is the one to verify; the others are only candidates for building the path, so
    // of three, 1 and 2 go here. The stack takes no references, hence sk_X509_free below releases
    // the stack alone.
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    for (std::size_t i = 1; i < trust->certificates_.size(); ++i)
        sk_X509_push(untrusted, SecCertificateGetX509(trust->certificates_[i]));
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, SecCertificateGetX509(trust->certificates_[0]), untrusted);
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context);
    for (const auto& policy : trust->policies_) {
        switch (policy->kind()) {
            case SecPolicy::Kind::BasicX509:
                break;
            case SecPolicy::Kind::SSLServer:
                X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
                if (!policy->hostName().empty()) {
                    if (isIPAddress(policy->hostName()))
                        X509_VERIFY_PARAM_set1_ip_asc(parameters, policy->hostName().c_str());
                    else
                        X509_VERIFY_PARAM_set1_host(parameters, policy->hostName().c_str(), 0);
                }
                break;
            case SecPolicy::Kind::SSLClient:
                X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_CLIENT);
                break;
        }
    }
    // A chain that fails verification still makes the call return errSecSuccess, so callers must
    // read result. The error is fetched from the context before that is freed.
    int verified = X509_verify_cert(context);
    if (verified == 1) {
        trust->failureReason_.clear();
        *result = kSecTrustResultUnspecified;
    } else {
        trust->failureReason_ = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context));
        *result = kSecTrustResultRecoverableTrustFailure;
    }
    X509_STORE_CTX_free(context);
    sk_X509_free(untrusted);
    ERR_clear_error();
    return errSecSuccess;
}

long SecTrustGetCertificateCount(const SecTrustRef& trust) {
    return trust ? static_cast<long>(trust->certificates().size()) : 0;
}

SecCertificateRef SecTrustGetCertificateAtIndex(const SecTrustRef& trust, long index) {
    // With two certificates, indexes 0 and 1 pass, while -1 and 2 give nil.
    if (!trust || index < 0 || static_cast<std::size_t>(index) >= trust->certificates().size()) return nullptr;
    return trust->certificates()[static_cast<std::size_t>(index)];
}
