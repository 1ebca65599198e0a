#pragma once

#include "framework/model/ParameterBinder.h"

namespace Vantor
{
    /*  The eleven bindings of the processor's kinds of unit, both ways between host parameter
        indices and the unit's own parameter indices: each takes the rows of the host parameter
        table (HostParameterTable.h) that reach its kind of unit; the two cabinet bindings also
        translate the program's cabinet metadata names ("IRPathA" -> "IRPath", "InternalCabinetA"
        -> "InternalCabinet", and likewise B; the lock entries have none). The audio path does not
        ask them: the dispatcher reads the table itself. Filled once by their constructors, only
        read afterwards. */

    struct TunerParameterBindings : ParameterBinder { TunerParameterBindings(); };
    struct NoiseGateParameterBindings : ParameterBinder { NoiseGateParameterBindings(); };
    struct DelayParameterBindings : ParameterBinder { DelayParameterBindings(); };
    struct ReverbParameterBindings : ParameterBinder { ReverbParameterBindings(); };
    struct OverdriveParameterBindings : ParameterBinder { OverdriveParameterBindings(); };
    struct DistortionParameterBindings : ParameterBinder { DistortionParameterBindings(); };
    struct AmpSimAParameterBindings : ParameterBinder { AmpSimAParameterBindings(); };
    struct AmpSimBParameterBindings : ParameterBinder { AmpSimBParameterBindings(); };
    struct CabSimAParameterBindings : ParameterBinder { CabSimAParameterBindings(); };
    struct CabSimBParameterBindings : ParameterBinder { CabSimBParameterBindings(); };
    struct LoFiParameterBindings : ParameterBinder { LoFiParameterBindings(); };
}
