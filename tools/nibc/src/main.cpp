// wayminder-nibc: compiles an interface file (Name.ui.json) into the .nib the
// app loads at run time, a binary property list.
//
//   wayminder-nibc <Name.ui.json> <Name.nib>
//
// Every fault of the source is reported on standard error, one line each,
// "<source>: <where>: <what>", and the exit status is 1; the output file is
// then neither written nor touched. The output is written to a temporary file
// and renamed, so a reader never sees a part of it.
#include <filesystem>
#include <iostream>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "NibCompiler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: wayminder-nibc <Name.ui.json> <Name.nib>\n";
        return 2;
    }
    const std::string source = argv[1];
    const std::string output = argv[2];

    std::shared_ptr<NSError> error;
    const auto json = NSData::dataWithContentsOfFile(source, &error);
    if (!json) {
        std::cerr << source << ": cannot be read: "
                  << (error ? error->localizedDescription()->text() : std::string("unknown error")) << "\n";
        return 1;
    }
    const auto result = nibc::compileInterfaceFile(json->view(), std::filesystem::path(source).filename().string());
    if (!result.nib) {
        for (const auto& message : result.errors) std::cerr << source << ": " << message << "\n";
        return 1;
    }
    const auto data =
        NSPropertyListSerialization::dataWithPropertyList(result.nib, NSPropertyListBinaryFormat_v1_0, 0, &error);
    if (!data) {
        std::cerr << source << ": the compiled file cannot be encoded: "
                  << (error ? error->localizedDescription()->text() : std::string("unknown error")) << "\n";
        return 1;
    }
    if (!data->writeToFile(output, true, &error)) {
        std::cerr << output << ": cannot be written: "
                  << (error ? error->localizedDescription()->text() : std::string("unknown error")) << "\n";
        return 1;
    }
    return 0;
}
