// The seed containers of the container fuzz target, made with the fixture
// builder: a few sound resources, each also wrapped as the server's
// supplemented resource and as the disk cache's record, and a few defective
// ones. tools/fuzz writes them into the fuzzer's seed folder at build time;
// the corpus test replays them in memory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ResourceWithMetadata.pb.h"
#include "Serving.pb.h"
#include "TKResourceFixture.h"

namespace tk_seeds {

struct Seed {
    std::string name;
    std::string bytes;
};

// One macro, one tag and one predicate joined by a rule; values of every kind
// the index form holds, sharing sub-values.
inline TKResourceFixture rulesAndValues() {
    TKResourceFixture f;
    const int name = f.string("page");
    const int one = f.integer(1);
    const int yes = f.boolean(true);
    const int list = f.list({name, one, yes});
    const int map = f.map({{name, list}, {f.string("n"), one}});
    const int reference = f.macroReference(name, {tkp::TKPValue::EscapeUri, tkp::TKPValue::EscapeHtml});
    const int text = f.templ({f.string("/p/"), reference, f.integer(-7)});
    f.macro("_c", "page", {{"value", map}});
    const int tag = f.tag("_img", "pixel", {{"url", text}, {"push_after_evaluate", list}});
    const int predicate = f.predicate("_eq", "is page", {{"arg0", reference}, {"arg1", name}});
    f.rule({{predicate}, {}, {tag}, {}, {0}, {}});
    f.version("7");
    f.raw().set_resource_format_version(1);
    return f;
}

// Several macros of one name, predicates on both sides of a rule, nested lists.
inline TKResourceFixture nestedLists() {
    TKResourceFixture f;
    int inner = f.string("leaf");
    for (int level = 0; level < 6; ++level) inner = f.list({inner, f.integer(level)});
    f.macro("_c", "deep", {{"value", inner}});
    f.macro("_c", "deep", {{"value", f.string("again")}});
    const int p0 = f.predicate("_sw", "starts", {{"arg0", f.macroReference(f.string("deep"))}});
    const int p1 = f.predicate("_cn", "contains", {{"arg0", inner}, {"arg1", f.string("leaf")}});
    f.rule({{p0}, {p1}, {}, {}, {0, 1}, {}});
    f.rule({{}, {}, {}, {}, {}, {1}});
    return f;
}

// Every tag, fired by the event the fuzz target fires ("tk.fuzz",
// tools/fuzz/TagContainerFuzzing.h): the pixel with an unrepeatable id and
// additional parameters, a data-layer write of a transaction, a pass-through
// analytics hit, the transaction's hits and two custom functions, one of which
// fails.
inline TKResourceFixture firingTags() {
    TKResourceFixture f;
    const int eventName = f.string("event");
    f.macro("_e", "event");
    const int isFired =
        f.predicate("_eq", "is fired", {{"arg0", f.macroReference(eventName)}, {"arg1", f.string("tk.fuzz")}});
    const int yes = f.boolean(true);
    const int one = f.map({{f.string("k"), f.string("v")}});
    const int pixel = f.tag("_img", "pixel",
                            {{"url", f.string("http://pixel.invalid/p")},
                             {"unrepeatable", f.string("once")},
                             {"additional_params", f.list({one})}});
    const int product = f.map({{f.string("name"), f.string("seat")}, {f.string("price"), f.integer(12)}});
    const int write = f.tag("_dlw", "write",
                            {{"value", f.list({f.map({{f.string("transactionId"), f.string("T1")},
                                                      {f.string("transactionProducts"), f.list({product})}})})}});
    const int passThrough = f.tag(
        "_ua", "hit",
        {{"analytics_pass_through", yes},
         {"analytics_fields", f.map({{f.string("&t"), f.string("event")}, {f.string("&aip"), f.string("false")}})}});
    const int sale = f.tag("_ua", "sale", {{"track_transaction", yes}, {"account", f.string("UA-1-1")}});
    const int echo = f.tag("_func", "echo", {{"function_call_macro_name", f.string("echo")}});
    const int fails = f.tag("_func", "fails", {{"function_call_macro_name", f.string("throw")}});
    f.rule({{isFired}, {}, {pixel, write, passThrough, sale, echo, fails}, {}, {}, {}});
    f.version("3");
    f.raw().set_resource_format_version(1);
    return f;
}

inline TKResourceFixture valueCycle() {
    TKResourceFixture f;
    f.list({1});
    f.list({0});
    return f;
}

inline TKResourceFixture indexOutOfRange() {
    TKResourceFixture f;
    f.macro("_c", "m", {{"value", 40}});
    f.rule({{}, {}, {3}, {}, {}, {}});
    return f;
}

inline TKResourceFixture fanOut() {
    TKResourceFixture f;
    for (int k = 0; k < 24; ++k) f.list({k + 1, k + 1});
    f.string("leaf");
    return f;
}

// The server's answer around a resource: supplementals with plain nested
// values and an experiment.
inline tkp::TKPSupplementedResource supplementedAround(const tkp::TKPResource& resource) {
    tkp::TKPSupplementedResource message;
    *message.mutable_resource() = resource;
    message.set_fingerprint("f00d");
    auto* supplemental = message.add_supplemental();
    supplemental->set_name("ecommerce");
    auto* value = supplemental->mutable_value();
    value->set_type(tkp::TKPValue::Map);
    auto* key = value->add_map_key();
    key->set_type(tkp::TKPValue::String);
    key->set_string("items");
    auto* items = value->add_map_value();
    items->set_type(tkp::TKPValue::List);
    auto* three = items->add_list_item();
    three->set_type(tkp::TKPValue::Integer);
    three->set_integer(3);
    items->add_list_item()->set_boolean(false);  // no type: a record missing its required field
    auto* experiment = message.add_supplemental()->mutable_experiment_supplemental();
    auto* push = experiment->add_value_to_push();
    push->set_type(tkp::TKPValue::TemplateValue);
    auto* token = push->add_template_token();
    token->set_type(tkp::TKPValue::String);
    token->set_string("a");
    push->add_escaping(tkp::TKPValue::EscapeUri);
    experiment->add_value_to_clear()->set_type(tkp::TKPValue::FunctionId);
    auto* random = experiment->add_experiment_random();
    random->set_key("bucket");
    random->set_max_random(99);
    random->set_lifetime_in_milliseconds(86400000);
    return message;
}

inline std::vector<Seed> seeds() {
    std::vector<Seed> all;
    const std::pair<const char*, TKResourceFixture> resources[] = {
        {"rules-and-values", rulesAndValues()},    {"nested-lists", nestedLists()}, {"value-cycle", valueCycle()},
        {"index-out-of-range", indexOutOfRange()}, {"fan-out", fanOut()},           {"firing-tags", firingTags()},
    };
    for (const auto& [name, fixture] : resources) {
        const std::string base = name;
        all.push_back({"resource-" + base, fixture.bytes()});
        const auto supplemented = supplementedAround(fixture.resource());
        all.push_back({"supplemented-" + base, supplemented.SerializePartialAsString()});
        tkp::TKPResourceWithMetadata record;
        record.set_time_stamp(1700000000000);
        *record.mutable_resource() = fixture.resource();
        *record.mutable_supplemented_resource() = supplemented;
        all.push_back({"record-" + base, record.SerializePartialAsString()});
    }
    return all;
}

}  // namespace tk_seeds
