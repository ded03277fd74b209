// The crash upload: ten stored reports of about 200 KiB each (live reports of
// this process with 60 threads waiting 120 calls deep, symbol names included)
// become one request body.
//
// CrashUpload/Manager   the crash manager's scan and sendCrashReports: reading and
//                       decoding each report, its crash text, the XML document and
//                       the multipart body, up to the start of the request (the
//                       answer, a 500 that keeps the reports, is awaited outside
//                       the timing). Counters: the body's size, the heap's peak
//                       above the start during the build, and their ratio.
// CrashUpload/Floor     the same body from the same crash texts formatted
//                       beforehand, concatenated into one std::string with the
//                       same framing: no reading, decoding or formatting.
// CrashUpload/Decode, CrashUpload/DecodeAndFormat: where the manager's time goes.
//
// First figures (Release, shared 8-core machine, ten reports of 206 KiB, a body of
// 3.0 MiB): the manager about 530 ms, the floor about 0.25 ms; decoding the ten
// reports takes 16 ms and formatting their crash texts about 340 ms, most of it
// the crash text's cut of image names at composed-character boundaries (ICU) and
// the formatter's console line for each frame whose symbol begins with "_". The
// heap's peak while the body is built is 2.9 times the body (the floor's 2.4).
// The formatter's console lines go to a null sink inside the timed loops (BenchQuietConsole.h), as the
// floor writes none; their formatting is still timed.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchDeepCall.h"
#include "BenchHeap.h"
#include "BenchKitHome.h"
#include "BenchQuietConsole.h"
#include "CrashReporter/CRKReport.h"
#include "CrashReporter/CRKReporter.h"
#include "CrashReporter/CRKSharedState.h"
#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKCrashManager.h"
#include "DistKit/DKCrashReportTextFormatter.h"
#include "DistKit/DKKitClient.h"
#include "DistKit/DKKitHelper.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUUID.h"

namespace {

constexpr int kReports = 10;
constexpr uint32_t kThreads = 34;
constexpr int kDepth = 100;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "CrashUploadBench: %s\n", what);
    std::exit(1);
}

class Outcome : public DKCrashManagerDelegate {
public:
    bool heard = false;
    void crashManagerDidFailWithError(DKCrashManager&, const std::shared_ptr<NSError>&) override { heard = true; }
    void crashManagerDidFinishSendingCrashReport(DKCrashManager&) override { heard = true; }
};

std::string cdata(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find("]]>"); at != std::string::npos; at = text.find("]]>", from)) {
        out.append(text, from, at - from).append("]]]]><![CDATA[>");
        from = at + 3;
    }
    return out.append(text, from);
}

struct Setup {
    std::string home;
    std::unique_ptr<DemoDistributionService> service;
    std::shared_ptr<DKCrashManager> manager;
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    // The floor's input: each report's crash element, formatted beforehand.
    std::vector<std::string> elements;
    std::vector<std::shared_ptr<NSData>> reportData;
    std::string anonID;
    size_t reportBytes = 0;

    Setup() {
        (void)crk_nasync_load_shared_state();
        home = benchKitHome("CrashUploadBench", "crash-upload");

        const auto reports = liveReports();
        service = std::make_unique<DemoDistributionService>(DemoDistributionService::Options{.tls = false});
        service->setAnswer(DemoDistributionService::kCrashesEndpoint, TestAnswer().withStatus(500).withBody("busy"));
        manager = DKKitBaseManager::create<DKCrashManager>(std::string("0123456789abcdef0123456789abcdef"), false);
        manager->setCrashManagerStatus(DKCrashManagerStatusAutoSend);
        manager->setServerURL(service->baseURL() + "/");
        manager->setDelegate(outcome);

        const auto meta = NSPropertyListSerialization::dataWithPropertyList(
            NSDictionary::dictionaryWithPairs({{NSString::stringWithText("DKCrashMetaApplicationLog"),
                                                NSString::stringWithText(std::string(1024, 'l'))}}),
            NSPropertyListBinaryFormat_v1_0, 0);
        anonID = dk_appAnonID().value_or("");
        reportData = reports;
        for (int i = 0; i < kReports; ++i) {
            const std::string path = manager->crashesDir() + "/" + std::to_string(1000 + i);
            if (!reports[i]->writeToFile(path, true) || !meta->writeToFile(path + ".meta", true)) fail("no files");
            reportBytes += reports[i]->length();
            const auto report = CRKReport::reportWithData(*reports[i], nullptr);
            if (!report) {
                std::fprintf(stderr, "report of %zu bytes\n", reports[i]->length());
                fail("a live report does not decode");
            }
            elements.push_back(
                "<crash><applicationname>Wayminder</applicationname><uuids>" + manager->extractAppUUIDs(*report) +
                "</uuids><bundleidentifier>" + report->applicationInfo()->applicationIdentifier() +
                "</bundleidentifier><systemversion>" + report->systemInfo()->operatingSystemVersion() +
                "</systemversion><platform>" + manager->getDevicePlatform() +
                "</platform><senderversion>1</senderversion><version>" +
                report->applicationInfo()->applicationVersion() + "</version><uuid>" +
                report->uuidRef()->UUIDString()->text() + "</uuid><log><![CDATA[" +
                cdata(DKCrashReportTextFormatter::stringValueForCrashReport(*report, anonID)) +
                "]]></log><userid></userid><username></username><contact></contact><installstring>" + anonID +
                "</installstring><description><![CDATA[" + std::string(1024, 'l') + "]]></description></crash>");
        }
    }

    // Live reports of this process while its threads wait deep in calls.
    static std::vector<std::shared_ptr<NSData>> liveReports() {
        int fds[2];
        if (pipe(fds) != 0) fail("pipe failed");
        std::vector<std::thread> threads;
        for (uint32_t i = 0; i < kThreads; ++i)
            threads.emplace_back([fd = fds[0]] { bench::descendAndRead(kDepth, fd); });
        usleep(200000);
        const auto reporter =
            CRKReporter::reporterWithConfiguration(std::make_shared<CRKReporterConfig>(0, 1 /* symbol tables */));
        std::vector<std::shared_ptr<NSData>> reports;
        for (int i = 0; i < kReports; ++i) {
            auto data = reporter->generateLiveReport();
            if (!data) fail("no live report");
            reports.push_back(std::move(data));
        }
        close(fds[1]);
        for (auto& thread : threads) thread.join();
        close(fds[0]);
        return reports;
    }

    // Runs the main run loop until the manager heard the answer.
    void awaitOutcome() {
        const auto loop = NSRunLoop::mainRunLoop();
        while (!outcome->heard) (void)loop->runMode("kCFRunLoopDefaultMode", NSDate::dateWithTimeIntervalSinceNow(1));
        outcome->heard = false;
    }
};

Setup& setup() {
    static Setup* s = new Setup();
    return *s;
}

void BM_CrashUploadManager(benchmark::State& state) {
    Setup& s = setup();
    int64_t peak = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        bench::heap::start();
        // Inside the loop standard error goes nowhere: the reason goes into the figure's row.
        if (!s.manager->hasPendingCrashReport()) {
            state.SkipWithError("no pending reports");
            break;
        }
        s.manager->sendCrashReports();
        bench::heap::stop();
        peak = std::max(peak, bench::heap::peak.load());
        state.PauseTiming();
        s.awaitOutcome();
        state.ResumeTiming();
    }
    if (state.error_occurred() || s.service->requests().empty()) return;
    const auto request = s.service->requests().back();
    state.counters["reports KiB"] = static_cast<double>(s.reportBytes) / 1024.0;
    state.counters["body KiB"] = static_cast<double>(request.body.size()) / 1024.0;
    state.counters["peak KiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["peak/body"] = static_cast<double>(peak) / static_cast<double>(request.body.size());
}

void BM_CrashUploadFloor(benchmark::State& state) {
    Setup& s = setup();
    const std::string head = "--" + std::string("----FOO") +
                             "\r\nContent-Disposition: form-data; name=\"xml\"; filename=\"crash.xml\"\r\n"
                             "Content-Type: text/xml\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    size_t size = 0;
    int64_t peak = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        bench::heap::start();
        std::string body = head;
        body += "<crashes>";
        for (const auto& element : s.elements) body += element;
        body += "</crashes>\r\n\r\n------FOO--\r\n";
        benchmark::DoNotOptimize(body.data());
        size = body.size();
        bench::heap::stop();
        peak = std::max(peak, bench::heap::peak.load());
    }
    state.counters["body KiB"] = static_cast<double>(size) / 1024.0;
    state.counters["peak KiB"] = static_cast<double>(peak) / 1024.0;
}

// Where the manager's time goes: decoding the ten reports, and decoding and formatting their crash texts.
void BM_CrashUploadDecode(benchmark::State& state) {
    Setup& s = setup();
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        for (const auto& data : s.reportData) benchmark::DoNotOptimize(CRKReport::reportWithData(*data, nullptr));
    }
}

void BM_CrashUploadDecodeAndFormat(benchmark::State& state) {
    Setup& s = setup();
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        for (const auto& data : s.reportData) {
            const auto report = CRKReport::reportWithData(*data, nullptr);
            benchmark::DoNotOptimize(DKCrashReportTextFormatter::stringValueForCrashReport(*report, s.anonID));
        }
    }
}

}  // namespace

BENCHMARK(BM_CrashUploadDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrashUploadDecodeAndFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrashUploadManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrashUploadFloor)->Unit(benchmark::kMillisecond);
