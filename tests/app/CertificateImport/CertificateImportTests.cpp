// The API client when its client certificates cannot be imported: the bundle
// lacks the PKCS#12 resources, or they do not open with the passphrases the
// app has compiled in. The failed import is logged, the challenge is answered
// without a credential, the server refuses the handshake, and the caller hears
// of it with the error's code while the store stays as it was.
#include <gmock/gmock.h>

#include <filesystem>

#include "AppTestSupport/AppBackendTest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreLocation/CLLocation.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "FoundationNetworking/NSURLError.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Services/ORBConfigService.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;

std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// This program's app bundle copied into a temporary folder and made the main
// bundle while it lives: without the client certificates, or with another
// identity of the test PKI staged under both of their names.
class ScopedBundle {
public:
    explicit ScopedBundle(const char* stagedIdentity) {
        NSBundle::setMainBundlePath("");
        const fs::path staged = NSBundle::mainBundle()->bundlePath();
        const fs::path copy = fs::path(folder_.path()) / "Resources";
        fs::copy(staged, copy, fs::copy_options::recursive);
        for (const auto& name : {kORBNewCertificateResource, kORBDeprecatedCertificateResource}) {
            const fs::path certificate = copy / (name + ".p12");
            fs::remove(certificate);
            if (stagedIdentity) fs::copy_file(TestPKI::path(std::string(stagedIdentity) + ".p12"), certificate);
        }
        NSBundle::setMainBundlePath(copy.string());
    }
    ~ScopedBundle() { NSBundle::setMainBundlePath(""); }
    ScopedBundle(const ScopedBundle&) = delete;
    ScopedBundle& operator=(const ScopedBundle&) = delete;

private:
    TemporaryFolder folder_{"wayminder-bundle"};
};

class CertificateImportTest : public AppBackendTest {
protected:
    // A southern, western position.
    std::shared_ptr<CLLocation> position_ = CLLocation::initWithLatitude(-33.918861, -70.543);

    ServiceOutcome fetchConfiguration(AwaitCallBack& done) {
        ORBConfigService::getConfigurationWithLocation(position_, done.callBack());
        return done.wait("the configuration");
    }
    std::string storedUpdateInterval() {
        auto row = ConfigurationMO::findFirstInContext(context_);
        return row ? textOf(row->updateinterval()) : "(no row)";
    }
};

TEST_F(CertificateImportTest, AFailedImportIsLoggedAndTheRefusedRequestEndsInTheCallbackWithNothingStored) {
    CDKCoreDataAction::saveDataWithBlock([](const std::shared_ptr<NSManagedObjectContext>& context) {
        ConfigurationMO::createInContext(context)->setUpdateinterval(NSStr("120"));
    });
    ASSERT_EQ(storedUpdateInterval(), "120");

    struct Case {
        const char* name;
        const char* stagedIdentity;  // nullptr: no PKCS#12 resource at all
    };
    // "client" is a certificate the server would trust, under its own passphrase.
    const Case cases[] = {{"resources missing", nullptr}, {"wrong passphrase", "client"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedBundle bundle(c.stagedIdentity);
        auto resource = NSBundle::mainBundle()->pathForResource(kORBDeprecatedCertificateResource, "p12");
        ASSERT_EQ(resource != nullptr, c.stagedIdentity != nullptr);
        if (c.stagedIdentity) {
            ASSERT_NE(TestPKI::passphrase(c.stagedIdentity), TestPKI::passphrase(kORBDeprecatedCertificateResource));
        }

        AwaitCallBack done;
        ::testing::internal::CaptureStderr();
        auto outcome = fetchConfiguration(done);
        drainMainRunLoop();
        std::string log = ::testing::internal::GetCapturedStderr();

        EXPECT_THAT(log, ContainsRegex("\\[PROD\\] ERROR: Could not import certificate [A-Za-z]+\\[#[0-9]+\\] "));
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(done.calls(), 1);
        // No certificate was offered: the server asks for one (-1206). That is
        // no rejection of a certificate (-1205), so the client neither switches
        // to the new one nor sends the request again.
        EXPECT_EQ(outcome.statusCode(), NSURLErrorClientCertificateRequired);
        ASSERT_NE(outcome.result, nullptr);
        ASSERT_NE(outcome.result->error(), nullptr);
        EXPECT_EQ(outcome.result->error()->domain(), NSURLErrorDomain);
        EXPECT_EQ(outcome.result->error()->code(), NSURLErrorClientCertificateRequired);
        EXPECT_FALSE(ORBAPIClient::sharedClient()->useNewCertificate());
        EXPECT_TRUE(ORBAPIClient::sharedClient()->repeatedRequests().empty());
        // The refused handshake never reached the server's handler.
        EXPECT_TRUE(backend().requests().empty());
        EXPECT_EQ(ConfigurationMO::countOfEntitiesWithContext(context_), 1u);
        EXPECT_EQ(storedUpdateInterval(), "120");
    }

    // A failed import is not kept: with the certificates back, the same call goes through and stores.
    AwaitCallBack done;
    auto outcome = fetchConfiguration(done);
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    EXPECT_EQ(backend().requests().size(), 1u);
    EXPECT_EQ(ConfigurationMO::countOfEntitiesWithContext(context_), 1u);
    EXPECT_EQ(storedUpdateInterval(), "300");
}

}  // namespace
