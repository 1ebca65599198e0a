#pragma once

#include "plugin/processor/ParameterDispatcher.h"

#include "dsp/amps/AmpSimulator.h"

namespace Vantor
{
    /** The dispatch's handle on one amplifier chain that an oversampler owns.

        The dispatch is built with the processor's members, before the constructor body creates
        the amplifier chains and hands them to their oversamplers, so the handle exists first and
        is attached to its chain once, in the constructor, before any audio runs. Unattached, it
        reaches nothing. It never owns the chain: the oversampler deletes it, after the dispatch
        and these handles are gone. */
    class AttachedAmplifierControls final : public AmplifierUnitControls
    {
    public:
        void attach (AmpSimulator& unit) noexcept                   { amplifier = &unit; }
        AmpSimulator* get() const noexcept                          { return amplifier; }

        void setParameter (int32 index, float value) override
        {
            if (amplifier != nullptr)
                amplifier->setParameter (index, value);
        }

        void setPedalsEnabled (bool enabled) override
        {
            if (amplifier != nullptr)
                amplifier->setPedalsEnabled (enabled);
        }

    private:
        AmpSimulator* amplifier = nullptr;
    };
}
