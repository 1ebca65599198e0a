#include "plugin/processor/ParameterBindings.h"

#include "plugin/processor/HostParameterTable.h"

namespace Vantor
{
    namespace
    {
        /** host first..last -> unit firstUnit.. in order. */
        void bindRange (ParameterBinder& binder, int32 first, int32 last, int32 firstUnit)
        {
            for (int32 host = first; host <= last; ++host)
                binder.bind (host, firstUnit + (host - first));
        }

        // A chain's status and model sit side by side, and its amplifiers' 28 parameters run
        // "Amp 1<chain> Status" to "Amp 3<chain> Tremolo Depth" in one block, the same on both
        // chains: the offsets below count inside that block.
        static_assert (hostParameterIndex ("Amp A Model") == hostParameterIndex ("Amp A Status") + 1
                       && hostParameterIndex ("Amp B Model") == hostParameterIndex ("Amp B Status") + 1);
        static_assert (hostParameterIndex ("Amp 3A Tremolo Depth") == hostParameterIndex ("Amp 1A Status") + 27
                       && hostParameterIndex ("Amp 3B Tremolo Depth") == hostParameterIndex ("Amp 1B Status") + 27);
        static_assert (hostParameterIndex ("Amp 2A Focus") == hostParameterIndex ("Amp 1A Status") + 14
                       && hostParameterIndex ("Amp 2A Resonance") == hostParameterIndex ("Amp 1A Status") + 15
                       && hostParameterIndex ("Amp 2A Presence") == hostParameterIndex ("Amp 1A Status") + 16
                       && hostParameterIndex ("Amp 2B Resonance") == hostParameterIndex ("Amp 1B Status") + 15);

        void bindAmplifierChain (ParameterBinder& binder, int32 status, int32 firstAmp)
        {
            binder.bind (status, 5);
            binder.bind (status + 1, 6);
            bindRange (binder, firstAmp, firstAmp + 14, 18);
            binder.bind (firstAmp + 15, 34);
            binder.bind (firstAmp + 16, 33);
            bindRange (binder, firstAmp + 17, firstAmp + 27, 35);
        }

        // A cabinet's status and model sit side by side, and its renderer's seven parameters run
        // "Cab <chain> Mic X" to "Cab <chain> Resonance".
        static_assert (hostParameterIndex ("Cab A Model") == hostParameterIndex ("Cab A Status") + 1
                       && hostParameterIndex ("Cab B Model") == hostParameterIndex ("Cab B Status") + 1);
        static_assert (hostParameterIndex ("Cab A Resonance") == hostParameterIndex ("Cab A Mic X") + 6
                       && hostParameterIndex ("Cab B Resonance") == hostParameterIndex ("Cab B Mic X") + 6);

        void bindCabinetChain (ParameterBinder& binder, int32 status, int32 firstRenderer,
                               const char* irPathName, const char* internalCabinetName)
        {
            binder.bind (status, 0);
            binder.bind (status + 1, 1);
            bindRange (binder, firstRenderer, firstRenderer + 6, 2);
            binder.bindNames (irPathName, "IRPath");
            binder.bindNames (internalCabinetName, "InternalCabinet");
        }
    }

    TunerParameterBindings::TunerParameterBindings()
    {
        bind (hostParameterIndex ("Tuner Status"), 0);
    }

    NoiseGateParameterBindings::NoiseGateParameterBindings()
    {
        bindRange (*this, hostParameterIndex ("Noise Gate Status"), hostParameterIndex ("Noise Gate Threshold"), 0);
    }

    DelayParameterBindings::DelayParameterBindings()
    {
        bindRange (*this, hostParameterIndex ("Delay Status"), hostParameterIndex ("Delay Feedback"), 0);
        bind (hostParameterIndex ("Delay Mix"), 6);
        bind (hostParameterIndex ("Delay HPF"), 8);
        bind (hostParameterIndex ("Delay LPF"), 9);
        bindRange (*this, hostParameterIndex ("Delay Mod Rate"), hostParameterIndex ("Delay Mod Depth"), 11);
    }

    ReverbParameterBindings::ReverbParameterBindings()
    {
        bind (hostParameterIndex ("Reverb Status"), 0);
        bindRange (*this, hostParameterIndex ("Reverb Wet Level"), hostParameterIndex ("Reverb Pre Delay"), 2);
        bind (hostParameterIndex ("Reverb Time"), 9);
        bindRange (*this, hostParameterIndex ("Reverb HPF"), hostParameterIndex ("Reverb Mod Depth"), 11);
    }

    OverdriveParameterBindings::OverdriveParameterBindings()
    {
        bindRange (*this, hostParameterIndex ("OD Status"), hostParameterIndex ("OD Model"), 0);
        bindRange (*this, hostParameterIndex ("OD1 Drive"), hostParameterIndex ("OD1 Level"), 7);
    }

    DistortionParameterBindings::DistortionParameterBindings()
    {
        bindRange (*this, hostParameterIndex ("Dist Status"), hostParameterIndex ("Dist Model"), 2);
        bindRange (*this, hostParameterIndex ("Dist Gain"), hostParameterIndex ("Dist Volume"), 10);
    }

    AmpSimAParameterBindings::AmpSimAParameterBindings()
    {
        bindAmplifierChain (*this, hostParameterIndex ("Amp A Status"), hostParameterIndex ("Amp 1A Status"));
    }

    AmpSimBParameterBindings::AmpSimBParameterBindings()
    {
        bindAmplifierChain (*this, hostParameterIndex ("Amp B Status"), hostParameterIndex ("Amp 1B Status"));
    }

    CabSimAParameterBindings::CabSimAParameterBindings()
    {
        bindCabinetChain (*this, hostParameterIndex ("Cab A Status"), hostParameterIndex ("Cab A Mic X"), "IRPathA", "InternalCabinetA");
    }

    CabSimBParameterBindings::CabSimBParameterBindings()
    {
        bindCabinetChain (*this, hostParameterIndex ("Cab B Status"), hostParameterIndex ("Cab B Mic X"), "IRPathB", "InternalCabinetB");
    }

    LoFiParameterBindings::LoFiParameterBindings()
    {
        bind (hostParameterIndex ("LoFi Status"), 0);
        bind (hostParameterIndex ("LoFi Frequency"), 2);
        bind (hostParameterIndex ("LoFi Gain"), 1);
    }
}
