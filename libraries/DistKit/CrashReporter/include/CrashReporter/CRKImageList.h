// The list of images loaded in the process, each with its description, changed
// on ordinary threads and read without locks at crash time. The system has no
// callback for images coming and going: the list follows the loader's own list
// when it is synchronised (at set-up, at each enable of the crash reporter and
// before each live report). An image loaded after the last synchronisation is
// missing from the list; the loader's own list is never walked at crash time,
// since it changes under the loader's lock. Mach-O images laid out in memory join
// the list by header address (crk_nasync_image_list_append) and leave it the same
// way; synchronising with the loader leaves them alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKAsyncList.h"
#include "CrashReporter/CRKElfImage.h"
#include "CrashReporter/CRKMachOImage.h"

enum crk_async_image_format : uint32_t {
    CRK_ASYNC_IMAGE_ELF = 1,
    CRK_ASYNC_IMAGE_MACHO = 2,
};

struct crk_async_image;
using crk_async_image_node = crk::async::async_list<crk_async_image*>::node;

// One image record. Records are never freed while the list lives: a crash-time reader may hold one.
struct crk_async_image {
    crk_async_image_format format;
    crk_async_elf elf;                        // the ELF description, when the format is ELF
    crk_async_macho macho;                    // the Mach-O description, when the format is Mach-O
    std::atomic<crk_async_image_node*> node;  // set the first time the record is returned by a walk
    crk_async_image* retired_next;            // removed records, kept until the list is freed
};

struct crk_async_image_list {
    crk_task_t task;
    crk::async::async_list<crk_async_image*>* list;
    // The loader's counts of loaded and unloaded objects at the last synchronisation.
    unsigned long long loader_adds;
    unsigned long long loader_subs;
    bool synchronised;
    crk_async_image* retired;
};

// Async-safe readers. Callers mark the list as being read around every walk.
void crk_async_image_list_set_reading(crk_async_image_list* list, bool enable);
crk_async_image* crk_async_image_list_next(crk_async_image_list* list, crk_async_image* current);
crk_async_image* crk_async_image_containing_address(crk_async_image_list* list, crk_vm_address_t address);
// Header address, address test and CPU type of a record, whatever its format.
crk_vm_address_t crk_async_image_header_address(const crk_async_image* image);
bool crk_async_image_contains_address(const crk_async_image* image, crk_vm_address_t address);
int32_t crk_async_image_cpu_type(const crk_async_image* image);

// Not async-safe writers.
void crk_nasync_image_list_init(crk_async_image_list* list, crk_task_t task);
// Describes the image at the header address (ELF or Mach-O, told apart by its magic) and appends
// it; the result of the description (the image is appended only on success), 9 for another magic.
// An ELF image's segments are measured by the mapping table given, else by one read for it.
crk_error_t crk_nasync_image_list_append(crk_async_image_list* list, crk_vm_address_t header, const char* name);
crk_error_t crk_nasync_image_list_append(crk_async_image_list* list, crk_vm_address_t header, const char* name,
                                         const crk_nasync_mappings* mappings);
// Removes the first record with that header address; the record itself stays in memory.
void crk_nasync_image_list_remove(crk_async_image_list* list, crk_vm_address_t header);
// Follows the loader's list: appends the images it lists that the list lacks (in the loader's
// order), removes those it no longer lists. Does nothing when the loader has loaded and unloaded
// nothing since the last synchronisation. The main program is named by the executable's path.
// Only ELF records follow the loader: Mach-O records stay until they are removed. The new images
// are described with one reading of the process's mapping table.
// Returns the number of images that could not be described.
unsigned crk_nasync_image_list_synchronise(crk_async_image_list* list);
void crk_nasync_image_list_free(crk_async_image_list* list);
