// The three specialised processor templates exist for float and double only; their members are
// defined and instantiated here once instead of in every unit.

#include "dsp/processing/BaseSpecializedAudioProcessor.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/processing/SpecializedAudioProcessor.h"

#include <cassert>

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
    int32 BaseSpecializedAudioProcessor<T>::nextPowerOfTwo (int32 n) noexcept
    {
        assert (n >= 1 && n <= maximumScratchCapacity);

        int32 p = n - 1;
        p |= p >> 1;
        p |= p >> 2;
        p |= p >> 4;
        p |= p >> 8;
        p |= p >> 16;
        return p + 1;
    }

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
        assert (n <= this->getScratchCapacity());
        T* const scratchIn = this->getInputScratch (0);
        T* const scratchOut = this->getOutputScratch (0);

        convert (in, scratchIn, n);
        this->template callMonoToMonoEntry<T> (scratchIn, scratchOut, n);
        convert (scratchOut, out, n);
    }

    template <typename T>
    void SpecializedAudioProcessor<T>::processMonoToDualMono (const OtherType* in, OtherType* out1, OtherType* out2, int32 n)
    {
        assert (n <= this->getScratchCapacity());
        T* const scratchIn = this->getInputScratch (0);
        T* const scratchOut1 = this->getOutputScratch (0);
        T* const scratchOut2 = this->getOutputScratch (1);

        convert (in, scratchIn, n);
        this->template callMonoToDualMonoEntry<T> (scratchIn, scratchOut1, scratchOut2, n);
        convert (scratchOut1, out1, n);
        convert (scratchOut2, out2, n);
    }

    template <typename T>
    void SpecializedAudioProcessor<T>::processMonoToStereo (const OtherType* in, OtherType* out1, OtherType* out2, int32 n)
    {
        assert (n <= this->getScratchCapacity());
        T* const scratchIn = this->getInputScratch (0);
        T* const scratchOut1 = this->getOutputScratch (0);
        T* const scratchOut2 = this->getOutputScratch (1);

        convert (in, scratchIn, n);
        this->template callMonoToStereoEntry<T> (scratchIn, scratchOut1, scratchOut2, n);
        convert (scratchOut1, out1, n);
        convert (scratchOut2, out2, n);
    }

    template <typename T>
    void SpecializedAudioProcessor<T>::processStereoToStereo (const OtherType* in1, const OtherType* in2, OtherType* out1, OtherType* out2, int32 n)
    {
        assert (n <= this->getScratchCapacity());
        T* const scratchIn1 = this->getInputScratch (0);
        T* const scratchIn2 = this->getInputScratch (1);
        T* const scratchOut1 = this->getOutputScratch (0);
        T* const scratchOut2 = this->getOutputScratch (1);

        convert (in1, scratchIn1, n);
        convert (in2, scratchIn2, n);
        this->template callStereoToStereoEntry<T> (scratchIn1, scratchIn2, scratchOut1, scratchOut2, n);
        convert (scratchOut1, out1, n);
        convert (scratchOut2, out2, n);
    }

    template <typename T>
    void SpecializedAudioProcessor<T>::processDualMonoToDualMono (const OtherType* in1, const OtherType* in2, OtherType* out1, OtherType* out2, int32 n)
    {
        assert (n <= this->getScratchCapacity());
        T* const scratchIn1 = this->getInputScratch (0);
        T* const scratchIn2 = this->getInputScratch (1);
        T* const scratchOut1 = this->getOutputScratch (0);
        T* const scratchOut2 = this->getOutputScratch (1);

        convert (in1, scratchIn1, n);
        convert (in2, scratchIn2, n);
        this->template callDualMonoToDualMonoEntry<T> (scratchIn1, scratchIn2, scratchOut1, scratchOut2, n);
        convert (scratchOut1, out1, n);
        convert (scratchOut2, out2, n);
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
