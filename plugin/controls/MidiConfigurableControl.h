#pragma once

#include "framework/core/Variant.h"
#include "plugin/controls/ConfigurableControl.h"

#include <cstdint>

namespace Vantor
{
    /** A configurable control that can carry a MIDI controller binding. Nothing binds controls to
        MIDI yet: the record keeps its initial values for the control's life. */
    class MidiConfigurableControl : public ConfigurableControl
    {
    public:
        MidiConfigurableControl() = default;

    protected:
        int midiController = -1;            // -1: not bound
        float midiRangeStart = 0.0f;
        float midiRangeEnd = 1.0f;
        Variant midiTag;
        bool midiLearning = false;
        int midiChannel = 0;
        std::int64_t midiLastValueTime = 0;
        std::int64_t midiReserved = 0;
    };
}
