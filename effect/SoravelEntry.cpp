// The module's effect: what the VST entry point constructs for the host.
#include "effect/OrnuSoravel.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new OrnuSoravel(audioMaster);
}
