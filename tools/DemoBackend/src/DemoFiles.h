// The files the demo apps API hands out beside its JSON: PNG images (the
// barcodes' pixels, the passes' icons, the banner) and the detached PKCS#7
// signature of a boarding pass. The barcodes are encoded in DemoBarcode.h,
// the pass archives written in DemoZip.h, the destination photographs are
// JPEGs of their own (DemoPhotographs.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An 8-bit RGB image (`rgb` holds width * height * 3 bytes, row by row) as PNG
// bytes: one IDAT chunk compressed with zlib, CRC-32 from zlib.
std::string demoPNG(int width, int height, const std::vector<std::uint8_t>& rgb);

// A flat picture of a sky and a ground band whose colours follow from a code
// (a boarding pass's icon).
std::string demoAirportPNG(const std::string& code);

// The front page's banner.
std::string demoBannerPNG();

// A file made by a library, or the library's reason why it made none.
struct DemoMadeFile {
    std::string bytes;
    std::string error;  // empty when the file was made
    bool made() const { return error.empty(); }
};

// The SHA-1 of bytes as 40 lower-case hexadecimal digits.
std::string demoSHA1Hex(const std::string& data);

// Signs with the pass-signing identity of a test PKI folder.
class DemoPassSigner {
public:
    // Reads "pass-signing.pem" (the certificate, then its authority's) and
    // "pass-signing-key.pem" of `folder`; raises std::runtime_error naming the
    // file when either cannot be read.
    explicit DemoPassSigner(const std::string& folder);
    ~DemoPassSigner();
    DemoPassSigner(const DemoPassSigner&) = delete;
    DemoPassSigner& operator=(const DemoPassSigner&) = delete;

    // The DER bytes of a detached PKCS#7 signature of `data` (binary, with the
    // signing certificate and its authority's in the structure).
    std::string sign(const std::string& data) const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
};
