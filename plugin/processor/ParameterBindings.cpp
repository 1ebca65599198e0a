#include "plugin/processor/ParameterBindings.h"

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

        void bindAmplifierChain (ParameterBinder& binder, int32 status, int32 firstAmp)
        {
            binder.bind (status, 5);
            binder.bind (status + 1, 6);
            bindRange (binder, firstAmp, firstAmp + 14, 18);
            binder.bind (firstAmp + 15, 34);
            binder.bind (firstAmp + 16, 33);
            bindRange (binder, firstAmp + 17, firstAmp + 27, 35);
        }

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
        bind (1, 0);
    }

    NoiseGateParameterBindings::NoiseGateParameterBindings()
    {
        bindRange (*this, 2, 3, 0);
    }

    DelayParameterBindings::DelayParameterBindings()
    {
        bindRange (*this, 6, 10, 0);
        bind (11, 6);
        bind (12, 8);
        bind (13, 9);
        bindRange (*this, 14, 15, 11);
    }

    ReverbParameterBindings::ReverbParameterBindings()
    {
        bind (17, 0);
        bindRange (*this, 18, 19, 2);
        bind (20, 9);
        bindRange (*this, 21, 24, 11);
    }

    OverdriveParameterBindings::OverdriveParameterBindings()
    {
        bindRange (*this, 29, 30, 0);
        bindRange (*this, 37, 39, 7);
    }

    DistortionParameterBindings::DistortionParameterBindings()
    {
        bindRange (*this, 31, 32, 2);
        bindRange (*this, 40, 47, 10);
    }

    AmpSimAParameterBindings::AmpSimAParameterBindings()
    {
        bindAmplifierChain (*this, 33, 49);
    }

    AmpSimBParameterBindings::AmpSimBParameterBindings()
    {
        bindAmplifierChain (*this, 35, 77);
    }

    CabSimAParameterBindings::CabSimAParameterBindings()
    {
        bindCabinetChain (*this, 105, 117, "IRPathA", "InternalCabinetA");
    }

    CabSimBParameterBindings::CabSimBParameterBindings()
    {
        bindCabinetChain (*this, 107, 124, "IRPathB", "InternalCabinetB");
    }

    LoFiParameterBindings::LoFiParameterBindings()
    {
        bind (26, 0);
        bind (27, 2);
        bind (28, 1);
    }
}
