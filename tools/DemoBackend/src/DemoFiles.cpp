/*
 * Builds binary files in memory and returns their bytes: PNG images, SHA-1 digests and detached
 * PKCS#7 signatures. The two picture makers fill an RGB buffer row by row and hand it to demoPNG,
 * which compresses it and wraps it in checksummed chunks. The signer reads its certificates and
 * key once, in its constructor, and sign uses them for each signature. Failures of the checked
 * library calls end in exceptions, with OpenSSL's own reason added while signing.
 */
#include "DemoFiles.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace {

// PNG stores its numbers with the highest byte first, whatever the machine's own order: 320, which
// is 0x140, becomes 00 00 01 40.
void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

std::uint32_t crcOf(const std::string& data) {
    // The inner call, given Z_NULL, returns zlib's starting value, and the outer one runs it over
    // the bytes.
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

void appendChunk(std::string& png, const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum covers the type and the data; that is
    // why the two are joined before the sum is taken.
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    appendBigEndian(png, crcOf(typed));
}

// A colour made from a text: the same text, the same colour.
std::array<std::uint8_t, 3> colourOf(const std::string& text, unsigned salt) {
    // An FNV-1a hash whose start is changed by the salt, so that one text can give several
    // colours. The multiplication wraps at 32 bits.
    std::uint32_t hash = 2166136261u ^ salt;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return {static_cast<std::uint8_t>(hash), static_cast<std::uint8_t>(hash >> 8),
            static_cast<std::uint8_t>(hash >> 16)};
}

// Takes the oldest entry off OpenSSL's error queue of this thread, so it must run before another
// OpenSSL call adds to or clears that queue.
std::string opensslFault(const std::string& what) {
    char detail[256] = "";
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    return what + ": " + detail;
}

}  // namespace

std::string demoPNG(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // The cast makes the product a size_t, so a large size is not multiplied as int. A 2 x 2
    // picture needs exactly 12 bytes.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
        throw std::invalid_argument("demoPNG: the pixels do not match the size");
    std::string raw;
    // Each row is preceded by its filter byte: a width of 160 makes rows of 481 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // filter: none
        raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<std::size_t>(y) * width * 3,
                   static_cast<std::size_t>(width) * 3);
    }
    // The worst-case size goes in as the buffer's capacity; compress2 writes the real length back
    // into it, and the buffer is cut to that afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("demoPNG: zlib failed");
    compressed.resize(size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    // The explicit length is needed because the zero bytes would otherwise end the literal early.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", "");
    return png;
}

std::string demoAirportPNG(const std::string& code) {
    constexpr int kWidth = 160, kHeight = 100;
    auto sky = colourOf(code, 1), ground = colourOf(code, 2);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // In integers 100 * 2 / 3 is 66: rows 0 to 65 are sky, rows 66 to 99 ground.
            const auto& colour = y < kHeight * 2 / 3 ? sky : ground;
            rgb.insert(rgb.end(), colour.begin(), colour.end());
        }
    return demoPNG(kWidth, kHeight, rgb);
}

std::string demoBannerPNG() {
    constexpr int kWidth = 320, kHeight = 100;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The three ramps stay within a byte: red runs from 20 to 119, green from 40 to 139,
            // blue from 90 to 209.
            rgb.push_back(static_cast<std::uint8_t>(20 + x * 100 / kWidth));
            rgb.push_back(static_cast<std::uint8_t>(40 + y));
            rgb.push_back(static_cast<std::uint8_t>(90 + x * 120 / kWidth));
        }
    return demoPNG(kWidth, kHeight, rgb);
}

std::string demoSHA1Hex(const std::string& data) {
    unsigned char out[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
    std::string hex;
    char digits[3];
    for (unsigned char byte : out) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

// Owns the three OpenSSL objects. As keys_ is complete before the constructor's body runs, a throw
// halfway still frees what had been read; the free functions accept null.
struct DemoPassSigner::Keys {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    STACK_OF(X509) * chain = nullptr;
    ~Keys() {
        X509_free(certificate);
        EVP_PKEY_free(key);
        sk_X509_pop_free(chain, X509_free);
    }
};

DemoPassSigner::DemoPassSigner(const std::string& folder) : keys_(std::make_unique<Keys>()) {
    const std::string certificates = folder + "/pass-signing.pem", key = folder + "/pass-signing-key.pem";
    FILE* file = std::fopen(certificates.c_str(), "rb");
    if (!file) throw std::runtime_error("the pass-signing certificate " + certificates + " cannot be read");
    // The order in the file matters: the first certificate becomes the signer's, those after it go
    // into the chain, which then owns them.
    keys_->certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    keys_->chain = sk_X509_new_null();
    while (X509* next = PEM_read_X509(file, nullptr, nullptr, nullptr)) sk_X509_push(keys_->chain, next);
    ERR_clear_error();  // the end of the file ends the loop with an error
    std::fclose(file);
    if (!keys_->certificate) throw std::runtime_error("no certificate in " + certificates);
    file = std::fopen(key.c_str(), "rb");
    if (!file) throw std::runtime_error("the pass-signing key " + key + " cannot be read");
    keys_->key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!keys_->key) throw std::runtime_error("no key in " + key);
}

// Defined here, where Keys is a complete type, as the unique_ptr's deleter requires.
DemoPassSigner::~DemoPassSigner() = default;

std::string DemoPassSigner::sign(const std::string& data) const {
    BIO* input = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    // Detached leaves the data out of the structure; binary keeps OpenSSL from rewriting line ends
    // before hashing, which would make the signature fit other bytes than those handed in.
    PKCS7* signature = PKCS7_sign(keys_->certificate, keys_->key, keys_->chain, input, PKCS7_DETACHED | PKCS7_BINARY);
    BIO_free(input);
    if (!signature) throw std::runtime_error(opensslFault("signing a pass"));
    // Given a null pointer, i2d_PKCS7 allocates the buffer itself, so it is copied and then
    // released with OPENSSL_free.
    unsigned char* der = nullptr;
    int length = i2d_PKCS7(signature, &der);
    PKCS7_free(signature);
    if (length <= 0) throw std::runtime_error(opensslFault("encoding a pass signature"));
    std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}
