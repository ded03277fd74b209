// The app-log queue: log lines that the app uploads to the apps API
// ("V1/Config/AppLogger"), one at a time and oldest first, whenever the device
// is online. A line leaves the queue only once the backend has accepted it.
// The queue survives restarts in the property-list file "log_entries.plist" of
// the Application Support folder: every change is written there at the latest
// 10 s later, and at once when the app resigns active or terminates.
//
// Everything runs on the main thread: the broadcasts, the save timer (main run
// loop) and the upload's callback. At most one upload is under way at a time.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class NSMutableArray;
class NSTimer;

// The queue file: the first Application Support folder (tilde expanded) joined
// with "log_entries.plist".
std::string ORBLogEntriesFilePath();

class ORBLogManager : public NSObject {
    struct Private {};

public:
    // Makes the shared instance. The app's start-up calls it first thing in
    // main, so that the queue is loaded and sending from the start; nothing
    // makes the instance before main (it would run before a test has set its
    // home folder, in an order C++ does not fix).
    static void load();
    // The shared instance, made on first use and kept until the process ends.
    static std::shared_ptr<ORBLogManager> instance();
    // A queue of its own, set up as the shared one is: observes the
    // application's will-resign-active and will-terminate broadcasts (save)
    // and "networkConnection" (send), loads the queue file and starts sending.
    static std::shared_ptr<ORBLogManager> make();
    explicit ORBLogManager(Private);
    ~ORBLogManager() override;

    // Appends the line, saves within 10 s and tries to send. A nil line is
    // refused with a log line.
    void addLogEntry(const std::shared_ptr<NSString>& entry);
    // Uploads the first entry unless one is under way, the queue is empty or
    // the device is offline.
    void sendAvailableEntry();
    // The observer of "networkConnection": sendAvailableEntry.
    void networkConnectionChanged();
    // Saves in 10 s, unless a save is already pending (see the .cpp).
    void saveToFileAfterTimeout();
    // Stops a pending save and writes the queue now.
    void saveToFile();
    // Reads the queue file into entries.
    void loadFromFile();
    // Observes will-resign-active and will-terminate with saveToFile.
    void saveToFileOnBackgroundOrExit();
    // Observes "networkConnection" with networkConnectionChanged.
    void sendEntriesIfOnline();

    // The queue, oldest first.
    std::shared_ptr<NSMutableArray> entries() const { return entries_; }
    void setEntries(const std::shared_ptr<NSMutableArray>& entries) { entries_ = entries; }
    // The pending save, or nil.
    std::shared_ptr<NSTimer> saveTimer() const { return saveTimer_; }
    void setSaveTimer(const std::shared_ptr<NSTimer>& timer) { saveTimer_ = timer; }
    // YES while an upload is under way.
    bool isSendingEntry() const { return isSendingEntry_; }
    void setIsSendingEntry(bool sending) { isSendingEntry_ = sending; }

    std::string className() const override { return "ORBLogManager"; }

private:
    std::shared_ptr<ORBLogManager> selfManager() { return std::static_pointer_cast<ORBLogManager>(self()); }
    // Drops the empty lines at the head of the queue; false when the queue is empty then.
    bool dropEmptyHead();
    void uploadFinished(bool success, const std::shared_ptr<NSString>& entry);

    std::shared_ptr<NSMutableArray> entries_;
    std::shared_ptr<NSTimer> saveTimer_;
    bool isSendingEntry_ = false;
};
