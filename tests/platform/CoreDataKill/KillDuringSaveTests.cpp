// A process killed in the middle of a save: the saving child (children/
// CoreDataSaver.cpp) writes the ledger store in a loop and tells the test when
// to kill it; the store must then open, pass SQLite's integrity check and hold
// exactly the last save the child reported or the one after it, with every
// count of the ledger model in step with its rows. The same file goes through
// several kills at different moments of the save loop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "SaverModel.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace {

// The reading end of the child's report FIFO. The test keeps a writing end
// open too, so the FIFO never reads as ended before the child has opened it.
class Reports {
public:
    explicit Reports(const std::string& path)
        : read_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)), keep_(::open(path.c_str(), O_WRONLY | O_NONBLOCK)) {}
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;
    ~Reports() {
        if (read_ >= 0) ::close(read_);
        if (keep_ >= 0) ::close(keep_);
    }

    bool isOpen() const { return read_ >= 0 && keep_ >= 0; }

    // The next line, waiting for it up to the limit; nullopt when none came.
    std::optional<std::string> next(std::chrono::milliseconds limit) {
        for (;;) {
            if (auto line = takeLine()) return line;
            pollfd wait{read_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
            if (!fill()) return std::nullopt;
        }
    }

    // The lines written so far, without waiting.
    std::vector<std::string> rest() {
        while (fill()) {}
        std::vector<std::string> lines;
        while (auto line = takeLine()) lines.push_back(*line);
        return lines;
    }

private:
    bool fill() {
        char chunk[4096];
        ssize_t n = ::read(read_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    std::optional<std::string> takeLine() {
        auto end = buffer_.find('\n');
        if (end == std::string::npos) return std::nullopt;
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
    }

    int read_;
    int keep_;
    std::string buffer_;
};

long long number(const std::shared_ptr<NSManagedObject>& object, const std::string& key) {
    auto value = as<NSNumber>(object->valueForKey(key));
    return value ? value->longLongValue() : -1;
}

std::shared_ptr<NSPersistentStoreCoordinator> openLedger(const std::string& path, std::shared_ptr<NSError>* error) {
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(saver::model());
    if (!coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, NSURL::fileURLWithPath(path), nullptr,
                                                 error))
        return nullptr;
    return coordinator;
}

std::shared_ptr<NSManagedObjectContext> contextOn(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator) {
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

std::vector<std::shared_ptr<NSManagedObject>> all(const std::shared_ptr<NSManagedObjectContext>& context,
                                                  const std::string& entity) {
    std::shared_ptr<NSError> error;
    auto results = context->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(entity), &error);
    EXPECT_TRUE(results) << entity << ": " << (error ? error->descriptionText() : "");
    std::vector<std::shared_ptr<NSManagedObject>> objects;
    if (results)
        for (const auto& element : *results) objects.push_back(as<NSManagedObject>(element));
    return objects;
}

// The ledger store with no rounds and its five tags.
void makeStore(const std::string& path) {
    std::shared_ptr<NSError> error;
    auto coordinator = openLedger(path, &error);
    ASSERT_TRUE(coordinator) << error->descriptionText();
    auto context = contextOn(coordinator);
    auto ledger = NSEntityDescription::insertNewObjectForEntityForName("Ledger", context);
    for (const char* key : {"rounds", "batches", "items"}) ledger->setValueForKey(NSNum(0), key);
    for (int i = 0; i < 5; ++i)
        NSEntityDescription::insertNewObjectForEntityForName("Tag", context)
            ->setValueForKey(NSStr("t" + std::to_string(i)), "name");
    ASSERT_TRUE(context->save(&error)) << error->descriptionText();
}

std::string integrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        } else {
            result = sqlite3_errmsg(db);
        }
        sqlite3_finalize(statement);
    } else {
        result = "cannot open";
    }
    sqlite3_close(db);
    return result;
}

// Checks that every count of the ledger model agrees with the rows and gives
// the ledger's rounds (-1 when the store cannot be read).
long long checkedRounds(const std::string& path) {
    std::shared_ptr<NSError> error;
    auto coordinator = openLedger(path, &error);
    EXPECT_TRUE(coordinator) << error->descriptionText();
    if (!coordinator) return -1;
    auto context = contextOn(coordinator);
    auto ledgers = all(context, "Ledger");
    EXPECT_EQ(ledgers.size(), 1u);
    if (ledgers.size() != 1) return -1;
    const auto& ledger = ledgers[0];
    auto batches = all(context, "Batch");
    auto items = all(context, "Item");
    EXPECT_EQ(static_cast<long long>(batches.size()), number(ledger, "batches"));
    EXPECT_EQ(static_cast<long long>(items.size()), number(ledger, "items"));
    EXPECT_EQ(all(context, "Tag").size(), 5u);
    for (const auto& batch : batches) {
        SCOPED_TRACE("batch " + std::to_string(number(batch, "number")));
        auto members = as<NSOrderedSet>(batch->valueForKey("items"));
        EXPECT_TRUE(members);
        if (!members) continue;
        EXPECT_EQ(static_cast<long long>(members->count()), number(batch, "count"));
        long long total = 0;
        for (std::size_t i = 0; i < members->count(); ++i) {
            auto item = as<NSManagedObject>(members->objectAtIndex(i));
            EXPECT_EQ(number(item, "position"), static_cast<long long>(i));
            EXPECT_EQ(item->valueForKey("batch"), batch);
            total += number(item, "value");
        }
        EXPECT_EQ(total, number(batch, "total"));
        auto tags = as<NSSet>(batch->valueForKey("tags"));
        EXPECT_TRUE(tags);
        if (tags) {
            EXPECT_EQ(static_cast<long long>(tags->count()), number(batch, "tagCount"));
        }
    }
    for (const auto& item : items) EXPECT_TRUE(item->valueForKey("batch")) << "an item without its batch";
    return number(ledger, "rounds");
}

}  // namespace

TEST(StoreKilledDuringSave, OpensWithTheLastReportedSaveOrTheNextOne) {
    TemporaryFolder folder("wayminder-kill");
    const std::string store = folder.path() + "/Ledger.sqlite", fifo = folder.path() + "/report";
    makeStore(store);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    long long rounds = 0;
    // Each child is cued to be killed a few milliseconds after the save of one
    // of its rounds begins: the kills land at different places of different
    // saves, and from a second round on after saves it has reported.
    struct Cue {
        int round, delay;
    };
    for (Cue cue : {Cue{1, 0}, Cue{1, 2}, Cue{1, 7}, Cue{2, 0}, Cue{2, 4}, Cue{2, 13}, Cue{3, 1}, Cue{3, 21},
                    Cue{4, 30}, Cue{5, 42}}) {
        SCOPED_TRACE("killed " + std::to_string(cue.delay) + " ms into the save of round " + std::to_string(cue.round));
        Reports reports(fifo);
        ASSERT_TRUE(reports.isOpen());
        ChildProcess child(testChildPath("CoreDataSaver"),
                           {{store, fifo, std::to_string(cue.round), std::to_string(cue.delay)}, {}});
        std::vector<std::string> lines;
        for (;;) {
            // Only a guard against a hung child: the cue comes when the child gets there.
            auto line = reports.next(std::chrono::seconds(120));
            ASSERT_TRUE(line) << "the child gave no cue: " << child.wait(std::chrono::seconds(1)).describe();
            lines.push_back(*line);
            if (*line == "kill" || line->rfind("error", 0) == 0) break;
        }
        ::kill(child.pid(), SIGKILL);
        ChildResult result = child.wait(std::chrono::seconds(60));
        ASSERT_TRUE(result.killedBy(SIGKILL)) << result.describe();
        for (auto& line : reports.rest()) lines.push_back(std::move(line));

        long long reported = rounds;
        for (const auto& line : lines) {
            ASSERT_NE(line.rfind("error", 0), 0u) << line;
            if (line.rfind("saved ", 0) == 0) {
                long long saved = std::stoll(line.substr(6));
                EXPECT_EQ(saved, reported + 1) << "saves are reported in order";
                reported = saved;
            }
        }
        EXPECT_GE(reported, rounds + cue.round - 1) << "the saves before the cue round were reported";
        EXPECT_EQ(integrityCheck(store), "ok");
        long long now = checkedRounds(store);
        EXPECT_TRUE(now == reported || now == reported + 1)
            << "the store holds round " << now << ", the child reported " << reported;
        ASSERT_GE(now, rounds);
        rounds = now;
    }
    EXPECT_GT(rounds, 0) << "the child never saved";
}
