// The model class generator as the build runs it: the files it writes for a
// model, files it leaves alone when their text would not change, and the
// models it refuses with a message (names that would clash in C++, a file
// that is no model, classes the build did not expect).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace {

namespace fs = std::filesystem;

// Runs the generator program named by the macro WAYMINDER_MODEL_GENERATOR as a child process, so a
// refusal shows as an exit status with output and not as an exception in the test.
ChildResult generate(const std::vector<std::string>& arguments) {
    ChildProcess::Options options;
    options.arguments = arguments;
    return runChild(WAYMINDER_MODEL_GENERATOR, options);
}

// Looks only at the folder itself, not below it. The set sorts the names, so a comparison does not
// depend on the order in which the directory lists them; a missing folder throws and so fails the
// test.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A model resource with one entity of class EntityMO: attributes (name, type)
// and to-many relationships to itself.
std::string modelText(const std::vector<std::pair<std::string, std::string>>& attributes,
                      const std::vector<std::string>& toMany = {}, const std::string& secondClass = "") {
    // Names and types go into the XML as they are, so callers must pass text without markup
    // characters.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>entities</key><array>\n"
        "<dict><key>name</key><string>Entity</string><key>managedObjectClassName</key><string>EntityMO</string>\n"
        "<key>attributes</key><array>\n";
    for (const auto& [name, type] : attributes)
        text += "<dict><key>name</key><string>" + name + "</string><key>attributeType</key><string>" + type +
                "</string></dict>\n";
    text += "</array><key>relationships</key><array>\n";
    // Each relationship points back to Entity, so a model with one entity has no destination that
    // is missing.
    for (const auto& name : toMany)
        text += "<dict><key>name</key><string>" + name +
                "</string><key>destination</key><string>Entity</string><key>toMany</key><true/></dict>\n";
    text += "</array></dict>\n";
    // A second entity is added only on request. Passing "EntityMO" again makes two entities share
    // one class, and "Other-MO" gives a class name that C++ cannot spell.
    if (!secondClass.empty())
        text += "<dict><key>name</key><string>Other</string><key>managedObjectClassName</key><string>" + secondClass +
                "</string></dict>\n";
    return text + "</array></dict>\n</plist>\n";
}

}  // namespace

TEST(ModelGenerator, WritesAHeaderAndASourcePerClassAndLeavesUnchangedFilesAlone) {
    TemporaryFolder folder("wayminder-modelgen");
    const fs::path out = fs::path(folder.path()) / "classes";
    // The test does not create "classes", so the generator has to. The list after --classes names
    // what the build expects, here in another order than the sorted file names.
    auto first = generate({WAYMINDER_TRAVEL_MODEL, out.string(), "--classes", "RouteMO,BookingMO"});
    ASSERT_TRUE(first.exitedWith(0)) << first.describe();
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"TravelModelClasses.cpp", "TravelModelClasses.h", "_BookingMO.cpp",
                                                   "_BookingMO.h", "_RouteMO.cpp", "_RouteMO.h"}));

    // The files are dated back a day instead of waiting between the runs: any rewrite would set
    // the present time, which differs from this one however coarse the file system's clock is.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& name : filesIn(out)) fs::last_write_time(out / name, old);
    // The second run leaves out --classes, which shows that the list is optional.
    auto second = generate({WAYMINDER_TRAVEL_MODEL, out.string()});
    ASSERT_TRUE(second.exitedWith(0)) << second.describe();
    for (const auto& name : filesIn(out)) EXPECT_EQ(fs::last_write_time(out / name), old) << name;
}

TEST(ModelGenerator, RefusesModelsWithAMessage) {
    struct Case {
        const char* name;
        std::string file;  // the model's file name
        std::string text;
        // Arguments that follow the model and the output folder on the command line.
        std::vector<std::string> extra;
        const char* message;
    };
    // Each message is a fragment long enough to tell one refusal from another. In the case of two
    // properties, the attribute "tagsSet" makes tagsSet(), and so does the to-many relationship
    // "tags".
    const std::vector<Case> cases = {
        {"a member of NSManagedObject",
         "Clash.wmmodel",
         modelText({{"description", "String"}}),
         {},
         "the property \"description\" makes the member description()"},
        {"a C++ keyword", "Clash.wmmodel", modelText({{"delete", "Boolean"}}), {}, "C++ keyword"},
        {"a scalar accessor of NSManagedObject",
         "Clash.wmmodel",
         modelText({{"isDeleted", "String"}}),
         {},
         "makes the member isDeleted()"},
        {"two properties making one member",
         "Clash.wmmodel",
         modelText({{"tagsSet", "String"}}, {"tags"}),
         {},
         "the properties \"tagsSet\" and \"tags\" both make the member tagsSet()"},
        {"two entities of one class",
         "Twice.wmmodel",
         modelText({}, {}, "EntityMO"),
         {},
         "the class EntityMO is named by more than one entity"},
        {"a class name that is no C++ name", "Bad.wmmodel", modelText({}, {}, "Other-MO"), {}, "is not a C++ name"},
        {"a model file name that is no C++ name", "my-model.wmmodel", modelText({}), {}, "is not a C++ name"},
        {"a file that is no model", "Text.wmmodel", "just text", {}, "cannot be read: it is not a property list"},
        {"classes the build did not expect",
         "Plain.wmmodel",
         modelText({{"name", "String"}}),
         {"--classes", "EntityMO,GoneMO"},
         "configure the build again"},
    };
    // Each case has a temporary folder of its own, so nothing written for one model can hide or
    // cause a failure in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder("wayminder-modelgen");
        const fs::path model = fs::path(folder.path()) / c.file;
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the model is complete on disk before the generator reads it.
        std::ofstream(model) << c.text;
        std::vector<std::string> arguments = {model.string(), (fs::path(folder.path()) / "out").string()};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        auto result = generate(arguments);
        EXPECT_TRUE(result.exitedWith(1)) << result.describe();
        EXPECT_THAT(result.output, ::testing::HasSubstr(c.message));
        // This holds also for the last case, where EntityMO itself is a good class and only GoneMO
        // is not found: the refusal must come before this header is written.
        EXPECT_FALSE(fs::exists(fs::path(folder.path()) / "out" / "_EntityMO.h"));
    }
}
