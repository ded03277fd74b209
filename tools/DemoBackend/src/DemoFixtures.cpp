/*
 * Reads the JSON fixtures of a folder, checks their shape and fills in the "${...}" placeholders
 * of their texts. A load first gathers the contents of the folder's files and compares them with
 * those of the last load, kept per folder for the whole process behind a mutex; on a match it
 * hands out a copy, otherwise it parses and checks anew. The airports' UTC offsets are read first,
 * because the trial rendering that follows looks them up. Faults are raised as exceptions that
 * name the file. Rendering builds a new tree and leaves the stored one with its placeholders for
 * the next answer.
 */
#include "DemoFixtures.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "DemoBackend/DemoBackend.h"
#include "DemoTravel.h"

using nlohmann::json;

void demoFixtureFault(const std::string& file, const std::string& fault) {
    throw std::runtime_error("demo fixture " + file + ": " + fault);
}

json demoReadFixture(const std::string& folder, const std::string& file) {
    std::ifstream stream(folder + "/" + file, std::ios::binary);
    if (!stream) demoFixtureFault(folder + "/" + file, "cannot be read");
    std::stringstream text;
    text << stream.rdbuf();
    // With exceptions switched off, malformed text gives a discarded value, so it ends in the same
    // fault, with the file's name, as JSON of another type.
    json value = json::parse(text.str(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) demoFixtureFault(file, "is no JSON object");
    return value;
}

namespace {

[[noreturn]] void fail(const std::string& file, const std::string& fault) { demoFixtureFault(file, fault); }

json readJSON(const std::string& folder, const std::string& file) { return demoReadFixture(folder, file); }

// The array under `key` of a fixture; every element an object.
const json& arrayOf(const json& fixture, const std::string& file, const char* key) {
    // The returned reference points into `fixture`, which must therefore outlive it. Some callers
    // drop the result and use the call just for its checks.
    auto found = fixture.find(key);
    if (found == fixture.end() || !found->is_array()) fail(file, std::string("has no array \"") + key + "\"");
    for (const auto& element : *found)
        if (!element.is_object()) fail(file, std::string("holds an element of \"") + key + "\" that is no object");
    return *found;
}

// A signed sum of amounts with units: "+26h", "-3h", "+1d2h30m", "-90s".
std::optional<std::chrono::seconds> offsetNamed(const std::string& text) {
    // The shortest offset has a sign, a digit and a unit, so "+5" is refused here.
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
    // Each round reads one run of digits and its unit: "+1d2h30m" adds 86400, 7200 and 1800 to
    // make 95400 seconds. Units may come in any order and may repeat.
    long long total = 0;
    std::size_t i = 1;
    while (i < text.size()) {
        std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        // Refuses a unit without digits, digits without a unit and more than nine digits; the last
        // keeps stoll from overflowing.
        if (i == start || i == text.size() || i - start > 9) return std::nullopt;
        long long amount = std::stoll(text.substr(start, i - start));
        switch (text[i++]) {
            case 'd':
                total += amount * 86400;
                break;
            case 'h':
                total += amount * 3600;
                break;
            case 'm':
                total += amount * 60;
                break;
            case 's':
                total += amount;
                break;
            default:
                return std::nullopt;
        }
    }
    // The sign holds for the whole sum: "-1h30m" is -5400 seconds, not an hour back and half an
    // hour forward.
    return std::chrono::seconds(text[0] == '-' ? -total : total);
}

std::string renderedPlaceholder(const std::string& name, const DemoRendering& rendering) {
    if (name == "base") return rendering.baseURL;
    if (name == "pictures") return rendering.picturesURL;
    if (name == "portal") return rendering.portalURL;
    // "utc", "utc:<offset>", "local:<airport>", "local:<airport>:<offset>"
    std::vector<std::string> parts;
    // Splits the name at its colons: "local:OSL:-3h" gives "local", "OSL" and "-3h". Even a name
    // without a colon gives one part, so parts[0] exists below.
    std::size_t start = 0;
    while (true) {
        auto colon = name.find(':', start);
        parts.push_back(name.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    int utcOffset = 0;
    // The index at which the optional offset would stand: 1 after "utc", 2 after "local" and its
    // airport.
    std::size_t offsetPart;
    if (parts[0] == "utc" && parts.size() <= 2) {
        offsetPart = 1;
    } else if (parts[0] == "local" && parts.size() >= 2 && parts.size() <= 3) {
        if (!rendering.utcOffsetMinutes) throw std::runtime_error("no airports for ${" + name + "}");
        auto airport = rendering.utcOffsetMinutes->find(parts[1]);
        if (airport == rendering.utcOffsetMinutes->end())
            throw std::runtime_error("unknown airport in ${" + name + "}");
        utcOffset = airport->second;
        offsetPart = 2;
    } else {
        throw std::runtime_error("unknown placeholder ${" + name + "}");
    }
    std::chrono::seconds shift{0};
    if (parts.size() > offsetPart) {
        auto offset = offsetNamed(parts[offsetPart]);
        if (!offset) throw std::runtime_error("malformed offset in ${" + name + "}");
        shift = *offset;
    }
    // The two offsets do different work: `shift` moves the instant itself, while `utcOffset`, in
    // minutes, is handed on for the clock it is written in and stays 0 for "utc".
    return demoServerDateText(rendering.now + shift, utcOffset);
}

std::string renderedText(const std::string& text, const DemoRendering& rendering) {
    std::string out;
    std::size_t position = 0;
    while (true) {
        auto open = text.find("${", position);
        if (open == std::string::npos) break;
        // The first closing brace ends the placeholder, so one cannot be nested in another.
        auto close = text.find('}', open + 2);
        if (close == std::string::npos) throw std::runtime_error("unterminated placeholder in \"" + text + "\"");
        out.append(text, position, open - position);
        // The filled-in text goes straight to `out` and is not searched again, so a "${" inside a
        // value stays as it is.
        out += renderedPlaceholder(text.substr(open + 2, close - open - 2), rendering);
        position = close + 1;
    }
    out.append(text, position, std::string::npos);
    return out;
}

}  // namespace

std::optional<int> demoUTCOffsetMinutes(const std::string& text) {
    auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
    // The length is tested first, so that the digit checks cannot read past the end of a shorter
    // text.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || !digit(1) || !digit(2) || text[3] != ':' ||
        !digit(4) || !digit(5))
        return std::nullopt;
    // "+05:30" gives 5 and 30, hence 330 minutes; "-05:00" gives -300, the sign being applied to
    // the total.
    int hours = (text[1] - '0') * 10 + (text[2] - '0'), minutes = (text[4] - '0') * 10 + (text[5] - '0');
    if (hours > 14 || minutes > 59) return std::nullopt;
    int total = hours * 60 + minutes;
    return text[0] == '-' ? -total : total;
}

// Walks the tree recursively. Texts are rendered, while object keys, numbers, booleans and null
// are copied unchanged.
json demoRendered(const json& value, const DemoRendering& rendering) {
    switch (value.type()) {
        case json::value_t::string:
            return renderedText(value.get_ref<const std::string&>(), rendering);
        case json::value_t::object: {
            json out = json::object();
            for (const auto& [key, element] : value.items()) out[key] = demoRendered(element, rendering);
            return out;
        }
        case json::value_t::array: {
            json out = json::array();
            for (const auto& element : value) out.push_back(demoRendered(element, rendering));
            return out;
        }
        default:
            return value;
    }
}

namespace {

// The names and contents of every file under the folder, in one text; nullopt when one cannot be read
// (the load then reports what it needs and cannot read).
std::optional<std::string> fixtureFilesText(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code fault;
    // The error_code forms report a fault instead of throwing, and the loop stops at the first
    // one. A folder that does not exist ends here too.
    for (fs::recursive_directory_iterator entry(folder, fault), end; !fault && entry != end; entry.increment(fault))
        if (!entry->is_directory(fault)) files.push_back(entry->path());
    if (fault) return std::nullopt;
    // A directory is listed in no fixed order; without sorting, unchanged files could give a
    // different text and miss the stored load.
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto& file : files) {
        std::ifstream stream(file, std::ios::binary);
        if (!stream) return std::nullopt;
        std::stringstream content;
        content << stream.rdbuf();
        const std::string body = content.str();
        // The name and the size in front of each body mark where it ends, so bytes moved from one
        // file to the next change the text.
        text += file.string() + '\n' + std::to_string(body.size()) + '\n' + body;
    }
    return text;
}

}  // namespace

DemoFixtures DemoFixtures::load(const std::string& folder) {
    struct Loaded {
        std::string files;
        DemoFixtures fixtures;
    };
    // Shared by the process, with one entry per folder spelling. The full text is kept and
    // compared, so a match is exact and does not rest on file times or a hash.
    static std::mutex mutex;
    static std::map<std::string, Loaded> loads;
    auto files = fixtureFilesText(folder);
    // Goes past the stored loads, so that loadFiles can raise the fault naming the file it needed.
    if (!files) return loadFiles(folder);
    {
        // The lock covers the lookup and the copying of the result but not the slow parsing below.
        // Two threads may thus both load a changed folder; the later one replaces the entry.
        std::lock_guard<std::mutex> lock(mutex);
        auto found = loads.find(folder);
        if (found != loads.end() && found->second.files == *files) return found->second.fixtures;
    }
    DemoFixtures fixtures = loadFiles(folder);
    std::lock_guard<std::mutex> lock(mutex);
    // The store keeps a copy of its own, so bookings and check-ins changed later by one backend do
    // not reach the next load.
    loads[folder] = Loaded{std::move(*files), fixtures};
    return fixtures;
}

DemoFixtures DemoFixtures::loadFiles(const std::string& folder) {
    DemoFixtures fixtures;

    json destinations = readJSON(folder, "destinations.json");
    // The cast is valid because `destinations` itself is not const; it is needed to take
    // "UtcOffset" out of each airport in place.
    for (auto& airport : const_cast<json&>(arrayOf(destinations, "destinations.json", "DestinationList"))) {
        std::string code = airport.value("IataAirportCode", "");
        auto offset = demoUTCOffsetMinutes(airport.value("UtcOffset", ""));
        if (code.empty() || !offset)
            fail("destinations.json", "airport \"" + code + "\" lacks a code or a UtcOffset \"+hh:mm\"");
        fixtures.utcOffsetMinutes[code] = *offset;
        airport.erase("UtcOffset");  // the server's own knowledge, no answer key
    }
    fixtures.destinations = std::move(destinations);

    json users = readJSON(folder, "users.json");
    for (const auto& entry : arrayOf(users, "users.json", "Users")) {
        DemoUser user;
        user.password = entry.value("Password", "");
        user.hashToken = entry.value("HashToken", "");
        user.blocked = entry.value("Blocked", false);
        user.profile = entry.value("Profile", json());
        // The object check has to stand first: userName() calls value() on the profile, which
        // throws a JSON type error for anything but an object.
        if (!user.profile.is_object() || user.userName().empty() || user.password.empty() || user.hashToken.empty())
            fail("users.json", "a user lacks \"Password\", \"HashToken\" or a \"Profile\" with \"UserName\"");
        if (auto age = entry.find("RevalidateAfter"); age != entry.end()) {
            // An age without a sign: "30s", "1h30m"; "0s" asks again right after the log-in.
            const std::string text = age->is_string() ? age->get<std::string>() : std::string();
            // The plus sign makes the age readable for offsetNamed: "1h30m" becomes "+1h30m", 5400
            // seconds. A text with its own sign is left unread and so ends in the fault below.
            // Without the key the field stays empty, which means never.
            if (!text.empty() && text[0] != '+' && text[0] != '-') user.revalidateAfter = offsetNamed("+" + text);
            if (!user.revalidateAfter)
                fail("users.json",
                     "the \"RevalidateAfter\" of " + user.userName() + " is no age such as \"30s\" or \"1h30m\"");
        }
        // The app keeps these itself; an answer carrying them would overwrite its state.
        for (const char* key : {"LoggedIn", "History", "TicketSummaries", "HashToken"})
            if (user.profile.contains(key))
                fail("users.json", "the profile of " + user.userName() + " holds \"" + key + "\"");
        fixtures.users.push_back(std::move(user));
    }

    fixtures.configuration = readJSON(folder, "configuration.json");
    // Called for its check alone, as are the next two; the result is dropped.
    arrayOf(fixtures.configuration, "configuration.json", "ConfigProperties");
    fixtures.countries = readJSON(folder, "countries.json");
    arrayOf(fixtures.countries, "countries.json", "CountryDataList");
    fixtures.notifications = readJSON(folder, "notifications.json");
    arrayOf(fixtures.notifications, "notifications.json", "Notifications");

    // Every placeholder must render, so that a fault shows at start and not in an answer.
    const DemoRendering probe = DemoRendering::probe(fixtures.utcOffsetMinutes);
    // Pairs each tree with its file name, as a rendering fault names the placeholder but not the
    // file. The probe points to the fixtures' own offsets, so these must have been filled by now.
    const std::pair<const char*, const json*> rendered[] = {{"configuration.json", &fixtures.configuration},
                                                            {"countries.json", &fixtures.countries},
                                                            {"destinations.json", &fixtures.destinations},
                                                            {"notifications.json", &fixtures.notifications}};
    for (const auto& [file, value] : rendered) {
        try {
            (void)demoRendered(*value, probe);
        } catch (const std::runtime_error& error) {
            fail(file, error.what());
        }
    }
    for (const auto& user : fixtures.users) {
        try {
            (void)demoRendered(user.profile, probe);
        } catch (const std::runtime_error& error) {
            fail("users.json", error.what());
        }
    }
    // Runs last, when the users and the airports' offsets are in place in `fixtures`.
    demoLoadTravelFixtures(folder, fixtures);
    return fixtures;
}
