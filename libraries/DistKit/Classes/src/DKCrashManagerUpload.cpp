// The sending half of the crash manager: the pending reports become one XML
// document, posted with their attachments as one multipart request; the answer
// decides whether they are dropped or kept, approved, for the next activation.
#include <set>

#include "CrashReporter/CRKReport.h"
#include "DKCrashManagerKeys.h"
#include "DKKitValues.h"
#include "DistKit/DKCrashAttachment.h"
#include "DistKit/DKCrashManager.h"
#include "DistKit/DKCrashReportTextFormatter.h"
#include "DistKit/DKKitClient.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitLog.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUUID.h"
#include "FoundationNetworking/NSURLConnectionCollector.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"

namespace {

// The same text goes into the Content-type header, the framing of each part and the closing line,
// so the three cannot drift apart.
constexpr char kBoundary[] = "----FOO";

// Appends text for a CDATA section: every "]]>" closes the section after "]]" and opens a new one
// for ">", so the text reads back unchanged.
void appendCDATAEscaped(std::string& out, std::string_view text) {
    constexpr std::string_view end = "]]>";
    size_t from = 0;
    for (size_t at = text.find(end); at != std::string_view::npos; at = text.find(end, from)) {
        out.append(text.substr(from, at - from));
        // For example "a]]>b" is written as "a]]]]><![CDATA[>b": the first section holds "a]]" and
        // the second holds ">b", which a parser joins again.
        out.append("]]]]><![CDATA[>");
        from = at + end.size();
    }
    // The rest after the last match. Text without "]]>" skips the loop and is copied whole from
    // here.
    out.append(text.substr(from));
}

using DKKitValues::infoString;

// Filled per report in sendCrashReports. The strings stay empty when the meta file is missing or
// unreadable, and the matching elements are then written empty rather than left out.
struct ReportValues {
    std::string userID, userName, contact, applicationLog;
};

}  // namespace

std::string DKCrashManager::extractAppUUIDs(const CRKReport& report) const {
    std::string uuids;
    for (const auto& image : DKCrashReportTextFormatter::arrayOfAppUUIDsForCrashReport(report)) {
        if (image.uuid.empty() || image.arch.empty()) continue;
        uuids += "<uuid type=\"" + image.type + "\" arch=\"" + image.arch + "\">" + image.uuid + "</uuid>";
    }
    return uuids;
}

// Walks crashFiles_ once, adding one <crash> element per readable report and collecting
// attachments on the side, then hands both to postXML. The list is pruned and the settings are
// saved before anything is sent.
void DKCrashManager::sendCrashReports() {
    // The reports go straight into the document: "<crashes>" + the reports + "</crashes>".
    constexpr std::string_view kOpen = "<crashes>";
    // The string starts with the opening tag alone, so its size compared with kOpen tells later
    // whether any report was added.
    std::string crashes(kOpen);
    std::vector<AttachmentEntry> attachments;
    if (crashFiles_.empty()) {
        saveSettings();
        return;
    }

    const std::string applicationName = infoString("CFBundleExecutable");
    const std::string senderVersion = infoString("CFBundleVersion");
    const std::string platform = getDevicePlatform();
    const std::string installString = dk_appAnonID().value_or("");

    // Reports that prove empty or unparsable are removed for good; they leave the list below too, or a
    // later scan (which skips listed paths) would keep answering that reports are pending.
    std::set<std::string> dropped;
    // The loop goes by index because the index also names the attachment. The entry itself must
    // stay in place while path refers to it.
    for (size_t i = 0; i < crashFiles_.size(); ++i) {
        const std::string& path = crashFiles_[i];
        const auto crashData = fileManager_->contentsAtPath(path);
        if (!crashData || crashData->length() == 0) {
            removeReportFiles(path);
            dropped.insert(path);
            continue;
        }
        // Shared by the report parser and the meta data parser below, so the meta data log line
        // prints whatever was stored here last, or nothing when no parser set it.
        std::shared_ptr<NSError> error;
        const auto report = CRKReport::reportWithData(*crashData, &error);
        if (!report) {
            DKKitLog("WARNING", "Could not parse crash report");
            removeReportFiles(path);
            dropped.insert(path);
            continue;
        }

        ReportValues values;
        const auto metaData = fileManager_->contentsAtPath(path + ".meta");
        const auto metaDict =
            as<NSDictionary>(metaData ? NSPropertyListSerialization::propertyListWithData(
                                            metaData, NSPropertyListMutableContainers, nullptr, &error)
                                      : nullptr);
        // The keychain values and the attachment are looked up only when the .meta file parses as
        // a dictionary. Otherwise the report is still sent, without them.
        if (metaDict) {
            values.userName = stringValueFromKeychainForKey(keychainKey(path, kDKCrashMetaUserName)).value_or("");
            values.contact = stringValueFromKeychainForKey(keychainKey(path, kDKCrashMetaUserEmail)).value_or("");
            values.userID = stringValueFromKeychainForKey(keychainKey(path, kDKCrashMetaUserID)).value_or("");
            if (const auto log = as<NSString>(metaDict->objectForKey(kDKCrashMetaApplicationLog))) {
                values.applicationLog = log->text();
            }
            if (auto attachment = attachmentForCrashReport(path)) {
                // The index is the position in crashFiles_ before pruning, so numbers can have
                // gaps. If report 0 is dropped and report 1 has an attachment, its part is named
                // "attachment1".
                attachments.push_back({static_cast<unsigned long>(i), std::move(attachment)});
            }
        } else {
            DKKitLog("ERROR", "Reading crash meta data. %@", error);
        }

        const auto applicationInfo = report->applicationInfo();
        const auto systemInfo = report->systemInfo();
        const auto crashLog = DKCrashReportTextFormatter::stringValueForCrashReport(*report, installString);

        std::string& xml = crashes;
        xml += "<crash><applicationname>";
        xml += applicationName;
        xml += "</applicationname><uuids>";
        xml += extractAppUUIDs(*report);
        xml += "</uuids><bundleidentifier>";
        // A report without this section gives an empty element; the element itself is always
        // present.
        xml += applicationInfo ? applicationInfo->applicationIdentifier() : std::string();
        xml += "</bundleidentifier><systemversion>";
        xml += systemInfo ? systemInfo->operatingSystemVersion() : std::string();
        xml += "</systemversion><platform>";
        xml += platform;
        xml += "</platform><senderversion>";
        xml += senderVersion;
        xml += "</senderversion><version>";
        xml += applicationInfo ? applicationInfo->applicationVersion() : std::string();
        xml += "</version><uuid>";
        if (const auto uuid = report->uuidRef()) xml += uuid->UUIDString()->text();
        xml += "</uuid><log><![CDATA[";
        appendCDATAEscaped(xml, crashLog);
        xml += "]]></log><userid>";
        xml += values.userID;
        xml += "</userid><username>";
        xml += values.userName;
        xml += "</username><contact>";
        xml += values.contact;
        xml += "</contact><installstring>";
        xml += installString;
        xml += "</installstring><description><![CDATA[";
        appendCDATAEscaped(xml, values.applicationLog);
        xml += "]]></description></crash>";

        // Marked before the request goes out and before saveSettings below, so the approval does
        // not depend on what the server answers.
        approvedCrashReports_[path] = true;
    }
    // Done after the loop: erasing inside it would shift the indexes and leave path referring to a
    // moved or destroyed string.
    if (!dropped.empty()) std::erase_if(crashFiles_, [&](const std::string& path) { return dropped.contains(path); });

    saveSettings();

    if (crashes.size() == kOpen.size()) {
        // Nothing left to send: clear the flag, so that the next activation looks again.
        sendingInProgress_ = false;
        return;
    }
    // Logged before the closing tag is added and with the opening tag cut off, so the log shows
    // the reports alone.
    DKKitLog("INFO", "Sending crash reports:\n%@", std::string_view(crashes).substr(kOpen.size()));
    crashes += "</crashes>";
    postXML(std::move(crashes), attachments);
}

// Takes the document by value so that its memory can be given up halfway through. With an address
// that does not parse, no request is made and only the progress flag is cleared.
void DKCrashManager::postXML(std::string xml, const std::vector<AttachmentEntry>& attachments) {
    // The path begins with "api/" and is joined without a separator, so serverURL() has to end
    // with a slash.
    const std::string address =
        NSString::stringWithFormat("%@api/2/apps/%@/crashes?sdk=%@&sdk_version=%@&feedbackEnabled=no", serverURL(),
                                   encodedAppIdentifier(), "DistKit", "3.5.5")
            ->text();
    const auto url = NSURL::URLWithString(address);

    if (url) {
        const auto request = NSMutableURLRequest::requestWithURL(url);
        request->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
        request->setTimeoutInterval(15.0);
        request->setHTTPMethod("POST");
        request->setValueForHTTPHeaderField(NSString::stringWithText("DistKit/iOS"), "User-Agent");
        request->setValueForHTTPHeaderField(NSString::stringWithText("gzip"), "Accept-Encoding");
        request->setValueForHTTPHeaderField(NSString::stringWithFormat("multipart/form-data; boundary=%@", kBoundary),
                                            "Content-type");

        // The document's part is the kit client's framing of it ("xml", "crash.xml", "text/xml"): its head,
        // the document and its closing CR LF. The document goes into the body straight from its string, which
        // is released at once: the reports can be large, and a part of its own would copy them twice more.
        const auto framing =
            DKKitClient::dataWithPostValue(nullptr, "xml", "text/xml", kBoundary, std::string("crash.xml"));
        // A view into framing, as are head and tail, so framing must stay alive until the tail has
        // been appended.
        const std::string_view frame = framing->view();
        // With no data the framing is the part's head followed directly by CR LF. Cutting off the
        // last two bytes gives the place where the document belongs.
        const std::string_view head = frame.substr(0, frame.size() - 2), tail = frame.substr(frame.size() - 2);
        // The parts are built before the body so that their lengths are known and the body can be
        // reserved in one go.
        std::vector<std::shared_ptr<NSData>> attachmentParts;
        for (const auto& entry : attachments) {
            const auto& attachment = *entry.attachment;
            attachmentParts.push_back(
                DKKitClient::dataWithPostValue(attachment.attachmentData(), "attachment" + std::to_string(entry.index),
                                               attachment.contentType(), kBoundary, attachment.filename()));
        }
        // With the boundary above this is CR LF, "------FOO--", CR LF: two dashes in front of the
        // boundary and two behind it mark the end of the whole body.
        const std::string closing = NSString::stringWithFormat("\r\n--%@--\r\n", kBoundary)->text();
        // frame.size() already covers head and tail, so the sum is the exact size of the finished
        // body.
        size_t length = frame.size() + xml.size() + closing.size();
        for (const auto& part : attachmentParts) length += part->length();
        const auto postBody = NSMutableData::dataWithCapacity(length);
        postBody->appendString(head);
        postBody->appendString(xml);
        // Swapping with an empty string frees the buffer; clear() may keep the capacity allocated.
        std::string().swap(xml);
        postBody->appendString(tail);
        for (auto& part : attachmentParts) {
            postBody->appendData(*part);
            // Each part is released as soon as it is copied, so the attachments are not all held
            // twice until the end.
            part.reset();
        }
        postBody->appendString(closing);
        request->setHTTPBody(postBody);

        // Replaces the code left by an earlier upload. It also stands when the response is not an
        // HTTP one, in which case uploadDidFinish judges by the body length.
        statusCode_ = 200;
        // The callback holds a strong reference, so the manager is still there when the answer
        // arrives.
        const auto self = strongSelf();
        upload_ = NSURLConnectionCollector::collectRequest(
            request, NSDefaultRunLoopMode, [self](const auto& response, const auto& data, const auto& error) {
                if (const auto http = as<NSHTTPURLResponse>(response)) self->statusCode_ = http->statusCode();
                if (error) {
                    self->uploadDidFail(error);
                } else {
                    self->uploadDidFinish(data);
                }
            });
    }

    if (url) {
        // The delegate hears of the upload after the request has been handed over, and not at all
        // when the address did not parse.
        if (const auto crashDelegate = delegate()) crashDelegate->crashManagerWillSendCrashReport(*this);
        DKKitLog("INFO", "Sending crash reports started.");
    } else {
        DKKitLog("INFO", "Sending crash reports could not start!");
        // No answer will come to clear the flag through finishUpload, so it is cleared here.
        sendingInProgress_ = false;
    }
}

void DKCrashManager::tellDidFail(const std::shared_ptr<NSError>& error) {
    if (const auto crashDelegate = delegate()) crashDelegate->crashManagerDidFailWithError(*this, error);
}

void DKCrashManager::finishUpload() { sendingInProgress_ = false; }

// The reports are left alone, since nothing shows that the server took them. The progress flag
// falls only after the delegate has been told.
void DKCrashManager::uploadDidFail(const std::shared_ptr<NSError>& error) {
    tellDidFail(error);
    DKKitLog("ERROR", "%@", error ? error->localizedDescription() : nullptr);
    finishUpload();
}

// Sorts the answer into three cases. A code from 200 to 399 with a body means accepted, 400 means
// refused for good, and the rest is a failure that keeps the reports. A 200 with an empty body
// therefore counts as a failure.
void DKCrashManager::uploadDidFinish(const std::shared_ptr<NSData>& body) {
    const size_t bodyLength = body ? body->length() : 0;
    if (statusCode_ >= 200 && statusCode_ < 400 && bodyLength > 0) {
        cleanCrashReports();
        // The answer is only logged.
        std::shared_ptr<NSError> error;
        const id answer =
            NSPropertyListSerialization::propertyListWithData(body, NSPropertyListMutableContainers, nullptr, &error);
        DKKitLog("INFO", "Received API response: %@", answer);
        if (const auto crashDelegate = delegate()) crashDelegate->crashManagerDidFinishSendingCrashReport(*this);
    } else if (statusCode_ == 400) {
        // The server refuses this app version, so the same reports would be refused again; they
        // are removed as after a success.
        cleanCrashReports();
        const auto error =
            NSError::errorWithDescription(DKCrashReporterErrorDomain, DKCrashAPIAppVersionRejected,
                                          "The server rejected receiving crash reports for this app version!");
        tellDidFail(error);
        DKKitLog("ERROR", "%@", error->localizedDescription());
    } else {
        // The body length picks the error: 500 with a body reports the status code, while 500 or
        // 200 without one reports an empty response. No report is removed on this path.
        const auto error =
            bodyLength > 0
                ? NSError::errorWithDescription(
                      DKCrashReporterErrorDomain, DKCrashAPIErrorWithStatusCode,
                      NSString::stringWithFormat("Sending failed with status code: %li", statusCode_)->text())
                : NSError::errorWithDescription(DKCrashReporterErrorDomain, DKCrashAPIReceivedEmptyResponse,
                                                "Sending failed with an empty response!");
        tellDidFail(error);
        DKKitLog("ERROR", "%@", error->localizedDescription());
    }
    finishUpload();
}
