// The three specialised processor templates exist for float and double only; their members are
// defined and instantiated here once instead of in every unit.

#include "dsp/processing/BaseSpecializedAudioProcessor.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/processing/SpecializedAudioProcessor.h"

#include <algorithm>
#include <array>

namespace Vantor
{
    //==================================================================================================
    // BaseSpecializedAudioProcessor

    template <typename T>
    BaseSpecializedAudioProcessor<T>::BaseSpecializedAudioProcessor (int32 numInputs, int32 numOutputs, float sampleRate)
        : AudioProcessor (numInputs, numOutputs, sampleRate)
    {
        // Channels without buffers until the first block size; a count <= 0 gives no channel.
        addChannels (inputScratch, numInputs, 0);
        addChannels (outputScratch, numOutputs, 0);
    }

    template <typename T>
    BaseSpecializedAudioProcessor<T>::~BaseSpecializedAudioProcessor() = default;

    template <typename T>
    void BaseSpecializedAudioProcessor<T>::setBlockSize (int32 n)
    {
        // The power of two above 2^30 would not fit an int32 count.
        if (n <= 0 || n > maximumScratchCapacity)
            return;

        const int32 p = nextPowerOfTwo (n);

        if (p > scratchCapacity)
        {
            // Fresh zeroed buffers: nothing of the old contents is needed.
            for (auto* buffers : { &inputScratch, &outputScratch })
            {
                for (auto& buffer : *buffers)
                {
                    AlignedArray<T> grown (p);
                    buffer = std::move (grown);
                }
            }

            scratchCapacity = p;
        }

        AudioProcessor::setBlockSize (n);
    }

    template <typename T>
    void BaseSpecializedAudioProcessor<T>::ensureInputScratch (int32 channels)
    {
        addChannels (inputScratch, channels, scratchCapacity);
    }

    template <typename T>
    void BaseSpecializedAudioProcessor<T>::ensureOutputScratch (int32 channels)
    {
        addChannels (outputScratch, channels, scratchCapacity);
    }

    template <typename T>
    void BaseSpecializedAudioProcessor<T>::addChannels (Buffers& buffers, int32 channels, int32 capacity)
    {
        if (channels <= static_cast<int32> (buffers.size()))
            return;

        const std::size_t first = buffers.size();
        buffers.resize (static_cast<std::size_t> (channels));

        if (capacity > 0)
            for (std::size_t i = first; i < buffers.size(); ++i)
                buffers[i].resize (capacity);
    }

    //==================================================================================================
    // SpecializedAudioProcessor

    namespace
    {
        template <typename From, typename To>
        void convert (const From* source, To* destination, int32 n) noexcept
        {
            // double to float rounds to nearest (the default IEEE rounding mode).
            for (int32 i = 0; i < n; ++i)
                destination[i] = static_cast<To> (source[i]);
        }

        /** Runs a block of the other sample type through the scratch buffers: the inputs are
            converted in, runEntry (scratchInputs, scratchOutputs, m) runs the unit's own entry,
            the outputs are converted back. A host may send more samples than it announced, so the
            block runs in pieces no longer than the scratch (a causal unit gives the same result);
            with no scratch prepared the outputs are silent. Each piece reads its inputs before it
            writes its outputs, so in-place calls work. */
        template <typename T, typename Other, std::size_t numIns, std::size_t numOuts, typename Entry>
        void runAdapted (BaseSpecializedAudioProcessor<T>& unit,
                         const std::array<const Other*, numIns>& ins,
                         const std::array<Other*, numOuts>& outs,
                         int32 n, Entry&& runEntry)
        {
            const int32 capacity = unit.getScratchCapacity();

            if (n <= 0)
                return;

            if (capacity <= 0)
            {
                for (Other* out : outs)
                    std::fill (out, out + n, Other (0));

                return;
            }

            std::array<T*, numIns> scratchIns;
            std::array<T*, numOuts> scratchOuts;

            for (std::size_t c = 0; c < numIns; ++c)
                scratchIns[c] = unit.getInputScratch (static_cast<int32> (c));

            for (std::size_t c = 0; c < numOuts; ++c)
                scratchOuts[c] = unit.getOutputScratch (static_cast<int32> (c));

            for (int32 offset = 0; offset < n; offset += capacity)
            {
                const int32 m = std::min (capacity, n - offset);

                for (std::size_t c = 0; c < numIns; ++c)
                    convert (ins[c] + offset, scratchIns[c], m);

                runEntry (scratchIns, scratchOuts, m);

                for (std::size_t c = 0; c < numOuts; ++c)
                    convert (scratchOuts[c], outs[c] + offset, m);
            }
        }
    }

    template <typename T>
    SpecializedAudioProcessor<T>::SpecializedAudioProcessor (int32 numInputs, int32 numOutputs, float sampleRate)
        : BaseSpecializedAudioProcessor<T> (numInputs, numOutputs, sampleRate)
    {
    }

    template <typename T>
    SpecializedAudioProcessor<T>::~SpecializedAudioProcessor() = default;

    template <typename T>
    void SpecializedAudioProcessor<T>::processMonoToMono (const OtherType* in, OtherType* out, int32 n)
    {
        runAdapted<T, OtherType, 1, 1> (*this, { in }, { out }, n, [this] (auto& i, auto& o, int32 m)
        {
            this->template callMonoToMonoEntry<T> (i[0], o[0], m);
        });
    }

    template <typename T>
    void SpecializedAudioProcessor<T>::processMonoToDualMono (const OtherType* in, OtherType* out1, OtherType* out2, int32 n)
    {
        runAdapted<T, OtherType, 1, 2> (*this, { in }, { out1, out2 }, n, [this] (auto& i, auto& o, int32 m)
        {
            this->template callMonoToDualMonoEntry<T> (i[0], o[0], o[1], m);
        });
    }

    template <typename T>
    void SpecializedAudioProcessor<T>::processMonoToStereo (const OtherType* in, OtherType* out1, OtherType* out2, int32 n)
    {
        runAdapted<T, OtherType, 1, 2> (*this, { in }, { out1, out2 }, n, [this] (auto& i, auto& o, int32 m)
        {
            this->template callMonoToStereoEntry<T> (i[0], o[0], o[1], m);
        });
    }

    template <typename T>
    void SpecializedAudioProcessor<T>::processStereoToStereo (const OtherType* in1, const OtherType* in2, OtherType* out1, OtherType* out2, int32 n)
    {
        runAdapted<T, OtherType, 2, 2> (*this, { in1, in2 }, { out1, out2 }, n, [this] (auto& i, auto& o, int32 m)
        {
            this->template callStereoToStereoEntry<T> (i[0], i[1], o[0], o[1], m);
        });
    }

    template <typename T>
    void SpecializedAudioProcessor<T>::processDualMonoToDualMono (const OtherType* in1, const OtherType* in2, OtherType* out1, OtherType* out2, int32 n)
    {
        runAdapted<T, OtherType, 2, 2> (*this, { in1, in2 }, { out1, out2 }, n, [this] (auto& i, auto& o, int32 m)
        {
            this->template callDualMonoToDualMonoEntry<T> (i[0], i[1], o[0], o[1], m);
        });
    }

    //==================================================================================================
    // ProgrammableSpecializedAudioProcessor

    template <typename T>
    ProgrammableSpecializedAudioProcessor<T>::ProgrammableSpecializedAudioProcessor (const String& name, int32 parameterCount,
                                                                                     int32 numInputs, int32 numOutputs, float sampleRate)
        : SpecializedAudioProcessor<T> (numInputs, numOutputs, sampleRate),
          ProgrammableComponent (name, parameterCount)
    {
    }

    template <typename T>
    ProgrammableSpecializedAudioProcessor<T>::~ProgrammableSpecializedAudioProcessor() = default;

    //==================================================================================================
    template class BaseSpecializedAudioProcessor<float>;
    template class BaseSpecializedAudioProcessor<double>;
    template class SpecializedAudioProcessor<float>;
    template class SpecializedAudioProcessor<double>;
    template class ProgrammableSpecializedAudioProcessor<float>;
    template class ProgrammableSpecializedAudioProcessor<double>;
}
