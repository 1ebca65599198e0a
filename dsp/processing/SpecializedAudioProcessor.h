#pragma once

#include "dsp/processing/BaseSpecializedAudioProcessor.h"

#include <type_traits>

namespace Vantor
{
    /** A unit that computes in T and can be driven in the other sample type too: the five
        per-configuration process operations of the other type are adapters that convert the
        inputs into the input scratch (first input into channel 0, second into channel 1; float to
        double exactly, double to float to nearest), run the process entry of type T for the same
        configuration on the scratch (so bypass, mute, silent run and tail apply as bound), and
        convert the output scratch back into the caller's outputs. Inputs are read before any
        output is written, so in-place calls work.

        The adapters allocate nothing. A block longer than the scratch runs in pieces of the
        scratch's length; before a block size is prepared (no scratch) they write silence; for
        n <= 0 they do nothing. They do not check the configuration against the channel counts:
        the owner only uses configurations that supportsChannelConfiguration allows. */
    template <typename T>
    class SpecializedAudioProcessor : public BaseSpecializedAudioProcessor<T>
    {
    public:
        /** The sample type that is adapted. */
        using OtherType = std::conditional_t<std::is_same_v<T, float>, double, float>;

        SpecializedAudioProcessor (int32 numInputs, int32 numOutputs, float sampleRate);
        ~SpecializedAudioProcessor() override;

        // Both overloads of each stay visible: the T forms are AudioProcessor's.
        using AudioProcessor::processMonoToMono;
        using AudioProcessor::processMonoToDualMono;
        using AudioProcessor::processMonoToStereo;
        using AudioProcessor::processStereoToStereo;
        using AudioProcessor::processDualMonoToDualMono;

        void processMonoToMono (const OtherType* in, OtherType* out, int32 n) override;
        void processMonoToDualMono (const OtherType* in, OtherType* out1, OtherType* out2, int32 n) override;
        void processMonoToStereo (const OtherType* in, OtherType* out1, OtherType* out2, int32 n) override;
        void processStereoToStereo (const OtherType* in1, const OtherType* in2, OtherType* out1, OtherType* out2, int32 n) override;
        void processDualMonoToDualMono (const OtherType* in1, const OtherType* in2, OtherType* out1, OtherType* out2, int32 n) override;
    };

    extern template class SpecializedAudioProcessor<float>;
    extern template class SpecializedAudioProcessor<double>;
}
