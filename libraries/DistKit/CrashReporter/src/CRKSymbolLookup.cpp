/*
 * Finds the symbol that covers a program counter by running up to two searches, the symbol table
 * and the Objective-C metadata, over one image. Both report through callbacks into one
 * lookup_context on the stack, where the candidate with the higher start address stays, being
 * nearer to the program counter. Names are copied into a fixed buffer, so this code allocates
 * nothing for them. The cache must be initialised before it is passed to a search and freed
 * afterwards.
 */
#include "CrashReporter/CRKSymbolLookup.h"

#include "CrashReporter/CRKElfImage.h"
#include "CrashReporter/CRKMachOImage.h"

crk_error_t crk_async_symbol_cache_init(crk_async_symbol_cache* cache) {
    return crk_async_objc_cache_init(&cache->objc_cache);
}

void crk_async_symbol_cache_free(crk_async_symbol_cache* cache) { crk_async_objc_cache_free(&cache->objc_cache); }

namespace {

// What both searches record into: the candidate so far.
struct lookup_context {
    char name[CRK_SYMBOL_NAME_MAX + 1];
    bool found;
    crk_vm_address_t address;
};

// A recording replaces an earlier one unless the earlier one starts higher.
bool may_record(const lookup_context* lookup, crk_vm_address_t address) {
    // With a table symbol at 0x1000, a method at 0x1040 replaces it and one at 0x0F00 does not. On
    // equal addresses the later recording wins, which favours the method name.
    return !lookup->found || lookup->address <= address;
}

void record_table_symbol(crk_vm_address_t address, const char* name, void* context) {
    auto* lookup = static_cast<lookup_context*>(context);
    if (!may_record(lookup, address)) return;
    size_t length = 0;
    // Longer names are cut at CRK_SYMBOL_NAME_MAX; the array has one more byte for the terminator.
    while (name[length] != '\0' && length < CRK_SYMBOL_NAME_MAX) {
        lookup->name[length] = name[length];
        ++length;
    }
    lookup->name[length] = '\0';
    lookup->found = true;
    lookup->address = address;
}

void record_method(bool is_class_method, crk_async_macho_string* class_name, crk_async_macho_string* method_name,
                   crk_vm_address_t imp, void* context) {
    auto* lookup = static_cast<lookup_context*>(context);
    if (!may_record(lookup, imp)) return;
    crk_vm_size_t class_length, method_length;
    const char *class_text, *method_text;
    // The strings are fetched before the first write to lookup, so a failure here leaves an
    // earlier candidate whole.
    if (crk_async_macho_string_get_length(class_name, &class_length) != CRK_ESUCCESS ||
        crk_async_macho_string_get_pointer(class_name, &class_text) != CRK_ESUCCESS ||
        crk_async_macho_string_get_length(method_name, &method_length) != CRK_ESUCCESS ||
        crk_async_macho_string_get_pointer(method_name, &method_text) != CRK_ESUCCESS)
        return;
    // Builds "-[Class method]" piece by piece. Once the buffer is full, append drops the rest, so
    // a very long name loses its closing bracket.
    size_t length = 0;
    auto append = [&](const char* text, crk_vm_size_t count) {
        for (crk_vm_size_t i = 0; i < count && length < CRK_SYMBOL_NAME_MAX; ++i) lookup->name[length++] = text[i];
    };
    append(is_class_method ? "+[" : "-[", 2);
    append(class_text, class_length);
    append(" ", 1);
    append(method_text, method_length);
    append("]", 1);
    lookup->name[length] = '\0';
    lookup->found = true;
    lookup->address = imp;
}

}  // namespace

crk_error_t crk_async_find_symbol(const crk_async_image* image, uint32_t strategy, crk_async_symbol_cache* cache,
                                  crk_vm_address_t pc, crk_async_found_symbol_name_cb callback, void* context) {
    lookup_context lookup;
    lookup.found = false;
    lookup.address = 0;
    lookup.name[0] = '\0';

    crk_error_t table_result = CRK_ENOTFOUND;
    if (strategy & CRK_SYMBOL_STRATEGY_SYMBOL_TABLE) {
        table_result = image->format == CRK_ASYNC_IMAGE_MACHO
                           ? crk_async_macho_find_symbol_by_pc(&image->macho, pc, record_table_symbol, &lookup)
                           : crk_async_elf_find_symbol_by_pc(&image->elf, pc, record_table_symbol, &lookup);
    }
    // Starts as true so that a skipped metadata search counts as failed. With neither strategy bit
    // set, the caller gets CRK_ENOTFOUND.
    bool metadata_failed = true;
    if ((strategy & CRK_SYMBOL_STRATEGY_OBJC) && image->format == CRK_ASYNC_IMAGE_MACHO) {
        metadata_failed = crk_async_objc_find_method(&image->macho, cache ? &cache->objc_cache : nullptr, pc,
                                                     record_method, &lookup) != CRK_ESUCCESS;
    }
    if (table_result != CRK_ESUCCESS && metadata_failed) return table_result;
    // A search can succeed without a recording, when record_method could not read its strings.
    if (!lookup.found) return CRK_EINTERNAL;
    // The name lives in this stack frame, so the callback must copy what it wants to keep.
    callback(lookup.address, lookup.name, context);
    return CRK_ESUCCESS;
}
