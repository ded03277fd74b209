// Names a program counter from the Objective-C runtime metadata of a Mach-O
// image ("-[Class selector]", "+[Class selector]"), also in images stripped of
// their local symbols: the first-generation module records ("__OBJC" /
// "__module_info") or the second-generation class and category lists in
// "__DATA". Classes the runtime has not realised yet contribute nothing.
// Async-safe: every read goes through a section's memory object or a task memory
// copy, and the one block the cache takes comes from the kernel, never the heap.
#pragma once

#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKMachOImage.h"
#include "CrashReporter/CRKMemoryObject.h"

// Made once per crash log and handed to every lookup. Its section windows follow the image
// parsed last; its class table (read-write data address -> read-only data address) lives for
// the whole log.
struct crk_async_objc_cache {
    static constexpr uint32_t kClassTableSize = 1024;

    bool got_objc2_info;  // an image's second-generation metadata was parsed to the end
    const crk_async_macho* last_image;
    bool objc_const_mapped;
    crk_async_mobject objc_const;  // "__DATA" / "__objc_const"
    bool class_list_mapped;
    crk_async_mobject class_list;  // "__DATA" / "__objc_classlist"
    bool category_list_mapped;
    crk_async_mobject category_list;  // "__DATA" / "__objc_catlist"
    bool objc_data_mapped;
    crk_async_mobject objc_data;  // "__DATA" / "__objc_data"
    uint32_t class_table_size;    // kClassTableSize once the table exists, else 0
    crk_vm_address_t* class_table_keys;
    crk_vm_address_t* class_table_values;
};

crk_error_t crk_async_objc_cache_init(crk_async_objc_cache* cache);
void crk_async_objc_cache_free(crk_async_objc_cache* cache);

// True for 64-bit ARM, whose isa words may carry bits besides the class address.
bool crk_async_objc_supports_nonptr_isa(int32_t cpu_type);

// Called for the method found: whether it is a class method, the class's and the method's names
// as strings of the task (read on demand), and the method's implementation address.
using crk_async_objc_found_method_cb = void (*)(bool is_class_method, crk_async_macho_string* class_name,
                                                crk_async_macho_string* method_name, crk_vm_address_t imp,
                                                void* context);

// Names the method whose implementation is the highest at or below pc (where the method ends
// plays no part): the callback is called once, then 0. 7 without a cache, 8 when the image has
// no metadata or no implementation lies at or below pc, 9 for metadata that points outside its
// sections or cannot be read, a section's mapping status.
crk_error_t crk_async_objc_find_method(const crk_async_macho* image, crk_async_objc_cache* cache, crk_vm_address_t pc,
                                       crk_async_objc_found_method_cb callback, void* context);
