/*
 * Builds a ZIP archive wholly in memory with libzip. Entries are queued on an archive opened over
 * a growable buffer, zip_close writes them out, and the buffer is then reopened and copied into
 * the result. A libzip failure at any stage comes back as the result's error text, with no bytes.
 */
#include "DemoZip.h"

#include <zip.h>

#include <ctime>

namespace {

// 1 January 2020, 00:00, on the local clock (a ZIP entry's time has no zone).
std::time_t entryTime() {
    std::tm fields{};
    fields.tm_year = 2020 - 1900;
    fields.tm_mday = 1;
    // A negative value lets mktime work out whether daylight saving applies on that date.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

std::string textOf(zip_error_t* error) { return zip_error_strerror(error); }

}  // namespace

DemoMadeFile demoZipArchive(const std::vector<DemoZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into this buffer, kept past zip_close to be read back.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        DemoMadeFile failed{"", textOf(&error)};
        zip_error_fini(&error);
        return failed;
    }
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        // zip_open_from_source takes over the buffer only on success, so here it must still be
        // freed.
        DemoMadeFile failed{"", textOf(&error)};
        zip_source_free(buffer);
        zip_error_fini(&error);
        return failed;
    }
    zip_error_fini(&error);
    // Closing or discarding the archive drops its reference to the buffer; this extra one keeps it
    // readable, and every later exit must release it.
    zip_source_keep(buffer);
    auto fail = [&]() {
        // The text belongs to the archive, so it is taken before zip_discard.
        DemoMadeFile failed{"", zip_strerror(archive)};
        zip_discard(archive);
        zip_source_free(buffer);
        return failed;
    };

    const std::time_t time = entryTime();
    for (const auto& entry : entries) {
        // The entry's bytes are read at zip_close; `entries` outlives it.
        zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (!data) return fail();
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, 0);
        if (index < 0) {
            // The archive owns the entry's source only once zip_file_add succeeds.
            zip_source_free(data);
            return fail();
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, at, ZIP_CM_STORE, 0) < 0 || zip_file_set_mtime(archive, at, time, 0) < 0)
            return fail();
    }
    // A failed zip_close leaves the archive open, so fail() can still discard it.
    if (zip_close(archive) < 0) return fail();

    DemoMadeFile made;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_open(buffer) < 0) {
        made.error = textOf(zip_source_error(buffer));
    } else {
        if (zip_source_stat(buffer, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            made.error = textOf(zip_source_error(buffer));
        } else {
            made.bytes.resize(stat.size);
            if (zip_source_read(buffer, made.bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
                made.bytes.clear();
                made.error = "the archive could not be read back";
            }
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return made;
}
