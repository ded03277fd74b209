// What a decoded tree hands out: the category operations (a cache for one
// document, values in the thread's burst) and a JSONDecoder (a lasting cache,
// values made on their own) give equal trees; every value handed out is owned
// and is its own self(); values outlive their tree, on any thread; changing a
// mutable tree keeps what was handed out and leaks nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Foundation.h"
#include "JSONCodecLocal/JSONDecoder.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "JSONCodecTestSupport.h"

namespace {

// A text that tells trees apart by their classes, number types, texts and
// dictionary order. Every object on the way must be handed out owned and must
// be its own self(); a break of that is written into the text.
std::string shape(const id& object) {
    if (!object) return "nil";
    std::string marks;
    if (object.use_count() == 0) marks += "<unowned>";
    if (object->self().get() != object.get()) marks += "<self differs>";
    switch (object->valueKind()) {
        case NSValueKind::Array: {
            const auto& array = static_cast<const NSArray&>(*object);
            std::string out = marks + object->className() + "[";
            for (std::size_t i = 0; i < array.count(); ++i) out += shape(array.objectAtIndex(i)) + ",";
            return out + "]";
        }
        case NSValueKind::Dictionary: {
            std::string out = marks + object->className() + "{";
            static_cast<const NSDictionary&>(*object).enumerateKeysAndObjects(
                [&](const id& key, const id& value, bool&) { out += shape(key) + ":" + shape(value) + ","; });
            return out + "}";
        }
        case NSValueKind::Number: {
            const auto& number = static_cast<const NSNumber&>(*object);
            return marks + number.objCType() + ":" + number.descriptionText();
        }
        case NSValueKind::String:
            return marks + "\"" + object->description()->text() + "\"";
        default:
            return marks + object->className();
    }
}

std::string errorText(const std::shared_ptr<NSError>& error) {
    if (!error) return "(none)";
    return error->localizedDescription()->text() + " at " +
           error->userInfo()->objectForKey(std::string_view(JCAtIndexKey))->descriptionText();
}

std::vector<std::string> fileInputs() {
    std::vector<std::string> texts;
    const char* root = std::getenv("WAYMINDER_TEST_DATA");
    if (!root) return texts;
    for (const char* folder : {"corpus", "regressions"}) {
        const auto dir = std::filesystem::path(root) / folder;
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return texts;
}

}  // namespace

TEST(JSONDecodedValues, TheCategoryAndADecoderGiveTheSameTreeForEveryInput) {
    std::vector<std::string> inputs = {
        // Every number kind, in arrays and as dictionary values.
        R"([0,-0,1,-1,9223372036854775807,-9223372036854775808,18446744073709551615,1.5,-2.5e-300,1e308,0.1])",
        R"({"i":42,"u":18446744073709551615,"d":6.02214076e23,"n":-7,"z":0.0})",
        // Strings: plain, escaped, empty, longer than a cache item holds, not ASCII.
        R"(["plain","esc\"aped\n","","\u00e9t\u00e9","caf)"
        "\xC3\xA9"
        R"(",")" +
            std::string(200, 'x') + R"("])",
        // Repeats: in one array, across collections, a value of an open
        // collection met again inside a nested one, a value that later serves
        // as a key, a long repeated string.
        R"([7,7,"a","a",[7,"a"],{"k":7,"a":"k"}])",
        R"({"a":"x","b":["x",{"c":"x"}],"x":1,"y":)" + std::string("\"") + std::string(60, 'y') + "\",\"w\":[\"" +
            std::string(60, 'y') + "\"]}",
        // Later duplicate keys replace values that were made in place.
        R"({"k":1,"k":"two","k":[3],"k":4.5,"n":{"m":1,"m":2}})",
        // Nothing but literals and containers, and empty containers.
        R"([true,false,null,[],{},[[]],{"e":{}}])",
        // Failures part way.
        R"([1,2,"three",{"four":4,)",
        R"({"a":[1.5,"x"],"b":tru})",
    };
    for (auto& text : fileInputs()) inputs.push_back(std::move(text));
    ASSERT_GT(inputs.size(), 50u) << "no fuzz corpus under WAYMINDER_TEST_DATA";

    for (const auto& text : inputs) {
        SCOPED_TRACE(text.substr(0, 120));
        const auto data = NSData::dataWithString(text);
        for (JCParseOptionFlags options : {JCParseOptionStrict, JCParseOptionValidFlags}) {
            std::shared_ptr<NSError> plainError, error;
            const id plain = JSONDecoder::decoderWithParseOptions(options)->objectWithData(data, &plainError);
            const id tree = objectFromJSONDataWithParseOptions(*data, options, &error);
            ASSERT_EQ(shape(tree), shape(plain));
            EXPECT_EQ(errorText(error), errorText(plainError));
            if (tree) {
                EXPECT_TRUE(tree->isEqual(plain));
            }
        }
    }
}

TEST(JSONDecodedValues, AnElementIsOneObjectByEveryRoad) {
    auto tree = as<NSDictionary>(
        jctest::decode(R"({"list":[2.5,"text",7],"name":"text","7":[7],"n":7,"text":{"text":2.5}})").object);
    ASSERT_TRUE(tree);
    auto list = as<NSArray>(tree->objectForKey("list"));
    ASSERT_TRUE(list);

    // Asked twice, by any road, an element is the same object, and it is its own self().
    for (std::size_t i = 0; i < list->count(); ++i) {
        const id element = list->objectAtIndex(i);
        EXPECT_EQ(element, list->objectAtIndex(i));
        EXPECT_EQ(element->self(), element);
        EXPECT_EQ(element->weak_from_this().lock(), element);
    }
    id enumerated;
    tree->enumerateKeysAndObjects([&](const id& key, const id& value, bool& stop) {
        if (as<NSString>(key)->text() == "n") {
            enumerated = value;
            stop = true;
        }
    });
    EXPECT_EQ(enumerated, tree->objectForKey("n"));
    EXPECT_GT(enumerated.use_count(), 0);

    // A repeated value is the first one, whichever collection holds it; and
    // the value "text" serves again as a key.
    EXPECT_EQ(list->objectAtIndex(1), tree->objectForKey("name"));
    EXPECT_EQ(list->objectAtIndex(2), tree->objectForKey("n"));
    EXPECT_EQ(as<NSArray>(tree->objectForKey("7"))->objectAtIndex(0), list->objectAtIndex(2));
    EXPECT_EQ(as<NSDictionary>(tree->objectForKey("text"))->objectForKey("text"), list->objectAtIndex(0));
    EXPECT_EQ(tree->allKeys()->objectAtIndex(4), list->objectAtIndex(1));
}

TEST(JSONDecodedValues, ValuesKeptAfterTheirTreeStayValidOnAnotherThread) {
    std::string json = "[";
    for (int i = 0; i < 300; ++i) {
        json += "{\"id\":" + std::to_string(1000 + i) + ",\"name\":\"name number " + std::to_string(i) +
                " with some length to it\",\"point\":[" + std::to_string(i) + ".25,-1.5e-3]},";
    }
    json.back() = ']';

    struct Kept {
        id number, name, description, coordinate, self;
    };
    std::vector<Kept> kept;
    std::weak_ptr<NSObject> root;
    {
        auto tree = as<NSArray>(objectFromJSONData(*NSData::dataWithString(json)));
        ASSERT_TRUE(tree);
        root = tree;
        for (std::size_t i = 0; i < tree->count(); ++i) {
            auto entry = as<NSDictionary>(tree->objectAtIndex(i));
            auto point = as<NSArray>(entry->objectForKey("point"));
            id name;
            entry->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
                if (as<NSString>(key)->text() == "name") name = value;  // a copy taken inside the visitor
            });
            kept.push_back({entry->objectForKey("id"), name, name->description(), point->objectAtIndex(0),
                            point->objectAtIndex(1)->self()});
        }
    }
    EXPECT_TRUE(root.expired()) << "values do not keep their tree";

    std::vector<std::string> failures;
    std::thread reader([&] {
        for (int round = 0; round < 3; ++round) {
            id other = objectFromJSONData(*NSData::dataWithString(json));  // reuses the freed memory
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const std::string name = "name number " + std::to_string(i) + " with some length to it";
                if (as<NSNumber>(kept[i].number)->longLongValue() != 1000 + static_cast<long long>(i) ||
                    as<NSString>(kept[i].name)->text() != name || as<NSString>(kept[i].description)->text() != name ||
                    as<NSNumber>(kept[i].coordinate)->doubleValue() != static_cast<double>(i) + 0.25 ||
                    as<NSNumber>(kept[i].self)->doubleValue() != -1.5e-3) {
                    failures.push_back("value " + std::to_string(i) + " changed");
                    return;
                }
            }
        }
        kept.clear();  // the last holders go on this thread
    });
    reader.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST(JSONDecodedValues, ChangingAMutableTreeKeepsHandedOutValuesAndLeaksNothing) {
    std::weak_ptr<NSObject> root, list;
    id number, text, moved, replaced;
    {
        auto tree = as<NSMutableDictionary>(
            mutableObjectFromJSONData(*NSData::dataWithString(R"({"list":[1,"two",3.5],"n":7,"s":"text"})")));
        ASSERT_TRUE(tree);
        root = tree;
        auto array = as<NSMutableArray>(tree->objectForKey("list"));
        list = array;
        number = tree->objectForKey("n");
        text = array->objectAtIndex(1);
        replaced = array->objectAtIndex(2);
        // Values move between collections of their own tree, in both directions.
        moved = tree->objectForKey("s");
        array->addObject(moved);
        array->insertObject(number, 0);
        tree->setObjectForKey(array->objectAtIndex(2), "first");
        array->replaceObjectAtIndex(3, NSNum(9));
        array->removeObjectAtIndex(2);
        tree->removeObjectForKey(NSStr("n"));
        tree->removeObjectForKey(NSStr("s"));
        EXPECT_EQ(jctest::compact(tree), R"({"list":[7,1,9,"text"],"first":"two"})");
        EXPECT_EQ(array->objectAtIndex(0), number);
        EXPECT_EQ(array->objectAtIndex(3), moved);
    }
    EXPECT_TRUE(root.expired()) << "a value moved inside its tree must not keep the tree";
    EXPECT_TRUE(list.expired());
    EXPECT_EQ(as<NSNumber>(number)->intValue(), 7);
    EXPECT_EQ(as<NSString>(text)->text(), "two");
    EXPECT_EQ(as<NSString>(moved)->text(), "text");
    EXPECT_EQ(as<NSNumber>(replaced)->doubleValue(), 3.5);
}
