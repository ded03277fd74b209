/*
 * Finds the Objective-C method whose implementation lies closest at or below a program counter, by
 * walking an image's class metadata. One parser handles both metadata generations and hands each
 * method to a visitor, so the search runs it twice: first to find the best address, then to report
 * the names for it. A cache supplied by the caller keeps the mapped sections of the last image and
 * a table of resolved classes, so the second pass and later searches repeat less work. The cache
 * must be initialised before its first search and freed afterwards.
 */
#include "CrashReporter/CRKObjCMetadata.h"

#include <sys/mman.h>

#include "CRKInternal.h"
#include "CrashReporter/CRKThreadState.h"

namespace {

// Read-write data: flags, version, then the read-only data pointer.
constexpr uint32_t kRealized = 1u << 31;
constexpr uint32_t kCopiedReadOnly = 1u << 27;
// First-generation class info: the method-lists word points at one list, not at an array of lists.
constexpr uint32_t kNoMethodArray = 0x4000;
// Keeps bits 3 to 32 of the word, which drops the low flag bits and everything above the address.
constexpr uint64_t kNonPointerIsaMask = 0x1fffffff8ull;
// One block holds both halves of the class table: the keys first, then as many values.
constexpr size_t kClassTableBlock = 2 * crk_async_objc_cache::kClassTableSize * sizeof(crk_vm_address_t);

using visitor_t = void (*)(bool is_class_method, crk_async_macho_string* class_name,
                           crk_async_macho_string* method_name, crk_vm_address_t imp, void* context);

// A walk over one image's metadata. It owns nothing itself: what must outlive the walk is in the
// cache, and the context belongs to the visitor.
struct parser {
    const crk_async_macho* image;
    crk_async_objc_cache* cache;
    size_t W;  // the image's word size
    visitor_t visitor;
    void* context;

    // Reads a pointer-sized value in the image's byte order and widens it to 64 bits, so the
    // callers can do the same arithmetic for both word sizes.
    uint64_t word(const uint8_t* at) const {
        return W == 8 ? image->byteorder->swap64(crk_load<uint64_t>(at))
                      : image->byteorder->swap32(crk_load<uint32_t>(at));
    }
    uint32_t u32(const uint8_t* at) const { return image->byteorder->swap32(crk_load<uint32_t>(at)); }
    uint16_t u16(const uint8_t* at) const { return image->byteorder->swap16(crk_load<uint16_t>(at)); }

    // Bytes of a section window, or none when they do not lie in it.
    static const uint8_t* in(const crk_async_mobject* section, crk_vm_address_t address, size_t length) {
        // A null result is the bounds check for every record read from a section; callers must
        // test it before they touch the bytes.
        return static_cast<const uint8_t*>(crk_async_mobject_remap_address(section, address, 0, length));
    }
    // Bytes of a section window, else copied from the task into the buffer.
    const uint8_t* in_or_copied(const crk_async_mobject* section, crk_vm_address_t address, size_t length,
                                uint8_t* buffer) const {
        // The buffer is filled only when the section does not hold the range, so it must have room
        // for the full length and live as long as the returned pointer is used.
        if (const uint8_t* local = in(section, address, length)) return local;
        if (crk_async_task_memcpy(image->task, address, 0, buffer, length) != CRK_ESUCCESS) return nullptr;
        return buffer;
    }

    // The method name is set up just for this call and freed right after it, so a visitor must not
    // keep the pointer. The class name belongs to the caller and is shared by the whole method
    // list.
    void visit(bool is_class_method, crk_async_macho_string* class_name, crk_vm_address_t name, uint64_t imp) const {
        crk_async_macho_string method_name;
        crk_async_macho_string_init(&method_name, image, name);
        visitor(is_class_method, class_name, &method_name, imp, context);
        crk_async_macho_string_free(&method_name);
    }

    // --- The second generation ---

    crk_error_t map_sections() {
        crk_async_objc_cache* c = cache;
        // The sections stay mapped between passes and searches while the image is the same. Images
        // are compared by pointer, not by content.
        if (c->last_image == image) return CRK_ESUCCESS;
        release_sections(c);
        struct {
            const char* name;
            bool* mapped;
            crk_async_mobject* mobj;
        } sections[] = {{"__objc_const", &c->objc_const_mapped, &c->objc_const},
                        {"__objc_classlist", &c->class_list_mapped, &c->class_list},
                        {"__objc_catlist", &c->category_list_mapped, &c->category_list},
                        {"__objc_data", &c->objc_data_mapped, &c->objc_data}};
        // Each flag is set only after its own section is mapped. If a later one fails, the flags
        // tell release_sections exactly which windows to free.
        for (const auto& section : sections) {
            if (crk_error_t error = crk_async_macho_map_section(image, "__DATA", section.name, section.mobj))
                return error;
            *section.mapped = true;
        }
        // Set last, after all four sections are mapped. After a failure it stays null, so the next
        // call releases the partial set and starts again.
        c->last_image = image;
        return CRK_ESUCCESS;
    }

    // Can be called on a partly mapped or an already released cache, because each window is freed
    // only if its flag is set and the flags are then cleared.
    static void release_sections(crk_async_objc_cache* c) {
        if (c->objc_const_mapped) crk_async_mobject_free(&c->objc_const);
        if (c->class_list_mapped) crk_async_mobject_free(&c->class_list);
        if (c->category_list_mapped) crk_async_mobject_free(&c->category_list);
        if (c->objc_data_mapped) crk_async_mobject_free(&c->objc_data);
        c->objc_const_mapped = c->class_list_mapped = c->category_list_mapped = c->objc_data_mapped = false;
        c->last_image = nullptr;
    }

    bool table_lookup(crk_vm_address_t key, crk_vm_address_t* value) const {
        // A size of zero means the table was never allocated; this also avoids a division by zero
        // below.
        if (cache->class_table_size == 0) return false;
        // Keys have their two low bits cleared, so dividing by 4 lets neighbouring keys use
        // neighbouring slots. Key 0x1008 gives 0x402 before the modulo.
        const uint32_t slot = static_cast<uint32_t>((key / 4) % cache->class_table_size);
        // There is no probing: a key is either in its own slot or absent. A value of zero counts
        // as absent too.
        if (cache->class_table_keys[slot] != key || cache->class_table_values[slot] == 0) return false;
        *value = cache->class_table_values[slot];
        return true;
    }

    void table_store(crk_vm_address_t key, crk_vm_address_t value) {
        if (cache->class_table_size == 0) {
            // The table is allocated on first use, straight from the system instead of the heap.
            // Anonymous pages start as zeros, which is what marks every slot free. If the mapping
            // fails the size stays zero, and classes are simply resolved afresh each time.
            void* block = mmap(nullptr, kClassTableBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) return;
            cache->class_table_keys = static_cast<crk_vm_address_t*>(block);
            cache->class_table_values = cache->class_table_keys + crk_async_objc_cache::kClassTableSize;
            cache->class_table_size = crk_async_objc_cache::kClassTableSize;
        }
        const uint32_t slot = static_cast<uint32_t>((key / 4) % cache->class_table_size);
        // The first class to claim a slot keeps it. A class that collides is still resolved
        // correctly, only without the shortcut.
        if (cache->class_table_keys[slot] != 0) return;  // occupied: dropped
        cache->class_table_keys[slot] = key;
        cache->class_table_values[slot] = value;
    }

    // Size of the read-only record for the image's word size. The callers' 72-byte buffers fit the
    // larger one, so they must grow if this does.
    size_t ro_size() const { return W == 8 ? 72 : 40; }
    size_t ro_name_offset() const { return W == 8 ? 24 : 16; }
    size_t ro_methods_offset() const { return W == 8 ? 32 : 20; }

    // The read-only data of a class (its W-word record): 8 when the class is not realised, 9 when
    // a record cannot be read.
    crk_error_t resolve_class(const uint8_t* cls, uint8_t* ro_buffer, const uint8_t** ro) {
        // The fifth word of the class points to its data, with flags in the two low bits. Masked,
        // it serves both as the address to read and as the table key.
        const crk_vm_address_t key = word(cls + 4 * W) & ~crk_vm_address_t{3};
        crk_vm_address_t ro_address;
        if (table_lookup(key, &ro_address)) {
            *ro = in_or_copied(&cache->objc_const, ro_address, ro_size(), ro_buffer);
            // A table hit skips the realised check, since an entry is stored only after that check
            // passed.
            return *ro ? CRK_ESUCCESS : CRK_EINVALID_DATA;
        }
        uint8_t rw[16];
        // Two 4-byte fields plus one pointer: 8 + 8 bytes in a 64-bit image, 8 + 4 in a 32-bit
        // one.
        const size_t rw_size = W == 8 ? 16 : 12;
        if (crk_async_task_memcpy(image->task, key, 0, rw, rw_size) != CRK_ESUCCESS) return CRK_EINVALID_DATA;
        const uint32_t flags = u32(rw);
        if (!(flags & kRealized)) return CRK_ENOTFOUND;
        ro_address = word(rw + 8);
        // Read-only data that still lies in the image is read from the mapped section. Data that
        // was copied, or that lies outside the image, must be fetched from the task into the
        // caller's buffer.
        if (!(flags & kCopiedReadOnly) && crk_async_macho_contains_address(image, ro_address)) {
            *ro = in(&cache->objc_const, ro_address, ro_size());
        } else {
            *ro = crk_async_task_memcpy(image->task, ro_address, 0, ro_buffer, ro_size()) == CRK_ESUCCESS ? ro_buffer
                                                                                                          : nullptr;
        }
        if (!*ro) return CRK_EINVALID_DATA;
        // Stored only after the record was read, so a bad address never enters the table.
        table_store(key, ro_address);
        return CRK_ESUCCESS;
    }

    crk_error_t visit_method_list(bool is_class_method, crk_async_macho_string* class_name, crk_vm_address_t list) {
        // The 8-byte head and the entries must both lie in the mapped __objc_const section; a list
        // elsewhere is reported as invalid data and is not copied from the task.
        const uint8_t* head = in(&cache->objc_const, list, 8);
        if (!head) return CRK_EINVALID_DATA;
        // The two low bits of the size word are not part of the size. A stored 0x1b gives 0x18, or
        // 24 bytes, exactly three 8-byte words.
        const uint32_t entry_size = u32(head) & ~uint32_t{3};
        const uint32_t count = u32(head + 4);
        // An entry holds name, types and implementation.
        if (entry_size < 3 * W) return CRK_EINVALID_DATA;
        // The product is computed in 64 bits, so a large count cannot wrap and pass the bounds
        // check. An empty list may yield a null pointer here, which is harmless because the loop
        // does not run.
        const uint8_t* entries = in(&cache->objc_const, list + 8, uint64_t{count} * entry_size);
        if (!entries && count > 0) return CRK_EINVALID_DATA;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = entries + uint64_t{i} * entry_size;
            // The stride is the stored entry size, which may exceed three words. The first word is
            // the name and the third the implementation; the types word between them is skipped.
            visit(is_class_method, class_name, word(entry), word(entry + 2 * W));
        }
        return CRK_ESUCCESS;
    }

    // Serves classes and metaclasses alike, since both have the same layout; the flag only tells
    // the visitor which kind it sees. A class without methods succeeds with no visit.
    crk_error_t visit_class(const uint8_t* cls, bool is_class_method) {
        uint8_t ro_buffer[72];
        const uint8_t* ro;
        if (crk_error_t error = resolve_class(cls, ro_buffer, &ro)) return error;
        crk_async_macho_string class_name;
        crk_async_macho_string_init(&class_name, image, word(ro + ro_name_offset()));
        crk_error_t result = CRK_ESUCCESS;
        // The name is freed below on success and on failure, so the result is held back until
        // then.
        if (const crk_vm_address_t methods = word(ro + ro_methods_offset()))
            result = visit_method_list(is_class_method, &class_name, methods);
        crk_async_macho_string_free(&class_name);
        return result;
    }

    crk_error_t parse_objc2() {
        if (crk_error_t error = map_sections()) return error;
        const crk_async_mobject* list = &cache->class_list;
        const auto* classes = reinterpret_cast<const uint8_t*>(list->address);
        for (uint64_t i = 0; i < list->length / W; ++i) {
            // Each list entry is a pointer to a five-word class record, which must lie in
            // __objc_data. One record outside it ends the whole parse with an error.
            const uint8_t* cls = in(&cache->objc_data, word(classes + i * W), 5 * W);
            if (!cls) return CRK_EINVALID_DATA;
            crk_error_t error = visit_class(cls, false);
            if (error == CRK_ENOTFOUND) continue;  // not realised: skipped with its metaclass
            if (error != CRK_ESUCCESS) return error;
            crk_vm_address_t isa = word(cls);
            // With the low bit set on such a processor, the first word carries flags around the
            // metaclass address, so it is masked. Otherwise it is used as the plain address.
            if (crk_async_objc_supports_nonptr_isa(crk_async_macho_cpu_type(image)) && (isa & 1))
                isa &= kNonPointerIsaMask;
            const uint8_t* metaclass = in(&cache->objc_data, isa, 5 * W);
            if (!metaclass) return CRK_EINVALID_DATA;
            error = visit_class(metaclass, true);
            // An unrealised metaclass is tolerated: the class's instance methods were already
            // visited, and the walk goes on.
            if (error != CRK_ESUCCESS && error != CRK_ENOTFOUND) return error;
        }

        const crk_async_mobject* categories = &cache->category_list;
        const auto* category_pointers = reinterpret_cast<const uint8_t*>(categories->address);
        for (uint64_t i = 0; i < categories->length / W; ++i) {
            const uint8_t* category = in(&cache->objc_const, word(category_pointers + i * W), 6 * W);
            if (!category) return CRK_EINVALID_DATA;
            uint8_t class_buffer[40];
            // A category can extend a class outside this image's __objc_data, so the class record
            // is copied from the task when the section does not hold it. The buffer fits five
            // 8-byte words.
            const uint8_t* cls = in_or_copied(&cache->objc_data, word(category + W), 5 * W, class_buffer);
            if (!cls) return CRK_EINVALID_DATA;
            uint8_t ro_buffer[72];
            const uint8_t* ro;
            crk_error_t error = resolve_class(cls, ro_buffer, &ro);
            if (error == CRK_ENOTFOUND) continue;  // the class is not realised
            if (error != CRK_ESUCCESS) return error;
            crk_async_macho_string class_name;
            crk_async_macho_string_init(&class_name, image, word(ro + ro_name_offset()));
            // The third word of the category lists instance methods, the fourth class methods.
            // Either may be zero. Both are reported under the name of the extended class, not that
            // of the category.
            if (const crk_vm_address_t methods = word(category + 2 * W))
                error = visit_method_list(false, &class_name, methods);
            if (error == CRK_ESUCCESS) {
                if (const crk_vm_address_t methods = word(category + 3 * W))
                    error = visit_method_list(true, &class_name, methods);
            }
            crk_async_macho_string_free(&class_name);
            if (error != CRK_ESUCCESS && error != CRK_ENOTFOUND) return error;
        }
        // Set only after a complete walk. From then on, parse goes straight to this generation
        // with this cache and no longer looks for __module_info.
        cache->got_objc2_info = true;
        return CRK_ESUCCESS;
    }

    // --- The first generation: 32-bit records throughout ---

    crk_error_t copy(crk_vm_address_t address, void* destination, size_t length) const {
        return crk_async_task_memcpy(image->task, address, 0, destination, length);
    }

    // Lists of this generation are copied from the task piece by piece: an 8-byte head with the
    // count in its second half, then 12-byte entries. Entry 2 thus starts 8 + 24 = 32 bytes into
    // the list.
    crk_error_t visit_objc1_list(bool is_class_method, crk_async_macho_string* class_name, uint32_t list) {
        uint8_t head[8];
        if (crk_error_t error = copy(list, head, sizeof head)) return error;
        const uint32_t count = u32(head + 4);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t entry[12];
            if (crk_error_t error = copy(list + 8 + uint64_t{i} * 12, entry, sizeof entry)) return error;
            visit(is_class_method, class_name, u32(entry), u32(entry + 8));
        }
        return CRK_ESUCCESS;
    }

    crk_error_t visit_objc1_class(const uint8_t* cls, bool is_class_method) {
        crk_async_macho_string class_name;
        crk_async_macho_string_init(&class_name, image, u32(cls + 8));
        const uint32_t info = u32(cls + 16), lists = u32(cls + 28);
        crk_error_t result = CRK_ESUCCESS;
        if (info & kNoMethodArray) {
            if (lists != 0) result = visit_objc1_list(is_class_method, &class_name, lists);
        } else {
            // The array has no count. It ends at a zero or all-ones pointer, or with an error when
            // the next pointer cannot be read.
            for (uint64_t at = lists;; at += 4) {
                uint8_t pointer[4];
                if ((result = copy(at, pointer, sizeof pointer)) != CRK_ESUCCESS) break;
                const uint32_t list = u32(pointer);
                if (list == 0 || list == 0xFFFFFFFF) break;
                if ((result = visit_objc1_list(is_class_method, &class_name, list)) != CRK_ESUCCESS) break;
            }
        }
        crk_async_macho_string_free(&class_name);
        return result;
    }

    crk_error_t parse_objc1(const crk_async_mobject* modules) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(modules->address);
        // A module record takes 16 bytes and its last word points to the symbol table; modules
        // without one are skipped. A partial record at the end is ignored by the division.
        for (uint64_t i = 0; i < modules->length / 16; ++i) {
            const uint32_t symtab = u32(bytes + i * 16 + 12);
            if (symtab == 0) continue;
            uint8_t head[12];
            if (crk_error_t error = copy(symtab, head, sizeof head)) return error;
            const uint16_t class_count = u16(head + 8);
            for (uint32_t j = 0; j < class_count; ++j) {
                uint8_t pointer[4], cls[40], metaclass[40];
                // The class pointers follow the 12-byte head directly, so the pointer of class j
                // is at symtab + 12 + 4j.
                if (crk_error_t error = copy(symtab + 12 + uint64_t{j} * 4, pointer, sizeof pointer)) return error;
                if (crk_error_t error = copy(u32(pointer), cls, sizeof cls)) return error;
                if (crk_error_t error = visit_objc1_class(cls, false)) return error;
                // The first word of a class leads to its metaclass, which holds the class methods.
                if (crk_error_t error = copy(u32(cls), metaclass, sizeof metaclass)) return error;
                if (crk_error_t error = visit_objc1_class(metaclass, true)) return error;
            }
        }
        return CRK_ESUCCESS;
    }

    // Tries the first generation and falls back to the second only when the image has no
    // __module_info section. Any other mapping error is returned instead of being taken for
    // absence.
    crk_error_t parse() {
        if (!cache) return CRK_EACCESS;
        if (!cache->got_objc2_info) {
            crk_async_mobject modules;
            crk_error_t error = crk_async_macho_map_section(image, "__OBJC", "__module_info", &modules);
            if (error == CRK_ESUCCESS) {
                error = parse_objc1(&modules);
                crk_async_mobject_free(&modules);
                return error;
            }
            if (error != CRK_ENOTFOUND) return error;
        }
        return parse_objc2();
    }
};

// State of the first pass. A best address of zero means that no method has been found yet.
struct nearest {
    crk_vm_address_t pc;
    crk_vm_address_t best;
};

// State of the second pass: the address to match and whether the callback has already run.
struct reporting {
    crk_vm_address_t imp;
    bool called;
    crk_async_objc_found_method_cb callback;
    void* context;
};

}  // namespace

// The zeroed state is what the other functions rely on: no section mapped, no image remembered and
// an empty class table.
crk_error_t crk_async_objc_cache_init(crk_async_objc_cache* cache) {
    crk_async_memset(cache, 0, sizeof *cache);
    return CRK_ESUCCESS;
}

void crk_async_objc_cache_free(crk_async_objc_cache* cache) {
    parser::release_sections(cache);
    // The values live in the same block as the keys, so this single call releases both.
    if (cache->class_table_size != 0) munmap(cache->class_table_keys, kClassTableBlock);
    cache->class_table_size = 0;
    cache->class_table_keys = cache->class_table_values = nullptr;
}

bool crk_async_objc_supports_nonptr_isa(int32_t cpu_type) { return cpu_type == CRK_CPU_TYPE_ARM64; }

// Storing names in the first pass would mean keeping strings that are freed after each visit, so
// only the address is kept and a second walk fetches the names. The result is the nearest method
// start; nothing checks that the method really extends to the counter.
crk_error_t crk_async_objc_find_method(const crk_async_macho* image, crk_async_objc_cache* cache, crk_vm_address_t pc,
                                       crk_async_objc_found_method_cb callback, void* context) {
    nearest found{pc, 0};
    parser first{image, cache, image->m64 ? size_t{8} : size_t{4},
                 [](bool, crk_async_macho_string*, crk_async_macho_string*, crk_vm_address_t imp, void* context) {
                     auto* n = static_cast<nearest*>(context);
                     // For a counter of 0x1050 and methods at 0x1000, 0x1040 and 0x1060, best
                     // moves to 0x1000, then 0x1040, and 0x1060 is rejected as above the counter.
                     if (imp <= n->pc && imp > n->best) n->best = imp;
                 },
                 &found};
    if (crk_error_t error = first.parse()) return error;
    if (found.best == 0) return CRK_ENOTFOUND;

    reporting report{found.best, false, callback, context};
    parser second{image, cache, first.W,
                  [](bool is_class_method, crk_async_macho_string* class_name, crk_async_macho_string* method_name,
                     crk_vm_address_t imp, void* context) {
                      auto* r = static_cast<reporting*>(context);
                      // Several methods can share one implementation; only the first in walking
                      // order is reported, so the callback runs at most once.
                      if (r->called || imp != r->imp) return;
                      r->called = true;
                      r->callback(is_class_method, class_name, method_name, imp, r->context);
                  },
                  &report};
    // An error later in the walk is returned even if the callback has already run.
    if (crk_error_t error = second.parse()) return error;
    return report.called ? CRK_ESUCCESS : CRK_ENOTFOUND;
}
