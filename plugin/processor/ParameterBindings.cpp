/*
 * Fills the binders that tie host parameter indices to the units' own parameter indices. Each
 * constructor runs the same scan over the host parameter table and keeps the rows of its own kind
 * of unit, so an index is assigned in the table and nowhere in this code. The two cabinet
 * constructors then add pairs of names on top of their rows.
 */
#include "plugin/processor/ParameterBindings.h"

#include "plugin/processor/HostParameterTable.h"

namespace Vantor
{
    namespace
    {
        /** Every host parameter of the table that reaches units of this kind. */
        void bindTableRows (ParameterBinder& binder, ParameterUnit unit)
        {
            // Rows of ParameterUnit::processor end up in no binder, because no constructor below
            // asks for that kind.
            for (const HostParameter& parameter : hostParameters)
                if (parameter.unit == unit)
                    binder.bind (parameter.index, parameter.unitParameter);
        }
    }

    TunerParameterBindings::TunerParameterBindings()                { bindTableRows (*this, ParameterUnit::tuner); }
    NoiseGateParameterBindings::NoiseGateParameterBindings()        { bindTableRows (*this, ParameterUnit::noiseGates); }
    DelayParameterBindings::DelayParameterBindings()                { bindTableRows (*this, ParameterUnit::delays); }
    ReverbParameterBindings::ReverbParameterBindings()              { bindTableRows (*this, ParameterUnit::reverbs); }
    OverdriveParameterBindings::OverdriveParameterBindings()        { bindTableRows (*this, ParameterUnit::overdrive); }
    DistortionParameterBindings::DistortionParameterBindings()      { bindTableRows (*this, ParameterUnit::distortion); }
    AmpSimAParameterBindings::AmpSimAParameterBindings()            { bindTableRows (*this, ParameterUnit::amplifiersA); }
    AmpSimBParameterBindings::AmpSimBParameterBindings()            { bindTableRows (*this, ParameterUnit::amplifiersB); }
    LoFiParameterBindings::LoFiParameterBindings()                  { bindTableRows (*this, ParameterUnit::loFis); }

    CabSimAParameterBindings::CabSimAParameterBindings()
    {
        bindTableRows (*this, ParameterUnit::cabinetsA);
        // The unit's name carries no chain letter: "IRPathA" here and "IRPathB" in the other
        // binder both become "IRPath". The chain follows from which binder is asked, not from the
        // translated name.
        bindNames ("IRPathA", "IRPath");
        bindNames ("InternalCabinetA", "InternalCabinet");
    }

    CabSimBParameterBindings::CabSimBParameterBindings()
    {
        bindTableRows (*this, ParameterUnit::cabinetsB);
        bindNames ("IRPathB", "IRPath");
        bindNames ("InternalCabinetB", "InternalCabinet");
    }
}
