/*
 * Keeps the set of binary images in a process, each parsed as ELF or Mach-O, so that an address
 * can be traced to the image holding it. Images enter through append, either directly or from
 * synchronise, which compares the list with what the dynamic loader reports. Init must come first
 * and free last. Walks over the list run between set_reading(true) and set_reading(false), and a
 * removed image is parked on a retired chain rather than deleted, so pointers to it stay valid
 * until the whole list is freed.
 */
#include "CrashReporter/CRKImageList.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "CRKInternal.h"
#include "CrashReporter/CRKSharedState.h"

using image_list_t = crk::async::async_list<crk_async_image*>;

void crk_async_image_list_set_reading(crk_async_image_list* list, bool enable) { list->list->set_reading(enable); }

// Callers hold an image, not a list node, so the node is remembered in the image itself. A null
// current starts at the head, as does an image with no recorded node; null comes back at the end.
crk_async_image* crk_async_image_list_next(crk_async_image_list* list, crk_async_image* current) {
    crk_async_image_node* node;
    if (!current) {
        node = list->list->head();
    } else {
        crk_async_image_node* recorded = current->node.load(std::memory_order_acquire);
        node = recorded ? recorded->next() : list->list->head();
    }
    if (!node) return nullptr;
    crk_async_image* image = node->value();
    crk_async_image_node* empty = nullptr;
    // Only a null field is filled. A failed exchange means that the node was recorded on an
    // earlier walk, so the result needs no check.
    image->node.compare_exchange_strong(empty, node);
    return image;
}

crk_vm_address_t crk_async_image_header_address(const crk_async_image* image) {
    return image->format == CRK_ASYNC_IMAGE_MACHO ? image->macho.header_addr : image->elf.header_address;
}

bool crk_async_image_contains_address(const crk_async_image* image, crk_vm_address_t address) {
    return image->format == CRK_ASYNC_IMAGE_MACHO ? crk_async_macho_contains_address(&image->macho, address)
                                                  : crk_async_elf_contains_address(&image->elf, address);
}

int32_t crk_async_image_cpu_type(const crk_async_image* image) {
    return image->format == CRK_ASYNC_IMAGE_MACHO ? crk_async_macho_cpu_type(&image->macho) : image->elf.cpu_type;
}

// Returns the first match in list order, or null. It does not set the reading state itself; the
// report writer does that around its lookups.
crk_async_image* crk_async_image_containing_address(crk_async_image_list* list, crk_vm_address_t address) {
    for (auto* node = list->list->head(); node; node = node->next()) {
        crk_async_image* image = node->value();
        if (crk_async_image_contains_address(image, address)) return image;
    }
    return nullptr;
}

void crk_nasync_image_list_init(crk_async_image_list* list, crk_task_t task) {
    list->task = task;
    list->task.cache = nullptr;
    list->list = new image_list_t;
    list->loader_adds = 0;
    list->loader_subs = 0;
    list->synchronised = false;
    list->retired = nullptr;
}

crk_error_t crk_nasync_image_list_append(crk_async_image_list* list, crk_vm_address_t header, const char* name) {
    return crk_nasync_image_list_append(list, header, name, nullptr);
}

crk_error_t crk_nasync_image_list_append(crk_async_image_list* list, crk_vm_address_t header, const char* name,
                                         const crk_nasync_mappings* mappings) {
    uint8_t magic[4];
    if (crk_error_t error = crk_async_task_memcpy(list->task, header, 0, magic, sizeof magic)) return error;
    uint32_t word;
    // The four bytes are read as a word in host order, so a Mach-O header of the opposite byte
    // order shows up as one of the CIGAM values.
    std::memcpy(&word, magic, sizeof word);
    const bool elf = std::memcmp(magic, ELFMAG, SELFMAG) == 0;
    const bool macho =
        word == CRK_MH_MAGIC || word == CRK_MH_MAGIC_64 || word == CRK_MH_CIGAM || word == CRK_MH_CIGAM_64;
    if (!elf && !macho) return CRK_EINVALID_DATA;
    auto* image = new crk_async_image{};
    image->format = elf ? CRK_ASYNC_IMAGE_ELF : CRK_ASYNC_IMAGE_MACHO;
    image->node.store(nullptr);
    image->retired_next = nullptr;
    crk_error_t error = elf ? (mappings ? crk_nasync_elf_init(&image->elf, list->task, name, header, mappings)
                                        : crk_nasync_elf_init(&image->elf, list->task, name, header))
                            : crk_nasync_macho_init(&image->macho, list->task, name, header);
    if (error != CRK_ESUCCESS) {
        delete image;
        return error;
    }
    // The image joins the list only once it is fully parsed, so a walk never meets a half-built
    // one.
    list->list->nasync_append(image);
    return CRK_ESUCCESS;
}

// Unlinks the first image with this header address and does nothing if there is none. The image is
// kept, with its parsed data, for readers that still point to it.
void crk_nasync_image_list_remove(crk_async_image_list* list, crk_vm_address_t header) {
    list->list->set_reading(true);
    for (auto* node = list->list->head(); node; node = node->next()) {
        crk_async_image* image = node->value();
        if (crk_async_image_header_address(image) != header) continue;
        list->list->nasync_remove_node(node);
        image->retired_next = list->retired;
        list->retired = image;
        break;
    }
    list->list->set_reading(false);
}

namespace {

struct LoadedImage {
    crk_vm_address_t header;
    std::string name;
};

struct Collection {
    const crk_async_image_list* list;
    bool first = true;
    bool unchanged = false;
    unsigned long long adds = 0, subs = 0;
    std::vector<LoadedImage> images;
};

// Runs under the loader's lock: it only records what the loader says.
int collect(dl_phdr_info* info, size_t size, void* data) {
    auto* collection = static_cast<Collection*>(data);
    if (collection->first) {
        collection->first = false;
        // The loader passes the size of the structure it filled. If that ends before the counters,
        // they are not read and the full comparison always runs.
        if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
            collection->adds = info->dlpi_adds;
            collection->subs = info->dlpi_subs;
            if (collection->list->synchronised && collection->adds == collection->list->loader_adds &&
                collection->subs == collection->list->loader_subs) {
                collection->unchanged = true;
                // A nonzero result stops dl_iterate_phdr, so no names or addresses are gathered
                // when neither counter has moved.
                return 1;
            }
        }
    }
    const ElfW(Phdr)* lowest = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const auto& p = info->dlpi_phdr[i];
        if (p.p_type == PT_LOAD && (!lowest || p.p_vaddr < lowest->p_vaddr)) lowest = &p;
    }
    if (!lowest) return 0;
    // The loader gives the main program an empty name, so the executable's path stands in.
    const char* name = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : crk_nasync_executable_path();
    // Steps back from the lowest loadable segment to file offset 0, where the ELF header lies.
    // With a load bias of 0, p_vaddr 0x401000 and p_offset 0x1000, the header is at 0x400000.
    collection->images.push_back({info->dlpi_addr + lowest->p_vaddr - lowest->p_offset, name});
    return 0;
}

}  // namespace

// Returns how many new images could not be added; 0 also covers the case where nothing changed.
// Parsing waits until dl_iterate_phdr has returned, outside the loader's lock.
unsigned crk_nasync_image_list_synchronise(crk_async_image_list* list) {
    crk_async_require_page_size();
    Collection collection;
    collection.list = list;
    dl_iterate_phdr(collect, &collection);
    if (collection.unchanged) return 0;

    // Only ELF images are compared. The loader does not report Mach-O images, so including them
    // would get them removed as unloaded.
    std::vector<crk_vm_address_t> listed;
    list->list->set_reading(true);
    for (auto* node = list->list->head(); node; node = node->next())
        if (node->value()->format == CRK_ASYNC_IMAGE_ELF)
            listed.push_back(crk_async_image_header_address(node->value()));
    list->list->set_reading(false);

    for (crk_vm_address_t header : listed) {
        bool loaded = false;
        for (const auto& image : collection.images) loaded = loaded || image.header == header;
        if (!loaded) crk_nasync_image_list_remove(list, header);
    }
    unsigned failed = 0;
    // The mapping table is read once, when the first new image is met.
    crk_nasync_mappings mappings;
    // Two flags, so that a failed read of the table is not repeated for every new image; those are
    // then added without it.
    bool tried = false, read = false;
    for (const auto& image : collection.images) {
        bool known = false;
        for (crk_vm_address_t header : listed) known = known || header == image.header;
        if (known) continue;
        if (!tried) {
            tried = true;
            read = crk_nasync_mappings_read(&mappings);
        }
        crk_error_t error = read ? crk_nasync_image_list_append(list, image.header, image.name.c_str(), &mappings)
                                 : crk_nasync_image_list_append(list, image.header, image.name.c_str());
        if (error != CRK_ESUCCESS) ++failed;
    }
    // These are the counts seen during the collection, so a load that happens afterwards makes the
    // next call compare again. They are stored even if some images failed, which are thus not
    // retried until a counter changes.
    list->loader_adds = collection.adds;
    list->loader_subs = collection.subs;
    list->synchronised = true;
    return failed;
}

void crk_nasync_image_list_free(crk_async_image_list* list) {
    list->list->set_reading(true);
    std::vector<crk_async_image*> images;
    for (auto* node = list->list->head(); node; node = node->next()) images.push_back(node->value());
    list->list->set_reading(false);
    // Every pointer is gathered before anything is deleted, because the list's nodes and the
    // retired links are needed to reach the images.
    for (crk_async_image* image = list->retired; image; image = image->retired_next) images.push_back(image);
    delete list->list;
    list->list = nullptr;
    list->retired = nullptr;
    for (crk_async_image* image : images) {
        if (image->format == CRK_ASYNC_IMAGE_MACHO)
            crk_nasync_macho_free(&image->macho);
        else
            crk_nasync_elf_free(&image->elf);
        delete image;
    }
}
