#pragma once

#include "framework/model/ParameterBinder.h"

namespace Vantor
{
    /*  The processor's eleven bindings: each maps the host parameters (and, for the cabinets, the
        program's metadata names) of one kind of processing unit to that unit's own parameter
        indices (and metadata names). Filled once by their constructors, only read afterwards;
        ParameterBindings.cpp names each host parameter and the unit index it reaches. A range
        of host indices maps one to one, in order, onto a range of unit indices. The dispatch
        asks them in this order; every host index is held by at most one of them. */

    /** "Tuner Status"; the tuner. */
    struct TunerParameterBindings : ParameterBinder { TunerParameterBindings(); };

    /** "Noise Gate Status" and "Noise Gate Threshold"; both noise gates. */
    struct NoiseGateParameterBindings : ParameterBinder { NoiseGateParameterBindings(); };

    /** The "Delay ..." parameters but the position; the three delays. */
    struct DelayParameterBindings : ParameterBinder { DelayParameterBindings(); };

    /** The "Reverb ..." parameters but the position; the three reverbs. */
    struct ReverbParameterBindings : ParameterBinder { ReverbParameterBindings(); };

    /** "OD Status", "OD Model" and the "OD1 ..." knobs; the four amplifier simulators. */
    struct OverdriveParameterBindings : ParameterBinder { OverdriveParameterBindings(); };

    /** The "Dist ..." parameters; the four amplifier simulators. */
    struct DistortionParameterBindings : ParameterBinder { DistortionParameterBindings(); };

    /** "Amp A Status", "Amp A Model" and "Amp 1A Status" to "Amp 3A Tremolo Depth"; chain A's
        amplifier simulators. "Amp 2A Resonance" and "Amp 2A Presence" cross over: the simulator
        keeps presence before resonance. */
    struct AmpSimAParameterBindings : ParameterBinder { AmpSimAParameterBindings(); };

    /** The same for chain B ("Amp B ...", "Amp 1B ..." to "Amp 3B ..."); chain B's. */
    struct AmpSimBParameterBindings : ParameterBinder { AmpSimBParameterBindings(); };

    /** "Cab A Status", "Cab A Model", "Cab A Mic X" to "Cab A Resonance"; "IRPathA" -> "IRPath",
        "InternalCabinetA" -> "InternalCabinet"; chain A's cabinets. The lock entries have no binding. */
    struct CabSimAParameterBindings : ParameterBinder { CabSimAParameterBindings(); };

    /** The same for chain B ("Cab B ...", "IRPathB", "InternalCabinetB"); chain B's cabinets. */
    struct CabSimBParameterBindings : ParameterBinder { CabSimBParameterBindings(); };

    /** The "LoFi ..." parameters; both lo-fi units. */
    struct LoFiParameterBindings : ParameterBinder { LoFiParameterBindings(); };
}
