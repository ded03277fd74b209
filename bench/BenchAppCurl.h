// Plain libcurl as the reference side of the benchmarks on the demo backend:
// one easy handle, reused (so is its connection), set up as the app's API
// client is: the deprecated client certificate (the one the client offers
// first), the test CA and the client's headers; answers decoded with the JSON
// codec. Uses the test PKI of the build and the device identifier of the app.
#pragma once

#include <curl/curl.h>

#include <string>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "TestPKI/TestPKI.h"
#include "UIDeviceAddition/UIDevice+IdentifierAddition.h"
#include "UIKit/UIDevice.h"

namespace bench {

class AppCurl {
public:
    AppCurl() {
        const std::string certificate = "Certificates-Prod-Deprecated";
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        // A resumed TLS session fails this server's handshake (it asks every new
        // connection for the client certificate); the app's URL loading makes a
        // full handshake for each new connection as well.
        curl_easy_setopt(easy_, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(easy_, CURLOPT_CAINFO, TestPKI::path("ca.pem").c_str());
        curl_easy_setopt(easy_, CURLOPT_SSLCERT, TestPKI::path(certificate + ".pem").c_str());
        curl_easy_setopt(easy_, CURLOPT_SSLKEY, TestPKI::path(certificate + "-key.pem").c_str());
        for (curl_slist** list : {&getHeaders_, &postHeaders_}) {
            *list = curl_slist_append(*list, "Accept: application/json");
            *list = curl_slist_append(*list, "Authorization: Basic Y2FyZ29VaTpUb2gzcnV2YQ==");
            *list = curl_slist_append(
                *list, ("X-UDID: " + uniqueDeviceIdentifier(*UIDevice::currentDevice())->text()).c_str());
            *list = curl_slist_append(*list, "Locale: en");
        }
        postHeaders_ = curl_slist_append(postHeaders_, "Content-Type: application/json; charset=utf-8");
    }
    ~AppCurl() {
        curl_slist_free_all(getHeaders_);
        curl_slist_free_all(postHeaders_);
        curl_easy_cleanup(easy_);
    }
    AppCurl(const AppCurl&) = delete;
    AppCurl& operator=(const AppCurl&) = delete;

    // The decoded answer, nil when the request failed (`error` says why).
    id get(const std::string& url) {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, getHeaders_);
        return perform(url);
    }
    // The answer's bytes in `body`, undecoded; false when the transfer failed
    // or the status was not 200.
    bool download(const std::string& url) {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, getHeaders_);
        if (!transfer(url)) return false;
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        return status == 200;
    }
    // The same for a POST of a JSON body.
    id post(const std::string& url, const std::string& json) {
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, postHeaders_);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(json.size()));
        curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, json.c_str());
        return perform(url);
    }

    std::string body;   // the last answer's body
    std::string error;  // the last transfer's outcome

private:
    static std::size_t collect(char* bytes, std::size_t size, std::size_t count, void* body) {
        static_cast<std::string*>(body)->append(bytes, size * count);
        return size * count;
    }
    bool transfer(const std::string& url) {
        body.clear();
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        const CURLcode code = curl_easy_perform(easy_);
        error = curl_easy_strerror(code);
        return code == CURLE_OK;
    }
    id perform(const std::string& url) { return transfer(url) ? objectFromJSONString(*NSStr(body)) : nullptr; }

    CURL* easy_ = curl_easy_init();
    curl_slist* getHeaders_ = nullptr;
    curl_slist* postHeaders_ = nullptr;
};

}  // namespace bench
