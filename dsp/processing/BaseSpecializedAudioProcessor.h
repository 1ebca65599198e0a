#pragma once

#include "dsp/processing/AlignedArray.h"
#include "dsp/processing/AudioProcessor.h"
#include "framework/core/Types.h"

#include <bit>
#include <cassert>
#include <type_traits>
#include <vector>

namespace Vantor
{
    /** A unit whose native sample type is T (float or double) and which owns one scratch buffer per
        input and per output channel: the work space in which a caller (or SpecializedAudioProcessor's
        adapters) converts a block of the other sample type.

        Every buffer holds scratchCapacity samples, 0 or a power of two: the next power of two of the
        largest block size set so far. Buffers are allocated, zeroed, only when the block size is
        prepared (setBlockSize, on the thread that prepares playback) and never shrink, so process
        calls never allocate. They come from AlignedArray: 64-byte aligned and padded to whole
        64-byte lines, which covers the 16-byte alignment and padding that SSE loads need.

        There are numInputs input and numOutputs output scratch channels; ensureInputScratch and
        ensureOutputScratch add more. Blocks longer than the capacity must not be run through the
        scratch (not checked in release builds). */
    template <typename T>
    class BaseSpecializedAudioProcessor : public AudioProcessor
    {
        static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>, "units run on float or double samples");

    public:
        using SampleType = T;

        /** Largest scratch capacity: a block size beyond it is refused like one of 0. */
        static constexpr int32 maximumScratchCapacity = 1 << 30;

        BaseSpecializedAudioProcessor (int32 numInputs, int32 numOutputs, float sampleRate);
        ~BaseSpecializedAudioProcessor() override;

        /** n <= 0 (or above maximumScratchCapacity): nothing at all. Otherwise grows every scratch
            buffer to p, the next power of two >= n, when p exceeds the capacity (new zeroed buffers;
            the old contents are not kept), then continues as AudioProcessor::setBlockSize (nothing
            more when n equals the block size; validate; store; prepareBlockSize; blockSizeChanged). */
        void setBlockSize (int32 n) override;

        /** Adds scratch channels up to channels (existing ones kept), each with a zeroed buffer of
            the current capacity (none while it is 0). Fewer channels than held: nothing. */
        void ensureInputScratch (int32 channels) override;
        void ensureOutputScratch (int32 channels) override;

        int32 getScratchCapacity() const noexcept       { return scratchCapacity; }
        int32 getInputScratchChannels() const noexcept  { return static_cast<int32> (inputScratch.size()); }
        int32 getOutputScratchChannels() const noexcept { return static_cast<int32> (outputScratch.size()); }

        /** The scratch buffer of a channel; null before the first setBlockSize. */
        T* getInputScratch (int32 channel) noexcept     { return inputScratch[static_cast<std::size_t> (channel)].get(); }
        T* getOutputScratch (int32 channel) noexcept    { return outputScratch[static_cast<std::size_t> (channel)].get(); }

        /** The next power of two >= n for 1 <= n <= maximumScratchCapacity (1 for n = 1). */
        static int32 nextPowerOfTwo (int32 n) noexcept
        {
            assert (n >= 1 && n <= maximumScratchCapacity);
            return static_cast<int32> (std::bit_ceil (static_cast<uint32> (n)));
        }

    private:
        using Buffers = std::vector<AlignedArray<T>>;

        static void addChannels (Buffers& buffers, int32 channels, int32 capacity);

        Buffers inputScratch;
        Buffers outputScratch;
        int32 scratchCapacity = 0;
    };

    extern template class BaseSpecializedAudioProcessor<float>;
    extern template class BaseSpecializedAudioProcessor<double>;
}
