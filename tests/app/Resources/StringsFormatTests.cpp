// Every strings table of the app's bundle (each localisation) against the
// arguments the code passes to its texts: a format key's conversions match
// those arguments one for one, and a text that the code shows as it stands holds
// no conversion at all. So a wrong translation fails here instead of becoming a
// bad format call on the phone.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString+StringsFileFormat.h"
#include "Foundation/NSString.h"

namespace strings_format_tests {

namespace fs = std::filesystem;

// What a conversion takes. "%%" takes nothing and is no conversion.
enum class Argument { integer, real, object, cString, pointer };

struct Conversions {
    std::vector<Argument> arguments;  // by argument position
    std::string fault;                // empty when the text is a sound format
};

// The conversions of a printf format with the platform's "%@", in argument order
// (positional "%2$d" forms included).
Conversions conversionsOf(const std::string& text) {
    Conversions found;
    std::map<int, Argument> positional;
    int sequential = 0;
    bool numbered = false;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') continue;
        const size_t start = at++;
        if (at < text.size() && text[at] == '%') continue;
        int position = 0;
        size_t digits = at;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
        if (digits > at && digits < text.size() && text[digits] == '$') {
            position = std::stoi(text.substr(at, digits - at));
            at = digits + 1;
        }
        while (at < text.size() && std::string_view("-+ #0'").find(text[at]) != std::string_view::npos) ++at;
        while (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.')) ++at;
        if (at < text.size() && text[at] == '*') {
            found.fault = "a width taken from the arguments at " + std::to_string(start);
            return found;
        }
        while (at < text.size() && std::string_view("hlqjztL").find(text[at]) != std::string_view::npos) ++at;
        if (at >= text.size()) {
            found.fault = "an unfinished conversion at " + std::to_string(start);
            return found;
        }
        Argument argument;
        const char conversion = text[at];
        if (std::string_view("diouxXcC").find(conversion) != std::string_view::npos) {
            argument = Argument::integer;
        } else if (std::string_view("fFeEgGaA").find(conversion) != std::string_view::npos) {
            argument = Argument::real;
        } else if (conversion == '@') {
            argument = Argument::object;
        } else if (conversion == 's' || conversion == 'S') {
            argument = Argument::cString;
        } else if (conversion == 'p') {
            argument = Argument::pointer;
        } else {
            found.fault = std::string("the conversion '") + conversion + "' at " + std::to_string(start);
            return found;
        }
        if (position > 0) {
            numbered = true;
        } else {
            position = ++sequential;
        }
        if (const auto [known, added] = positional.emplace(position, argument); !added && known->second != argument) {
            found.fault = "argument " + std::to_string(position) + " is converted as two kinds";
            return found;
        }
    }
    if (numbered && sequential > 0) {
        found.fault = "positional and sequential conversions mixed";
        return found;
    }
    int expected = 1;
    for (const auto& [position, argument] : positional) {
        if (position != expected++) {
            found.fault = "argument " + std::to_string(expected - 1) + " is never converted";
            return found;
        }
        found.arguments.push_back(argument);
    }
    return found;
}

// The texts the code looks up, with the arguments it passes (none: shown as it stands).
const std::map<std::string, std::vector<Argument>>& argumentsTheCodePasses() {
    static const std::map<std::string, std::vector<Argument>> keys = {
        // The title bar's countdown: the minutes, already formatted, as text.
        {"APPBAR_COUNTDOWN_SHORT", {Argument::object}},
        // Times relative to now: one whole number each.
        {"COMMON_DAYS_AGO", {Argument::integer}},
        {"COMMON_HOUR_AGO", {Argument::integer}},
        {"COMMON_HOURS_AGO", {Argument::integer}},
        {"COMMON_MINUTE_AGO", {Argument::integer}},
        {"COMMON_MINUTES_AGO", {Argument::integer}},
        // The title's last update: the date and time, already formatted, as text.
        {"APPBAR_LAST_UPDATED", {Argument::object}},
        // Shown as they stand.
        {"COMMON_TODAY", {}},
        {"COMMON_TOMORROW", {}},
        {"COMMON_YESTERDAY", {}},
        {"COMMON_OK", {}},
        {"C_10_CLOSE", {}},
        {"LOADER_LOADING", {}},
        {"LOADER_PLEASE_WAIT", {}},
        {"ON", {}},
        {"OFF", {}},
        {"COMMON_TIME_UNTIL_DEPARTURE", {}},
        {"COMMON_TIME_UNTIL_FIRST_DEPARTURE", {}},
        {"APPBAR_NO_DATA", {}},
        {"APPBAR_OFFLINE", {}},
        {"APPBAR_FLIGHT_CANCELLED", {}},
        {"APPBAR_TAP_FOR_HELP", {}},
        // The tutorial's pages and the contact screen, shown as they stand.
        {"A_1A_INTRO", {}},
        {"A_1A_HEADER", {}},
        {"A_1A_TEXT", {}},
        {"A_1B_HEADER", {}},
        {"A_1B_TEXT", {}},
        {"A_1C_HEADER", {}},
        {"A_1C_TEXT", {}},
        {"A_1D_HEADER", {}},
        {"A_1D_TEXT", {}},
        {"A_1E_HEADER", {}},
        {"A_1E_TEXT", {}},
        {"A_1F_HEADER", {}},
        {"A_1F_TEXT", {}},
        {"D_22_CONTACT_US", {}},
        {"D_22_FACEBOOK", {}},
        {"D_22_TWITTER", {}},
        {"D_22_FACEBOOK_URL", {}},
        {"D_22_TWITTER_URL", {}},
        {"D_22_SELF_HELP", {}},
        {"D_22_CALL_CUSTOMER_CENTER", {}},
        {"D_22_PHONE_NORWAY", {}},
        {"D_22_PHONE_SWEDEN", {}},
        {"D_22_PHONE_DENMARK", {}},
        {"D_22_PHONE_FINLAND", {}},
        {"D_22_PHONE_INTERNATIONAL", {}},
        // The social network's account name, put into its app's address.
        {"D_22_TWITTER_NICK", {}},
        // The side menu's log-in row: the last and first name, then the points as a number object.
        {"D_15_NAME", {Argument::object, Argument::object}},
        {"D_15_ZEPHYR_POINTS", {Argument::object}},
        // The side menu's entries, shown as they stand.
        {"D_15_MY_RESERVATIONS", {}},
        {"D_15_ADD_RESERVATION", {}},
        {"D_15_CHECK_IN", {}},
        {"D_15_FLIGHT_STATUS", {}},
        {"D_15_CONTACT_US", {}},
        {"D_15_SETTINGS", {}},
        // The welcome screen, shown as they stand.
        {"B_4_WELCOME", {}},
        {"B_4_LOGIN_TEXT", {}},
        {"COMMON_LOG_IN", {}},
        {"B_4_CREATE_NEW_ACCOUNT", {}},
        {"B_4_CONTINUE_WITHOUT_PROFILE", {}},
        {"DIALOG_REVALIDATE_TITLE", {}},
        {"DIALOG_REVALIDATE_MESSAGE", {}},
        {"DIALOG_REVALIDATE_PASSWORD", {}},
        {"DIALOG_REVALIDATE_CLICK_HERE_TO_ENTER_TEXT", {}},
        {"DIALOG_REVALIDATE_OK", {}},
        {"DIALOG_REVALIDATE_LOGOUT", {}},
        {"D_21_SETTINGS", {}},
        // The booking folder: the flights texts get the count as a number object.
        {"C_30_FLIGHT_SINGULAR", {Argument::object}},
        {"C_30_FLIGHTS", {Argument::object}},
        {"C_30_BOOKING_REFERENCE", {}},
        {"C_30_VIEW_ENTIRE_RESERVATION", {}},
        {"C_30_CHANGE_RESERVATION_SHORT", {}},
        {"C_30_CHECK_IN_RESERVATION", {}},
        // The ticket's sides: shown as they stand, but for the checked baggage,
        // whose text is the format of the count as a number object.
        {"C_9_MOBILE_TICKET", {}},
        {"COMMON_BOARDING_PASS", {}},
        {"C_50_COMPLETED", {}},
        {"C_9_FLIGHT_NUMBER", {}},
        {"C_9_BOOKING_REFERENCE", {}},
        {"COMMON_SEQ_BY", {}},
        {"COMMON_TERMINAL", {}},
        {"COMMON_GATE", {}},
        {"COMMON_SEAT", {}},
        {"C_9_RETRY_BARCODE", {}},
        {"C_9_RESERVATION_DETAILS", {}},
        {"C_9_IS_CHECKED_IN", {}},
        {"C_50_THIS_FLIGHT_IS_COMPLETED", {}},
        {"COMMON_FLIGHT_CANCELLED", {}},
        {"C_9C_DELAYED_NEW_DEPARTURE", {}},
        {"C_9C_DELAYED_NEW_ARRIVAL", {}},
        {"C_9_ADD_TO_WALLET", {}},
        {"C_10_DETAILS", {}},
        {"C_10_HAND_BAGGAGE", {}},
        {"C_10_CHECK_IN_BAGGAGE", {}},
        {"C_31_CHECKED_LUGGAGE", {Argument::object}},
        {"C_10_TICKET_NUMBER", {}},
        {"C_10_MOBILE_TICKET", {}},
        // The boarding card's back and buttons, and the pager's hints, shown as they stand.
        {"C_10_VIA", {}},
        {"C_10_FREE_WIFI", {}},
        {"C_10_NO_WIFI", {}},
        {"C_10_NO_BAGGAGE_GO_TO_GATE", {}},
        {"Info", {}},
        {"BOARDING_CARDS_DRAG_TO_CLOSE", {}},
        {"BOARDING_CARDS_RELEASE_TO_CLOSE", {}},
        // The trip summary's rows, shown as they stand (the checked baggage is the ticket's text above).
        {"C_31_VIA", {}},
        {"C_31_FLIGHT_CODE", {}},
        // The check-in screen, its dangerous-goods confirmation and the
        // information screen: shown as they stand, but for the checked bags,
        // whose text is the format of the count as a number object.
        {"COMMON_YES", {}},
        {"COMMON_NO", {}},
        {"I_60_CHECKIN_HEADER", {}},
        {"I_60_CHECKIN_BOOKING_REF", {}},
        {"I_60_CHECKIN_INFO_HEADER", {}},
        {"I_60_CHECKIN_INFO_TEXT", {}},
        {"I_60_CHECKIN_BUTTON_TEXT", {}},
        {"I_60_CHECKIN_CHECKED_LUGGAGE", {Argument::object}},
        {"I_60_CHECKIN_HAND_LUGGAGE", {}},
        {"I_60_CHECKIN_CONDITIONS_HEADER", {}},
        {"I_60_CHECKIN_CONDITIONS_TEXT", {}},
        {"I_60_CHECKIN_DG_MAGNETISED", {}},
        {"I_60_CHECKIN_DG_RADIOACTIVE", {}},
        {"I_60_CHECKIN_DG_TOXIC", {}},
        {"I_60_CHECKIN_DG_CORROSIVES", {}},
        {"I_60_CHECKIN_DG_EXPLOSIVES", {}},
        {"I_60_CHECKIN_DG_FLAMABLE", {}},
        {"I_60_CHECKIN_DG_GASSES", {}},
        {"I_60_CHECKIN_DG_LITHIUM", {}},
        {"C_9_INFO_HEADER", {}},
        {"C_9_INFO_TEXT", {}},
        // The no-booking page, shown as they stand.
        {"C_44_NO_ACTIVE_RESERVATIONS", {}},
        {"C_44_WHEN_YOU_HAVE_RESERVATIONS", {}},
        {"C_44_ADD_RESERVATION", {}},
        // The notification list and its cells, shown as they stand.
        {"E_28_B_EMPTY_TITLE", {}},
        {"E_28_B_EMPTY_TEXT", {}},
        {"E_28_CHECKIN_READY", {}},
        {"E_28_SHOW_BOOKING", {}},
        {"E_28_UPDATE", {}},
        {"E_28_CHECKIN", {}},
        // The new-version row's title, stored as it stands.
        {"E_28_NEW_VERSION_AVAILABLE", {}},
        // The notification banner's two captions, upper-cased as they stand.
        {"E_28_NEW_INFORMATION", {}},
        {"E_28_FLY_QUILLFARE", {}},
        // The check-in reminder: its alert with the flight code, then the
        // destination; its text with the destination, then the time to departure.
        {"E_28_CHECKIN_READY_IN_APP_NOTIFICATION", {Argument::object, Argument::object}},
        {"E_28_CHECKIN_READY_MSG", {Argument::object, Argument::object}},
    };
    return keys;
}

std::string describe(const std::vector<Argument>& arguments) {
    static const char* const names[] = {"integer", "real", "object", "C string", "pointer"};
    std::string text = "(";
    for (const auto argument : arguments) text += std::string(text.size() > 1 ? ", " : "") + names[int(argument)];
    return text + ")";
}

// Every Localizable.strings of the bundle, by localisation folder.
std::map<std::string, std::shared_ptr<NSDictionary>> bundleTables() {
    std::map<std::string, std::shared_ptr<NSDictionary>> tables;
    const fs::path bundle = NSBundle::mainBundle()->bundlePath();
    for (const auto& entry : fs::directory_iterator(bundle)) {
        const auto file = entry.path() / "Localizable.strings";
        if (entry.path().extension() != ".lproj" || !fs::exists(file)) continue;
        std::shared_ptr<NSError> error;
        auto table = dictionaryWithStringsFileData(NSData::dataWithContentsOfFile(file.string()), &error);
        EXPECT_TRUE(table) << file << " cannot be read";
        if (table) tables[entry.path().filename().string()] = table;
    }
    return tables;
}

TEST(StringsFormat, TheConversionCheckFindsWhatWouldMakeABadFormatCall) {
    const struct {
        std::string text;
        std::vector<Argument> arguments;
        bool sound;
    } cases[] = {
        {"%d days ago", {Argument::integer}, true},
        {"vor %ld Tagen", {Argument::integer}, true},
        {"%@ min", {Argument::object}, true},
        {"100%% sure", {}, true},
        {"%2$@ to %1$d", {Argument::integer, Argument::object}, true},
        {"%@ days ago", {Argument::object}, true},  // sound as a format, but not the integer the code passes
        {"%d of %d", {Argument::integer, Argument::integer}, true},
        {"%.1f km", {Argument::real}, true},
        {"days ago %", {}, false},
        {"%n", {}, false},
        {"%*d", {}, false},
        {"%2$d", {}, false},
        {"%1$d %d", {}, false},
        {"%1$d, again %1$d", {Argument::integer}, true},
        {"%1$d as %1$@", {}, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.text);
        const auto found = conversionsOf(item.text);
        EXPECT_EQ(found.fault.empty(), item.sound) << found.fault;
        if (item.sound) {
            EXPECT_EQ(describe(found.arguments), describe(item.arguments));
        }
    }
}

TEST(StringsFormat, EveryTableHoldsTheLookedUpKeysWithConversionsForTheArgumentsTheCodePasses) {
    const auto tables = bundleTables();
    ASSERT_TRUE(tables.count("en.lproj")) << "the app's bundle has no English strings table";
    for (const auto& [localisation, table] : tables) {
        for (const auto& [key, arguments] : argumentsTheCodePasses()) {
            SCOPED_TRACE(localisation + " " + key);
            const auto text = std::dynamic_pointer_cast<NSString>(table->objectForKey(key));
            if (localisation == "en.lproj") {
                ASSERT_TRUE(text) << "no text for the key";
                EXPECT_FALSE(text->text().empty());
            }
            if (!text) continue;  // another localisation falls back to the English text
            const auto found = conversionsOf(text->text());
            EXPECT_EQ(found.fault, "") << "\"" << text->text() << "\"";
            EXPECT_EQ(describe(found.arguments), describe(arguments)) << "\"" << text->text() << "\"";
        }
    }
}

// The relative times are filled with one whole number; the filled text shows it.
TEST(StringsFormat, TheAgoTextsFilledWithANumberShowIt) {
    for (const char* key :
         {"COMMON_DAYS_AGO", "COMMON_HOUR_AGO", "COMMON_HOURS_AGO", "COMMON_MINUTE_AGO", "COMMON_MINUTES_AGO"}) {
        SCOPED_TRACE(key);
        const auto format = NSBundle::mainBundle()->localizedStringForKey(key, "", "");
        ASSERT_NE(format->text(), key);
        const auto filled = NSString::stringWithFormat(format->text(), 37);
        EXPECT_NE(filled->text().find("37"), std::string::npos) << filled->text();
        EXPECT_EQ(filled->text().find('%'), std::string::npos) << filled->text();
    }
}

}  // namespace strings_format_tests
