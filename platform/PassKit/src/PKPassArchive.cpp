/*
 * Unpacks a ZIP archive held in memory into a map from names to whole file contents.
 * PKPassReadArchive tests what the directory says of an entry before readWhole sizes a buffer from
 * it, and one bad entry fails the whole archive. The CRC is only carried along, for
 * PKPassChecksumMatches to compare later.
 */
#include "PKPassArchive.h"

#include <zip.h>
#include <zlib.h>

#include <limits>
#include <memory>

namespace {

struct ArchiveCloser {
    // zip_discard closes without writing anything back, which suits an archive that is only read.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Copies the text before finishing the error, which owns it; call this once per error.
std::string describe(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Reads an open file's stored bytes: as they are, or inflated from raw
// deflate data, in chunks. True when they give exactly `size` bytes.
bool readWhole(zip_file_t* file, bool deflated, zip_uint64_t size, std::string& out) {
    // The size comes from the archive, so the caller has to bound it before this allocation.
    out.resize(size);
    if (!deflated) {
        const zip_int64_t read = zip_fread(file, out.data(), size);
        char beyond;
        // Trying for one more byte proves that the entry ends where its size says.
        return read >= 0 && static_cast<zip_uint64_t>(read) == size && zip_fread(file, &beyond, 1) == 0;
    }
    if (size > std::numeric_limits<uInt>::max()) return false;
    z_stream stream{};
    // Negative window bits select raw deflate data, as ZIP stores it, without a zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(size);
    char chunk[32 << 10];
    int status = Z_OK;
    while (status == Z_OK) {
        const zip_int64_t read = zip_fread(file, chunk, sizeof chunk);
        if (read <= 0) break;
        stream.next_in = reinterpret_cast<Bytef*>(chunk);
        stream.avail_in = static_cast<uInt>(read);
        // Output room left over when the stream ends early, or none left
        // before it ends, is a damaged or lying entry either way.
        status = inflate(&stream, Z_NO_FLUSH);
        // Without this, the next round would overwrite input that inflate has not consumed. With
        // no input left the loop goes on, since the end marker may be in the next chunk.
        if (status == Z_OK && stream.avail_out == 0 && stream.avail_in > 0) status = Z_BUF_ERROR;
    }
    const bool whole = status == Z_STREAM_END && stream.total_out == size;
    inflateEnd(&stream);
    return whole;
}

}  // namespace

std::optional<PKPassArchiveFiles> PKPassReadArchive(const void* bytes, std::size_t length, std::string* fault) {
    auto fail = [fault](std::string why) -> std::optional<PKPassArchiveFiles> {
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
        // A failed open leaves the source with the caller, so it is freed here.
        zip_source_free(source);
        return fail("not a ZIP archive: " + describe(error));
    }
    zip_error_fini(&error);

    PKPassArchiveFiles files;
    std::size_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip marks in valid which fields it filled in; each of these is used below.
        constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                         ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            (stat.valid & kNeeded) != kNeeded)
            return fail("an entry of the archive cannot be read");
        const std::string name = stat.name;
        if (name.empty() || name.back() == '/') continue;
        if (stat.encryption_method != ZIP_EM_NONE) return fail("\"" + name + "\" is encrypted");
        if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)
            return fail("\"" + name + "\" is compressed in a way passes do not use");
        // Subtracting from the limit avoids an overflow that adding to total could cause. total
        // never exceeds the limit: after 30 MiB, an entry may have at most 2 MiB.
        if (stat.size > kPKPassArchiveLimit - total) return fail("the archive unpacks to too much");
        // A stored file's bytes are in the archive, whose size bounds them.
        if (stat.comp_size > length) return fail("\"" + name + "\" is larger than the archive");
        total += stat.size;

        std::unique_ptr<zip_file_t, FileCloser> file(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED));
        if (!file) return fail("\"" + name + "\" cannot be opened");
        PKPassArchiveFile entry;
        entry.crc = stat.crc;
        if (!readWhole(file.get(), stat.comp_method == ZIP_CM_DEFLATE, stat.size, entry.bytes))
            return fail("\"" + name + "\" cannot be read whole");
        files.emplace(name, std::move(entry));
    }
    return files;
}

bool PKPassChecksumMatches(const PKPassArchiveFile& file) {
    uLong crc = crc32_z(0, nullptr, 0);
    // crc32_z takes a size_t length, so the size needs no narrowing.
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(file.bytes.data()), file.bytes.size());
    return static_cast<uint32_t>(crc) == file.crc;
}
