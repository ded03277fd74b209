// The compiler's schema against UIKit's loader: every class the compiler
// accepts can be made from a file, and every property it accepts is read by
// that class's decoder, so that a file the build lets through never fails to
// load for a property. A row added to the schema without a decoder (or the
// reverse, a decoder that expects another shape) fails here.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSException.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "NibCompiler.h"
#include "NibSchema.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UINib.h"
#include "UIKitWebView/UIKitWebViewClasses.h"

namespace nib_schema_loader_tests {

// A value of the type, as an interface file writes it.
std::string sampleValue(const nibc::PropertyRow& row) {
    using nibc::ValueType;
    std::string one;
    switch (row.type) {
        case ValueType::Boolean:
            one = "true";
            break;
        case ValueType::Integer:
        case ValueType::Real:
            one = "1";
            break;
        case ValueType::String:
            one = "\"text\"";
            break;
        case ValueType::Rect:
        case ValueType::Insets:
            one = "[1, 2, 3, 4]";
            break;
        case ValueType::Point:
        case ValueType::Size:
            one = "[1, 2]";
            break;
        case ValueType::Color:
            one = "\"#336699\"";
            break;
        case ValueType::Font:
            one = "[\"system\", 12]";
            break;
        case ValueType::Image:
            one = "\"missing.png\"";
            break;
        case ValueType::Enum:
        case ValueType::Mask: {
            // The last name of the enumeration: the largest value the loader must take.
            for (const auto& value : nibc::schemaEnumerations())
                if (std::string(value.enumeration) == row.enumeration) one = std::string("\"") + value.name + "\"";
            break;
        }
    }
    if (row.shape == nibc::Shape::One) return one;
    if (row.shape == nibc::Shape::Array) return "[" + one + ", " + one + "]";
    std::string states;
    for (const char* state : nibc::schemaControlStates())
        states += std::string(states.empty() ? "{" : ", ") + "\"" + state + "\": " + one;
    return states + "}";
}

TEST(NibSchemaAndLoader, EveryClassAndPropertyTheCompilerTakesLoads) {
    // UIKit's classes and the web view's (made here without a display: its engine stays off).
    UIKitWebViewRegisterClasses();
    for (const auto& cls : nibc::schemaClasses()) {
        const NSClass* registered = NSClassFromString(cls.name);
        EXPECT_TRUE(registered && registered->hasCoderFactory()) << cls.name << " cannot be made from a file";
    }
    for (const auto& row : nibc::schemaProperties()) {
        const std::string json = std::string("{\"objects\": [{\"id\": \"it\", \"class\": \"") + row.className +
                                 "\", \"" + row.name + "\": " + sampleValue(row) + "}]}";
        SCOPED_TRACE(json);
        const auto compiled = nibc::compileInterfaceFile(json, "Sample.ui.json");
        ASSERT_TRUE(compiled.nib) << ::testing::PrintToString(compiled.errors);
        const auto data =
            NSPropertyListSerialization::dataWithPropertyList(compiled.nib, NSPropertyListBinaryFormat_v1_0, 0);
        ASSERT_TRUE(data);
        try {
            const auto objects = UINib::nibWithData(data, nullptr)->instantiateWithOwner(nullptr, nullptr);
            EXPECT_EQ(objects ? objects->count() : 0u, 1u);
        } catch (const NSExceptionError& exception) {
            ADD_FAILURE() << exception.reason();
        }
    }
}

}  // namespace nib_schema_loader_tests
