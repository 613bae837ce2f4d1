/*
 * Walks the loaded objects and, in AddressSanitizer builds only, reopens each named one except the
 * module with RTLD_NODELETE; in other builds the function does nothing.
 */
#include "host/ResidentLibraries.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace host {

void KeepLibrariesOfModuleResident([[maybe_unused]] void* moduleHandle) {
#ifdef __SANITIZE_ADDRESS__
    link_map* module = nullptr;
    if (!moduleHandle || dlinfo(moduleHandle, RTLD_DI_LINKMAP, &module) != 0 || !module) return;
    // RTLD_NOLOAD makes dlopen flag what is already mapped, never load anew; a nonzero return
    // would end the walk early.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* modulePath = static_cast<const char*>(data);
            const char* name = info->dlpi_name;
            // The program (no name) and the module itself are left alone.
            if (name && *name && std::strcmp(name, modulePath) != 0)
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        module->l_name);
#endif
}

}  // namespace host
