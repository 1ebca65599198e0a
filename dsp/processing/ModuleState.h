#pragma once

#include "framework/core/Types.h"

namespace Vantor
{
    /** What a processing unit does with a block, used for both its mode (the override that a
        container or the plug-in imposes) and its own state. Owners pass and compare the values as
        plain int32, so the enumeration is unscoped with a fixed int32 base. */
    enum ModuleState : int32
    {
        Normal = 10,    // run the unit's own processing
        Bypassed = 11,  // copy inputs to outputs
        Muted = 12,     // write silence
        SilentRun = 13, // run the unit but discard its output, then switch after the transition
        Tail = 14       // pass the input dry plus the unit's ring-out, then switch after the transition
    };
}
