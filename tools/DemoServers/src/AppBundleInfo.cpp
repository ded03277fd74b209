/*
 * Reads a bundle's identifier and version out of its Info.plist. propertyListStrings() feeds the
 * whole text to expat, whose callbacks drive a PropertyListReader that counts depth and pairs each
 * key with the value after it. Structural faults are only noted during the walk and raised after
 * the parse. readAppBundleInfo() picks its values from the resulting map and puts the file's name
 * before the faults it finds.
 */
#include "DemoServers/AppBundleInfo.h"

#include <expat.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "TestServer/ServerProgram.h"

namespace {

// The reader's state while expat walks the document: depth 1 is <plist>, 2
// its <dict>, 3 the dictionary's keys and values.
struct PropertyListReader {
    std::map<std::string, std::string> strings;
    int depth = 0;
    std::string fault;               // the first structural fault; "" while there is none
    std::optional<std::string> key;  // the key whose value comes next
    bool inKey = false, inString = false;
    std::string text;  // the character data of the current <key> or <string>

    void start(std::string_view name) {
        ++depth;
        // After a fault only the depth is still counted, so the first fault is the one reported.
        if (!fault.empty()) return;
        if (depth == 1 && name != "plist") fault = "the root element is <" + std::string(name) + ">, not <plist>";
        if (depth == 2 && name != "dict") fault = "the property list holds <" + std::string(name) + ">, not <dict>";
        if (depth == 3) {
            text.clear();
            if (name == "key") {
                // A key still waiting here means two <key> elements in a row; end() clears it once
                // a value has closed.
                if (key) fault = "the key \"" + *key + "\" has no value";
                inKey = true;
            } else if (!key) {
                fault = "a value without a key in the dictionary";
            } else {
                inString = name == "string";
            }
        }
    }

    void end() {
        if (depth == 3 && fault.empty()) {
            if (inKey) {
                key = text;
            } else {
                // For <key>A</key><string>x</string> the first end stores key "A", the second
                // strings["A"] = "x". An <array> leaves inString false, so its key is dropped
                // without an entry. A repeated key keeps its last text.
                if (inString) strings[*key] = text;
                key.reset();
            }
            inKey = inString = false;
        }
        --depth;
    }

    void characters(std::string_view data) {
        // Appends because expat may deliver one text in several pieces; text inside nested
        // elements lies deeper than 3 and is skipped.
        if (depth == 3 && (inKey || inString)) text.append(data);
    }
};

}  // namespace

std::map<std::string, std::string> propertyListStrings(const std::string& text) {
    PropertyListReader reader;
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    if (!parser) throw std::runtime_error("out of memory");
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char**) { static_cast<PropertyListReader*>(data)->start(name); },
        [](void* data, const XML_Char*) { static_cast<PropertyListReader*>(data)->end(); });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* characters, int length) {
        static_cast<PropertyListReader*>(data)->characters(
            std::string_view(characters, static_cast<std::size_t>(length)));
    });
    // XML_TRUE marks the text as complete, so a document cut short is an error too. An XML error
    // is raised before any fault the reader noted.
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
        throw std::runtime_error("not XML (line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                                 XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
    }
    if (!reader.fault.empty()) throw std::runtime_error(reader.fault);
    // Catches a last key with nothing after it, which start() cannot notice.
    if (reader.key) throw std::runtime_error("the key \"" + *reader.key + "\" has no value");
    return reader.strings;
}

AppBundleInfo readAppBundleInfo(const std::string& folder) {
    const std::string file = folder + "/Info.plist";
    const std::string text = serverFileText(file);
    try {
        const auto strings = propertyListStrings(text);
        const auto value = [&](const char* key) {
            const auto found = strings.find(key);
            return found == strings.end() ? std::string() : found->second;
        };
        AppBundleInfo info{value("CFBundleIdentifier"), value("CFBundleShortVersionString")};
        // Taken for an empty short version as well as for an absent one, since value() gives ""
        // for both.
        if (info.version.empty()) info.version = value("CFBundleVersion");
        if (info.bundleIdentifier.empty()) throw std::runtime_error("no CFBundleIdentifier");
        if (info.version.empty()) throw std::runtime_error("no CFBundleShortVersionString or CFBundleVersion");
        return info;
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(file + ": " + error.what());
    }
}
