#pragma once

#include "framework/model/ParameterBinder.h"

namespace Vantor
{
    /*  The processor's eleven bindings: each maps the host indices (and, for the cabinets, the
        program's metadata names) of one kind of processing unit to that unit's own parameter
        indices (and metadata names). Filled once by their constructors, only read afterwards.
        A range of host indices maps one to one, in order, onto a range of unit indices. The
        dispatch asks them in this order; every host index is held by at most one of them. */

    /** 1 -> 0; the tuner. */
    struct TunerParameterBindings : ParameterBinder { TunerParameterBindings(); };

    /** 2, 3 -> 0, 1; both noise gates. */
    struct NoiseGateParameterBindings : ParameterBinder { NoiseGateParameterBindings(); };

    /** 6..10 -> 0..4, 11 -> 6, 12 -> 8, 13 -> 9, 14 -> 11, 15 -> 12; the three delays. */
    struct DelayParameterBindings : ParameterBinder { DelayParameterBindings(); };

    /** 17 -> 0, 18 -> 2, 19 -> 3, 20 -> 9, 21..24 -> 11..14; the three reverbs. */
    struct ReverbParameterBindings : ParameterBinder { ReverbParameterBindings(); };

    /** 29 -> 0, 30 -> 1, 37..39 -> 7..9; the four amplifier simulators. */
    struct OverdriveParameterBindings : ParameterBinder { OverdriveParameterBindings(); };

    /** 31 -> 2, 32 -> 3, 40..47 -> 10..17; the four amplifier simulators. */
    struct DistortionParameterBindings : ParameterBinder { DistortionParameterBindings(); };

    /** 33 -> 5, 34 -> 6, 49..63 -> 18..32, 64 -> 34, 65 -> 33, 66..76 -> 35..45; chain A's
        amplifier simulators. Presence and resonance cross over: the simulator keeps presence
        at 33 and resonance at 34. */
    struct AmpSimAParameterBindings : ParameterBinder { AmpSimAParameterBindings(); };

    /** 35 -> 5, 36 -> 6, 77..91 -> 18..32, 92 -> 34, 93 -> 33, 94..104 -> 35..45; chain B's. */
    struct AmpSimBParameterBindings : ParameterBinder { AmpSimBParameterBindings(); };

    /** 105 -> 0, 106 -> 1, 117..123 -> 2..8; "IRPathA" -> "IRPath", "InternalCabinetA" ->
        "InternalCabinet"; chain A's cabinets. The lock entries have no binding. */
    struct CabSimAParameterBindings : ParameterBinder { CabSimAParameterBindings(); };

    /** 107 -> 0, 108 -> 1, 124..130 -> 2..8; "IRPathB", "InternalCabinetB"; chain B's cabinets. */
    struct CabSimBParameterBindings : ParameterBinder { CabSimBParameterBindings(); };

    /** 26 -> 0, 27 -> 2, 28 -> 1; both lo-fi units. */
    struct LoFiParameterBindings : ParameterBinder { LoFiParameterBindings(); };
}
