#pragma once

#include "framework/core/Types.h"
#include "framework/model/ParameterBinder.h"

namespace Vantor
{
    /** The processor's fixed maps from host parameter index to the parameter index of one kind of
        unit (and, for the cabinets, from program metadata key to the cabinet's metadata name).
        Filled by their constructors and never changed afterwards. */
    namespace ParameterBindingDetail
    {
        /** Binds host indices first..last one to one onto unit indices from componentFirst up. */
        inline void bindRange (ParameterBinder& binder, int32 first, int32 last, int32 componentFirst)
        {
            for (int32 host = first; host <= last; ++host)
                binder.bind (host, componentFirst + (host - first));
        }
    }

    /** "Tuner Status". */
    struct TunerParameterBindings : ParameterBinder
    {
        TunerParameterBindings() { bind (1, 0); }
    };

    /** Status and threshold of both gates. */
    struct NoiseGateParameterBindings : ParameterBinder
    {
        NoiseGateParameterBindings() { bind (2, 0); bind (3, 1); }
    };

    /** The three delays. */
    struct DelayParameterBindings : ParameterBinder
    {
        DelayParameterBindings()
        {
            ParameterBindingDetail::bindRange (*this, 6, 10, 0);
            bind (11, 6);
            bind (12, 8);
            bind (13, 9);
            bind (14, 11);
            bind (15, 12);
        }
    };

    /** The three reverbs. */
    struct ReverbParameterBindings : ParameterBinder
    {
        ReverbParameterBindings()
        {
            bind (17, 0);
            bind (18, 2);
            bind (19, 3);
            bind (20, 9);
            bind (21, 11);
            bind (22, 12);
            bind (23, 13);
            bind (24, 14);
        }
    };

    /** The overdrive pedal of all four amplifier simulators. */
    struct OverdriveParameterBindings : ParameterBinder
    {
        OverdriveParameterBindings()
        {
            bind (29, 0);
            bind (30, 1);
            ParameterBindingDetail::bindRange (*this, 37, 39, 7);
        }
    };

    /** The distortion pedal of all four amplifier simulators. */
    struct DistortionParameterBindings : ParameterBinder
    {
        DistortionParameterBindings()
        {
            bind (31, 2);
            bind (32, 3);
            ParameterBindingDetail::bindRange (*this, 40, 47, 10);
        }
    };

    /** The amplifiers of one chain: its status and model, then its three amplifier models, first
        from firstHostIndex ("Amp 1x Status"). Presence and resonance of the second model are
        crossed: the simulator numbers presence before resonance. */
    struct AmpSimParameterBindings : ParameterBinder
    {
        AmpSimParameterBindings (int32 statusIndex, int32 firstHostIndex)
        {
            bind (statusIndex, 5);
            bind (statusIndex + 1, 6);
            ParameterBindingDetail::bindRange (*this, firstHostIndex, firstHostIndex + 14, 18);
            bind (firstHostIndex + 15, 34);
            bind (firstHostIndex + 16, 33);
            ParameterBindingDetail::bindRange (*this, firstHostIndex + 17, firstHostIndex + 27, 35);
        }
    };

    struct AmpSimAParameterBindings : AmpSimParameterBindings
    {
        AmpSimAParameterBindings() : AmpSimParameterBindings (33, 49) {}
    };

    struct AmpSimBParameterBindings : AmpSimParameterBindings
    {
        AmpSimBParameterBindings() : AmpSimParameterBindings (35, 77) {}
    };

    /** The cabinets of one chain: status, model, microphone position and filters, and the
        program's impulse-response path and built-in cabinet of that chain. */
    struct CabSimParameterBindings : ParameterBinder
    {
        CabSimParameterBindings (int32 statusIndex, int32 firstRendererIndex, const char* irPathKey, const char* internalCabinetKey)
        {
            bind (statusIndex, 0);
            bind (statusIndex + 1, 1);
            ParameterBindingDetail::bindRange (*this, firstRendererIndex, firstRendererIndex + 6, 2);
            bindNames (irPathKey, "IRPath");
            bindNames (internalCabinetKey, "InternalCabinet");
        }
    };

    struct CabSimAParameterBindings : CabSimParameterBindings
    {
        CabSimAParameterBindings() : CabSimParameterBindings (105, 117, "IRPathA", "InternalCabinetA") {}
    };

    struct CabSimBParameterBindings : CabSimParameterBindings
    {
        CabSimBParameterBindings() : CabSimParameterBindings (107, 124, "IRPathB", "InternalCabinetB") {}
    };

    /** Both lo-fi units. */
    struct LoFiParameterBindings : ParameterBinder
    {
        LoFiParameterBindings() { bind (26, 0); bind (27, 2); bind (28, 1); }
    };
}
