#include "PKPassArchive.h"

#include <zip.h>

#include <memory>

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string describe(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

std::optional<std::map<std::string, std::string>> PKPassReadArchive(const void* bytes, std::size_t length,
                                                                    std::string* fault) {
    auto fail = [fault](std::string why) -> std::optional<std::map<std::string, std::string>> {
        if (fault) *fault = std::move(why);
        return std::nullopt;
    };
    if (length == 0) return fail("the archive is empty");
    zip_error_t error;
    zip_error_init(&error);
    // The source reads the caller's bytes in place; the archive takes it over once opened.
    zip_source_t* source = zip_source_buffer_create(bytes, length, 0, &error);
    if (!source) return fail("not a ZIP archive: " + describe(error));
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_source_free(source);
        return fail("not a ZIP archive: " + describe(error));
    }
    zip_error_fini(&error);

    std::map<std::string, std::string> files;
    std::size_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            return fail("an entry of the archive cannot be read");
        const std::string name = stat.name;
        if (name.empty() || name.back() == '/') continue;
        if (stat.size > kPKPassArchiveLimit - total) return fail("the archive unpacks to too much");
        total += stat.size;
        std::unique_ptr<zip_file_t, FileCloser> file(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file) return fail("\"" + name + "\" cannot be opened");
        std::string content(stat.size, '\0');
        const zip_int64_t read = zip_fread(file.get(), content.data(), stat.size);
        // One more read reaches the end, where the checksum is checked; a file
        // longer than its entry says gives bytes there.
        char beyond;
        if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size || zip_fread(file.get(), &beyond, 1) != 0)
            return fail("\"" + name + "\" cannot be read whole");
        files.emplace(name, std::move(content));
    }
    return files;
}
