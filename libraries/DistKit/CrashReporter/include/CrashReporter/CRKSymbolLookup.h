// Names the function that contains a program counter at crash time, from the
// sources a symbolication strategy asks for: the image's symbol table (bit 0)
// and, for a Mach-O image, its Objective-C runtime metadata (bit 1). Of the two
// candidates the one that starts higher wins; at equal starts the Objective-C
// name. An ELF image has no Objective-C metadata: only its symbol tables answer.
// Async-safe; the name is built on the caller's stack.
#pragma once

#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKObjCMetadata.h"

enum crk_symbol_strategy : uint32_t {
    CRK_SYMBOL_STRATEGY_NONE = 0,
    CRK_SYMBOL_STRATEGY_SYMBOL_TABLE = 1u << 0,
    CRK_SYMBOL_STRATEGY_OBJC = 1u << 1,
};

// Made once per crash log, handed to every lookup and freed after.
struct crk_async_symbol_cache {
    crk_async_objc_cache objc_cache;
};

crk_error_t crk_async_symbol_cache_init(crk_async_symbol_cache* cache);
void crk_async_symbol_cache_free(crk_async_symbol_cache* cache);

// Names longer than this are cut.
constexpr size_t CRK_SYMBOL_NAME_MAX = 255;

using crk_async_found_symbol_name_cb = void (*)(crk_vm_address_t address, const char* name, void* context);

// On success calls the callback exactly once with the symbol's start address and its name (valid
// during the call only), then returns 0. 8 when the strategy asks for nothing or nothing is found,
// the symbol table's status when it fails and the metadata finds nothing.
crk_error_t crk_async_find_symbol(const crk_async_image* image, uint32_t strategy, crk_async_symbol_cache* cache,
                                  crk_vm_address_t pc, crk_async_found_symbol_name_cb callback, void* context);
