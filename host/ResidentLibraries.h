// With AddressSanitizer: the libraries a plug-in module brought into the process (above all
// the GL driver an editor loads) stay loaded when the module goes. Mesa frees nothing when
// its driver is unloaded, which LeakSanitizer would report at exit against code it can no
// longer name. The module itself still unloads. Without the sanitizer nothing is kept: the
// libraries come and go as in any host.
#pragma once

namespace host {

/// Call once the module has opened its editor; `moduleHandle` is the module's dlopen handle.
void KeepLibrariesOfModuleResident(void* moduleHandle);

}  // namespace host
