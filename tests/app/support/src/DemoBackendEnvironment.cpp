/*
 * Runs one demo backend for the test program and points the process at it through environment
 * variables. install() registers a single global environment with gtest, whose SetUp starts the
 * backend and adds a listener that resets it as each test starts. current() can be used once both
 * have happened and aborts otherwise.
 */
#include "AppTestSupport/DemoBackendEnvironment.h"

#include <optional>

#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"

namespace {

DemoBackendEnvironment* installed = nullptr;

// Resets the backend before each test, so that no test sees another's state.
class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
public:
    explicit ResetBeforeEachTest(DemoBackendEnvironment* environment) : environment_(environment) {}
    void OnTestStart(const ::testing::TestInfo&) override { environment_->resetBackend(); }

private:
    DemoBackendEnvironment* environment_;
};

}  // namespace

struct DemoBackendEnvironment::State {
    // Members are destroyed in reverse order: the backend goes first, then the environment
    // settings, then the home.
    std::optional<TemporaryHome> home;
    ScopedEnvironment environment;
    std::unique_ptr<DemoBackend> backend;
};

DemoBackendEnvironment* DemoBackendEnvironment::install() {
    if (!installed) {
        installed = new DemoBackendEnvironment();
        // gtest owns the environment from here on.
        ::testing::AddGlobalTestEnvironment(installed);
    }
    return installed;
}

DemoBackendEnvironment& DemoBackendEnvironment::current() {
    if (!installed || !installed->state_ || !installed->state_->backend) {
        ADD_FAILURE() << "the demo backend environment is not running (WAYMINDER_DEMO_BACKEND_ENVIRONMENT missing?)";
        // ADD_FAILURE does not leave the function, and there is no object to return a reference
        // to.
        std::abort();
    }
    return *installed;
}

void DemoBackendEnvironment::SetUp() {
    state_ = std::make_shared<State>();
    state_->home.emplace();
    state_->environment.set("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str());
    state_->environment.set("SSL_CERT_DIR", nullptr);
    state_->backend = std::make_unique<DemoBackend>();
    // The URL comes from the running backend, so this has to follow its construction.
    state_->environment.set("WAYMINDER_API_URL", state_->backend->baseURL().c_str());
    // The listener runs before the tests' own SetUp.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest(this));
}

void DemoBackendEnvironment::TearDown() {
    if (!state_) return;
    if (state_->backend) state_->backend->stop();
}

DemoBackend& DemoBackendEnvironment::backend() { return *state_->backend; }

std::string DemoBackendEnvironment::home() const { return state_->home->home(); }

void DemoBackendEnvironment::resetBackend() {
    // Does nothing while no backend exists, so a call before SetUp is harmless.
    if (!state_ || !state_->backend) return;
    auto& backend = *state_->backend;
    backend.setClientCertificates(DemoClientCertificates::Both);
    backend.clearRequests();
}
