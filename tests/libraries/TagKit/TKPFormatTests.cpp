// The container messages against hand-computed wire bytes: a wrong field
// number, label, type or packing in the .proto files changes the bytes.
// Tag bytes are (number << 3) | wire type: 0 varint, 2 length-delimited,
// 5 fixed32.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "TagKit/TKPFormat.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

template <typename Message>
Message parsed(const Bytes& bytes) {
    Message message;
    EXPECT_TRUE(TKPParse(message, bytes.data(), bytes.size()));
    EXPECT_TRUE(message.IsInitialized()) << message.InitializationErrorString();
    return message;
}

// Written back byte for byte.
template <typename Message>
void expectRewritesAs(const Message& message, const Bytes& bytes) {
    std::string written;
    ASSERT_TRUE(message.SerializePartialToString(&written));
    EXPECT_EQ(written, str(bytes));
    EXPECT_EQ(message.ByteSizeLong(), bytes.size());
}

// A TKPValue with every field and its serving extension.
const Bytes kValueEveryField = {
    0x08, 0x07,                                      // 1 type: TemplateValue (7)
    0x12, 0x01, 's',                                 // 2 string "s"
    0x1A, 0x02, 0x08, 0x01,                          // 3 list item {type String}
    0x22, 0x05, 0x08, 0x01, 0x12, 0x01, 'k',         // 4 map key {type String, string "k"}
    0x2A, 0x0D, 0x08, 0x06,                          // 5 map value {type Integer,
    0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  //   8 integer -1: ten bytes}
    0xFF, 0xFF, 0x01,                                //
    0x32, 0x01, 'm',                                 // 6 macro reference "m"
    0x3A, 0x01, 'f',                                 // 7 function id "f"
    0x40, 0xAC, 0x02,                                // 8 integer 300
    0x48, 0x01,                                      // 9 contains references: true
    0x50, 0x0C, 0x50, 0x11,                          // 10 escaping EscapeUri (12), Text (17), unpacked
    0x5A, 0x04, 0x08, 0x08, 0x60, 0x01,              // 11 template token {type Boolean, boolean true}
    0x60, 0x00,                                      // 12 boolean false
    0x6A, 0x01, 't',                                 // 13 tag reference "t"
    0xAA, 0x06, 0x10,                                // 101 serving extension, 16 bytes:
    0x08, 0x00, 0x08, 0x01,                          //   1 list items 0, 1 (unpacked)
    0x10, 0x02,                                      //   2 map key 2
    0x18, 0x03,                                      //   3 map value 3
    0x20, 0x04,                                      //   4 macro reference 4
    0x28, 0x05,                                      //   5 template token 5
    0x30, 0x06,                                      //   6 macro name reference 6
    0x38, 0x07,                                      //   7 tag reference 7
};

TEST(TKPFormat, ValueWithEveryFieldParsesFieldByFieldAndRewritesIdentically) {
    const auto value = parsed<tkp::TKPValue>(kValueEveryField);
    EXPECT_EQ(value.type(), tkp::TKPValue::TemplateValue);
    EXPECT_EQ(value.string(), "s");
    ASSERT_EQ(value.list_item_size(), 1);
    EXPECT_EQ(value.list_item(0).type(), tkp::TKPValue::String);
    EXPECT_FALSE(value.list_item(0).has_string());
    ASSERT_EQ(value.map_key_size(), 1);
    EXPECT_EQ(value.map_key(0).string(), "k");
    ASSERT_EQ(value.map_value_size(), 1);
    EXPECT_EQ(value.map_value(0).type(), tkp::TKPValue::Integer);
    EXPECT_EQ(value.map_value(0).integer(), -1);
    EXPECT_EQ(value.macro_reference(), "m");
    EXPECT_EQ(value.function_id(), "f");
    EXPECT_EQ(value.integer(), 300);
    EXPECT_TRUE(value.has_contains_references());
    EXPECT_TRUE(value.contains_references());
    ASSERT_EQ(value.escaping_size(), 2);
    EXPECT_EQ(value.escaping(0), tkp::TKPValue::EscapeUri);
    EXPECT_EQ(value.escaping(1), tkp::TKPValue::Text);
    ASSERT_EQ(value.template_token_size(), 1);
    EXPECT_TRUE(value.template_token(0).boolean());
    EXPECT_TRUE(value.has_boolean());
    EXPECT_FALSE(value.boolean());
    EXPECT_EQ(value.tag_reference(), "t");
    ASSERT_TRUE(value.HasExtension(tkp::TKPServingValue::ext));
    const auto& serving = value.GetExtension(tkp::TKPServingValue::ext);
    EXPECT_EQ(std::vector<int>(serving.list_item().begin(), serving.list_item().end()), (std::vector<int>{0, 1}));
    EXPECT_EQ(serving.map_key(0), 2);
    EXPECT_EQ(serving.map_value(0), 3);
    EXPECT_EQ(serving.macro_reference(), 4);
    EXPECT_EQ(serving.template_token(0), 5);
    EXPECT_EQ(serving.macro_name_reference(), 6);
    EXPECT_EQ(serving.tag_reference(), 7);
    EXPECT_TRUE(value.GetReflection()->GetUnknownFields(value).empty());
    expectRewritesAs(value, kValueEveryField);
}

// A TKPResource with every field; its function calls, property, rule and
// cache option set every field of theirs.
const Bytes kResourceEveryField = {
    0x0A, 0x01, 'a',                                 // 1 key "a"
    0x12, 0x05, 0x08, 0x01, 0x12, 0x01, 'v',         // 2 value {type String, string "v"}
    0x1A, 0x04, 0x08, 0x00, 0x10, 0x00,              // 3 property {1 key 0, 2 value 0}
    0x22, 0x0A,                                      // 4 macro, 10 bytes:
    0x08, 0x01, 0x10, 0x00, 0x18, 0x00,              //   1 server side, 2 function 0, 3 property 0,
    0x20, 0x01, 0x30, 0x01,                          //   4 name 1, 6 live only
    0x2A, 0x02, 0x10, 0x01,                          // 5 tag {2 function 1}
    0x32, 0x02, 0x10, 0x02,                          // 6 predicate {2 function 2}
    0x3A, 0x14,                                      // 7 rule, 20 bytes: fields 1 to 10,
    0x08, 0x01, 0x10, 0x02, 0x18, 0x03, 0x20, 0x04,  //   each holding its own number
    0x28, 0x05, 0x30, 0x06, 0x38, 0x07, 0x40, 0x08,  //
    0x48, 0x09, 0x50, 0x0A,                          //
    0x4A, 0x01, 'p',                                 // 9 preview auth code "p"
    0x52, 0x01, 'w',                                 // 10 malware scan auth code "w"
    0x62, 0x01, '1',                                 // 12 template version set "1"
    0x6A, 0x01, 'v',                                 // 13 version "v"
    0x72, 0x06, 0x08, 0x02, 0x10, 0x3C, 0x18, 0x78,  // 14 cache option {level PrivateValue, 60 s, 120 s}
    0x7D, 0x00, 0x00, 0x00, 0x3F,                    // 15 reporting sample rate 0.5 (float)
    0x82, 0x01, 0x01, 'u',                           // 16 usage context "u"
    0x88, 0x01, 0x01,                                // 17 resource format version 1
    0x90, 0x01, 0x01,                                // 18 obsolete auto event tracking: true
    0x9A, 0x01, 0x01, 'x',                           // 19 supplemental "x"
};

TEST(TKPFormat, ResourceWithEveryFieldParsesFieldByFieldAndRewritesIdentically) {
    const auto resource = parsed<tkp::TKPResource>(kResourceEveryField);
    EXPECT_EQ(resource.key(0), "a");
    EXPECT_EQ(resource.value(0).string(), "v");
    EXPECT_TRUE(resource.property(0).has_key());
    EXPECT_TRUE(resource.property(0).has_value());
    const auto& macro = resource.macro(0);
    EXPECT_TRUE(macro.server_side());
    EXPECT_TRUE(macro.has_function());
    EXPECT_EQ(macro.function(), 0);
    EXPECT_EQ(macro.property(0), 0);
    EXPECT_EQ(macro.name(), 1);
    EXPECT_TRUE(macro.live_only());
    EXPECT_EQ(resource.tag(0).function(), 1);
    EXPECT_EQ(resource.predicate(0).function(), 2);
    const auto& rule = resource.rule(0);
    const std::vector<int> ruleFields = {
        rule.positive_predicate(0),  rule.negative_predicate(0),    rule.add_tag(0),   rule.remove_tag(0),
        rule.add_tag_rule_name(0),   rule.remove_tag_rule_name(0),  rule.add_macro(0), rule.remove_macro(0),
        rule.add_macro_rule_name(0), rule.remove_macro_rule_name(0)};
    EXPECT_EQ(ruleFields, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(resource.preview_auth_code(), "p");
    EXPECT_EQ(resource.malware_scan_auth_code(), "w");
    EXPECT_EQ(resource.template_version_set(), "1");
    EXPECT_EQ(resource.version(), "v");
    EXPECT_EQ(resource.live_js_cache_option().level(), tkp::TKPCacheOption::PrivateValue);
    EXPECT_EQ(resource.live_js_cache_option().expiration_seconds(), 60);
    EXPECT_EQ(resource.live_js_cache_option().gcache_expiration_seconds(), 120);
    EXPECT_EQ(resource.reporting_sample_rate(), 0.5f);
    EXPECT_EQ(resource.usage_context(0), "u");
    EXPECT_EQ(resource.resource_format_version(), 1);
    EXPECT_TRUE(resource.obsolete_enable_auto_event_tracking());
    EXPECT_EQ(resource.supplemental(0), "x");
    expectRewritesAs(resource, kResourceEveryField);
}

// The messages around the resource, each with every field set.
TEST(TKPFormat, EnvelopeMessagesWithEveryFieldParseAndRewriteIdentically) {
    const Bytes container = {
        0x0A, 0x00,                      // 1 js resource {}
        0x1A, 0x04, 'T', 'K', '-', '1',  // 3 container id "TK-1"
        0x20, 0x02,                      // 4 state Live
        0x2A, 0x01, '7',                 // 5 version "7"
    };
    const auto c = parsed<tkp::TKPContainer>(container);
    EXPECT_TRUE(c.has_js_resource());
    EXPECT_EQ(c.container_id(), "TK-1");
    EXPECT_EQ(c.state(), tkp::Live);
    EXPECT_EQ(c.version(), "7");
    expectRewritesAs(c, container);

    const Bytes random = {
        0x0A, 0x01, 'k',   // 1 key "k"
        0x10, 0x05,        // 2 min random 5
        0x18, 0x0A,        // 3 max random 10
        0x20, 0x01,        // 4 retain original value
        0x28, 0xE8, 0x07,  // 5 lifetime 1000 ms
    };
    const auto r = parsed<tkp::TKPExperimentRandom>(random);
    EXPECT_EQ(r.key(), "k");
    EXPECT_EQ(r.min_random(), 5);
    EXPECT_EQ(r.max_random(), 10);
    EXPECT_TRUE(r.retain_original_value());
    EXPECT_EQ(r.lifetime_in_milliseconds(), 1000);
    expectRewritesAs(r, random);

    const Bytes experiment = {
        0x0A, 0x02, 0x08, 0x01,       // 1 value to push {type String}
        0x12, 0x02, 0x08, 0x02,       // 2 value to clear {type List}
        0x1A, 0x03, 0x0A, 0x01, 'k',  // 3 experiment random {key "k"}
    };
    const auto e = parsed<tkp::TKPExperimentSupplemental>(experiment);
    EXPECT_EQ(e.value_to_push(0).type(), tkp::TKPValue::String);
    EXPECT_EQ(e.value_to_clear(0).type(), tkp::TKPValue::List);
    EXPECT_EQ(e.experiment_random(0).key(), "k");
    expectRewritesAs(e, experiment);

    const Bytes supplemental = {
        0x0A, 0x01, 'n',                     // 1 name "n"
        0x12, 0x04, 0x08, 0x08, 0x60, 0x01,  // 2 value {type Boolean, boolean true}
        0x1A, 0x04, 0x0A, 0x02, 0x08, 0x01,  // 3 experiment {value to push {type String}}
    };
    const auto s = parsed<tkp::TKPSupplemental>(supplemental);
    EXPECT_EQ(s.name(), "n");
    EXPECT_TRUE(s.value().boolean());
    EXPECT_EQ(s.experiment_supplemental().value_to_push_size(), 1);
    expectRewritesAs(s, supplemental);

    const Bytes supplemented = {
        0x0A, 0x03, 0x0A, 0x01, 'n',  // 1 supplemental {name "n"}
        0x12, 0x03, 0x0A, 0x01, 'a',  // 2 resource {key "a"}
        0x1A, 0x01, 'f',              // 3 fingerprint "f"
    };
    const auto sr = parsed<tkp::TKPSupplementedResource>(supplemented);
    EXPECT_EQ(sr.supplemental(0).name(), "n");
    EXPECT_EQ(sr.resource().key(0), "a");
    EXPECT_EQ(sr.fingerprint(), "f");
    expectRewritesAs(sr, supplemented);

    const Bytes withMetadata = {
        0x08, 0xE8, 0x07,             // 1 time stamp 1000
        0x12, 0x00,                   // 2 resource {}
        0x1A, 0x03, 0x1A, 0x01, 'f',  // 3 supplemented resource {fingerprint "f"}
    };
    const auto m = parsed<tkp::TKPResourceWithMetadata>(withMetadata);
    EXPECT_EQ(m.time_stamp(), 1000);
    EXPECT_TRUE(m.has_resource());
    EXPECT_EQ(m.supplemented_resource().fingerprint(), "f");
    expectRewritesAs(m, withMetadata);
}

TEST(TKPFormat, DefaultsAreThoseOfTheFormat) {
    EXPECT_EQ(tkp::TKPValue().type(), tkp::TKPValue::String);
    EXPECT_EQ(tkp::TKPResource().template_version_set(), "0");
    EXPECT_EQ(tkp::TKPResource().resource_format_version(), 0);
    EXPECT_EQ(tkp::TKPExperimentRandom().min_random(), 0);
    EXPECT_EQ(tkp::TKPExperimentRandom().max_random(), 2147483647);
    EXPECT_EQ(tkp::TKPCacheOption().level(), tkp::TKPCacheOption::NoCache);
    EXPECT_EQ(tkp::TKPContainer().state(), tkp::Preview);
    // Defaults are not written: an empty message is zero bytes.
    EXPECT_EQ(tkp::TKPResource().ByteSizeLong(), 0u);
}

TEST(TKPFormat, EnumerationChecksAndDescriptors) {
    struct Case {
        bool (*check)(int);
        const google::protobuf::EnumDescriptor* descriptor;
        int last;
        const char* name;
        const char* firstValue;
    };
    const Case cases[] = {
        {TKPValue_TypeIsValidValue, TKPValue_TypeEnumDescriptor(), 9, "Type", "String"},
        {TKPValue_EscapingIsValidValue, TKPValue_EscapingEnumDescriptor(), 17, "Escaping", "EscapeHtml"},
        {TKPResourceTypeIsValidValue, TKPResourceTypeEnumDescriptor(), 7, "TKPResourceType", "JsResource"},
        {TKPResourceStateIsValidValue, TKPResourceStateEnumDescriptor(), 2, "TKPResourceState", "Preview"},
        {TKPCacheOption_CacheLevelIsValidValue, TKPCacheOption_CacheLevelEnumDescriptor(), 3, "CacheLevel", "NoCache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.check(0));
        EXPECT_TRUE(c.check(1));
        EXPECT_TRUE(c.check(c.last));
        EXPECT_FALSE(c.check(c.last + 1));
        EXPECT_FALSE(c.check(-1));
        EXPECT_EQ(c.descriptor->name(), c.name);
        EXPECT_EQ(c.descriptor->value_count(), c.last);
        EXPECT_EQ(c.descriptor->FindValueByNumber(1)->name(), c.firstValue);
    }
}

TEST(TKPFormat, RegistriesListTheServingExtension) {
    const auto* ext = tkp::TKPServingValue::descriptor()->FindExtensionByName("ext");
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->number(), 101);
    EXPECT_EQ(ext->containing_type(), tkp::TKPValue::descriptor());
    EXPECT_TRUE(TKPTypeSystemRoot::extensionRegistry().extensions().empty());
    EXPECT_EQ(TKPServingRoot::extensionRegistry().extensions(),
              std::vector<const google::protobuf::FieldDescriptor*>{ext});
    EXPECT_EQ(TKPResourcewithmetadataRoot::extensionRegistry().extensions(),
              TKPServingRoot::extensionRegistry().extensions());
    EXPECT_EQ(TKPServingRoot::extensionRegistry().extensionFor(tkp::TKPValue::descriptor(), 101), ext);
    EXPECT_EQ(TKPServingRoot::extensionRegistry().extensionFor(tkp::TKPValue::descriptor(), 102), nullptr);
    // Built once.
    EXPECT_EQ(&TKPServingRoot::extensionRegistry(), &TKPServingRoot::extensionRegistry());
}

TEST(TKPFormat, UnknownFieldsSurviveARewriteByteForByte) {
    // Built in two steps to keep the lengths honest: a resource with an unknown
    // varint field 22 and an unknown length-delimited field 40, inside a
    // supplemented resource that has an unknown fixed32 field 9 of its own.
    const Bytes resource = {
        0x0A, 0x01, 'a',             // 1 key "a"
        0xB0, 0x01, 0x2A,            // 22 varint 42 (unknown)
        0xC2, 0x02, 0x02, 'z', 'z',  // 40 bytes "zz" (unknown)
    };
    Bytes supplemented = {0x12, static_cast<unsigned char>(resource.size())};
    supplemented.insert(supplemented.end(), resource.begin(), resource.end());
    const Bytes tail = {0x4D, 0x01, 0x02, 0x03, 0x04};  // 9 fixed32 (unknown)
    supplemented.insert(supplemented.end(), tail.begin(), tail.end());

    tkp::TKPSupplementedResource message;
    ASSERT_TRUE(TKPParse(message, supplemented.data(), supplemented.size()));
    EXPECT_EQ(message.resource().key(0), "a");
    EXPECT_EQ(message.resource().GetReflection()->GetUnknownFields(message.resource()).field_count(), 2);
    expectRewritesAs(message, supplemented);
}

TEST(TKPFormat, EnumerationNumberOutOfRangeIsKeptAsUnknownAndReadsAsDefault) {
    const Bytes value = {0x08, 0x2A, 0x60, 0x01};  // 1 type 42, 12 boolean true
    tkp::TKPValue message;
    ASSERT_TRUE(TKPParse(message, value.data(), value.size()));
    EXPECT_FALSE(message.has_type());
    EXPECT_EQ(message.type(), tkp::TKPValue::String);
    EXPECT_FALSE(message.has_string());
    // The required type is missing now.
    EXPECT_FALSE(message.IsInitialized());
    // Unknown fields are written after the known ones.
    expectRewritesAs(message, Bytes{0x60, 0x01, 0x08, 0x2A});

    // A repeated enumeration keeps its valid entries and the others as unknown.
    const Bytes escapings = {0x08, 0x01, 0x50, 0x63, 0x50, 0x01};  // escaping 99, escaping 1
    ASSERT_TRUE(TKPParse(message, escapings.data(), escapings.size()));
    ASSERT_EQ(message.escaping_size(), 1);
    EXPECT_EQ(message.escaping(0), tkp::TKPValue::EscapeHtml);
    expectRewritesAs(message, Bytes{0x08, 0x01, 0x50, 0x01, 0x50, 0x63});
}

TEST(TKPFormat, PackedRepeatedScalarsAreAcceptedAndWrittenUnpacked) {
    const Bytes packed = {
        0x0A, 0x03, 0x00, 0x01, 0x02,  // 1 list items 0, 1, 2 packed
        0x2A, 0x01, 0x05,              // 5 template token 5 packed
    };
    tkp::TKPServingValue serving;
    ASSERT_TRUE(TKPParse(serving, packed.data(), packed.size()));
    EXPECT_EQ(std::vector<int>(serving.list_item().begin(), serving.list_item().end()), (std::vector<int>{0, 1, 2}));
    expectRewritesAs(serving, Bytes{0x08, 0x00, 0x08, 0x01, 0x08, 0x02, 0x28, 0x05});

    const Bytes packedEscaping = {0x08, 0x01, 0x52, 0x02, 0x0C, 0x11};  // 10 escaping 12, 17 packed
    tkp::TKPValue value;
    ASSERT_TRUE(TKPParse(value, packedEscaping.data(), packedEscaping.size()));
    ASSERT_EQ(value.escaping_size(), 2);
    expectRewritesAs(value, Bytes{0x08, 0x01, 0x50, 0x0C, 0x50, 0x11});
}

TEST(TKPFormat, RecordMissingRequiredFieldsParsesButIsNotInitialized) {
    const Bytes noTimeStamp = {0x12, 0x00};                       // 2 resource {}
    const Bytes noResource = {0x08, 0x01};                        // 1 time stamp 1
    const Bytes propertyWithoutValue = {0x1A, 0x02, 0x08, 0x00};  // resource: 3 property {1 key 0}
    tkp::TKPResourceWithMetadata record;
    for (const auto* bytes : {&noTimeStamp, &noResource}) {
        ASSERT_TRUE(TKPParse(record, bytes->data(), bytes->size()));
        EXPECT_FALSE(record.IsInitialized());
    }
    tkp::TKPResource resource;
    ASSERT_TRUE(TKPParse(resource, propertyWithoutValue.data(), propertyWithoutValue.size()));
    EXPECT_FALSE(resource.IsInitialized());
    EXPECT_EQ(resource.InitializationErrorString(), "property[0].value");
}

TEST(TKPFormat, MalformedBytesFailCleanly) {
    // Every truncation of a valid resource either fails or parses a prefix.
    for (std::size_t length = 0; length < kResourceEveryField.size(); ++length) {
        tkp::TKPResource resource;
        if (TKPParse(resource, kResourceEveryField.data(), length)) {
            EXPECT_LT(resource.ByteSizeLong(), kResourceEveryField.size()) << length;
        }
    }
    const Bytes beyondBuffer = {0x12, 0x10, 0x08, 0x01};                      // 16 bytes announced, 2 there
    const Bytes near2GiB = {0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x07, 0x08, 0x01};  // 2147483646 bytes announced
    const Bytes overlongVarint = {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    const Bytes endGroup = {0x0C};  // wire type 4 without a group
    for (const auto* bytes : {&beyondBuffer, &near2GiB, &overlongVarint, &endGroup}) {
        tkp::TKPResource resource;
        EXPECT_FALSE(TKPParse(resource, bytes->data(), bytes->size()));
    }
    // Nesting beyond the parser's limit of 100: values in values.
    std::string nested = str(Bytes{0x08, 0x01});
    for (int depth = 0; depth < 150; ++depth) {
        std::string outer = str(Bytes{0x08, 0x02, 0x1A});
        // One-byte length prefix would overflow; write the varint.
        std::size_t length = nested.size();
        while (length >= 0x80) {
            outer.push_back(static_cast<char>((length & 0x7F) | 0x80));
            length >>= 7;
        }
        outer.push_back(static_cast<char>(length));
        nested = outer + nested;
    }
    tkp::TKPValue deep;
    EXPECT_FALSE(TKPParse(deep, nested.data(), nested.size()));
    // A size beyond what protobuf takes is refused before it reads.
    EXPECT_FALSE(TKPParse(deep, nested.data(), static_cast<std::size_t>(INT_MAX) + 1));

    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        Bytes noise(random() % 64);
        for (auto& byte : noise) byte = static_cast<unsigned char>(random());
        tkp::TKPSupplementedResource message;
        if (TKPParse(message, noise.data(), noise.size())) {
            std::string written;
            EXPECT_TRUE(message.SerializePartialToString(&written));
        }
    }
}

}  // namespace
