// The demo apps API's ZIP archives (its boarding passes), written with libzip.
#pragma once

#include <string>
#include <vector>

#include "DemoFiles.h"

struct DemoZipEntry {
    std::string name;
    std::string data;
};

// A ZIP archive of the entries in order, each stored (no compression, which
// readers of the archive may rely on) and dated 1 January 2020 at midnight
// local time, so that the same entries give the same bytes. Fails with
// libzip's text when libzip does (a name twice, no memory).
DemoMadeFile demoZipArchive(const std::vector<DemoZipEntry>& entries);
