#include "adaptor/OrnuProgram.h"

#include <cstring>

void OrnuProgramBasic::SetName(const char* name) {
    // At most 31 characters and the terminator.
    strncpy(m_name, name ? name : "", kNameBytes);
    m_name[kNameBytes - 1] = 0;
}
