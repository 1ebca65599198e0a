#pragma once

#include "dsp/processing/SpecializedAudioProcessor.h"
#include "framework/core/String.h"
#include "framework/model/ProgrammableComponent.h"

namespace Vantor
{
    /** The base of every programmable processing unit: a SpecializedAudioProcessor<T> that is also
        a ProgrammableComponent (second base), so the unit owns named parameters, programs and
        metadata. The component face keeps the defaults of ProgrammableComponent: every value is
        accepted, every metadata value is valid, the hooks do nothing; units override them.

        Deleting the unit through either face destroys the whole unit: first the component part
        (listeners, both programs, name), then the scratch buffers. */
    template <typename T>
    class ProgrammableSpecializedAudioProcessor : public SpecializedAudioProcessor<T>, public ProgrammableComponent
    {
    public:
        /** AudioProcessor (numInputs, numOutputs, sampleRate) with mode and state Normal and its
            entries bound, the scratch arrays without buffers, then the component with
            parameterCount placeholder parameters. name is the unit's component name. */
        ProgrammableSpecializedAudioProcessor (const String& name, int32 parameterCount, int32 numInputs, int32 numOutputs, float sampleRate);
        ~ProgrammableSpecializedAudioProcessor() override;
    };

    extern template class ProgrammableSpecializedAudioProcessor<float>;
    extern template class ProgrammableSpecializedAudioProcessor<double>;
}
