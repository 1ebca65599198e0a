#pragma once

#include "framework/core/HeapBlock.h"
#include "framework/core/Types.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Vantor
{
    /** A circular delay buffer: processSample returns the input of `delay` calls earlier, and taps
        read any sample still held (ages 1 to capacity, 1 being the newest).

        The read index trails the write index by the delay. The owner picks the capacity (not
        necessarily a power of two) and keeps every delay and tap within it: no operation checks
        its arguments on the audio path (debug builds assert). ensureCapacity is the one operation
        that allocates; it runs where the owner changes a delay length.

        setDelay moves only the read index; the stored delay (what clear, erase and
        ensureCapacity restore) is the owner's to keep, which changeDelay does in one step.

        Two ways to silence a line. clear zeroes the buffer, which costs a pass over the whole
        capacity: megabytes for a line sized for a long tempo-synchronised delay, far more than
        one audio block allows. erase takes constant time and sounds the same: the samples stay
        in the buffer, and every read of one written before the erasure gives 0 until it is
        overwritten. The erasure restarts the write index at 0, so until the write index wraps
        the samples written since are exactly those below it; at the wrap every sample has been
        overwritten and the mark is dropped. Every reader checks the mark, so the line is right
        whatever its owner reads; a line without the mark pays one well-predicted branch per
        read, and one with it a comparison with the write index. A per-block test in the owner
        would save that branch, but every owner would then have to know which ages it reads.

        Fractional taps interpolate between the sample floor(d) calls back and the one a call
        older, so they need 1 <= d <= capacity - 1: for d below 1 the older neighbour is age 0,
        which in a circular buffer is the oldest sample held, not the input. Callers clamp. */
    template <typename T>
    class DelayLine
    {
    public:
        /** A zeroed buffer of capacity values (at least 1), delaying by delay samples
            (0 <= delay < capacity). */
        DelayLine (float sampleRateToUse, int32 capacityToUse, int32 delayToUse)
            : sampleRate (sampleRateToUse),
              buffer (std::max (capacityToUse, int32 (1))),
              capacity (std::max (capacityToUse, int32 (1))),
              delay (std::clamp (delayToUse, int32 (0), capacity - 1)),
              readIndex (0),
              writeIndex (delay),
              erased (false)
        {
            assert (capacityToUse >= 1 && delayToUse >= 0 && delayToUse < capacityToUse);
        }

        virtual ~DelayLine() = default;

        DelayLine (const DelayLine&) = delete;
        DelayLine& operator= (const DelayLine&) = delete;

        //==============================================================================
        /** out[i] = processSample (in[i]); in and out may be the same buffer. */
        virtual void processBlock (const T* in, T* out, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
                out[i] = processSample (in[i]);
        }

        /** Writes x, then reads, so a delay of 0 returns x itself. */
        virtual T processSample (T x) noexcept
        {
            buffer.getData()[writeIndex] = x;

            if (++writeIndex == capacity)
            {
                writeIndex = 0;
                erased = false;
            }

            const T y = held (readIndex);

            if (++readIndex == capacity)
                readIndex = 0;

            return y;
        }

        /** The sample written d calls ago (1 = the newest; 0 and capacity both give the oldest). */
        virtual T tap (int32 d) const noexcept
        {
            assert (d >= 0 && d <= capacity);
            int32 index = writeIndex - d;

            if (index < 0)
                index += capacity;

            return held (index);
        }

        /** What the next processSample returns, for a delay of at least 1. */
        virtual T output() const noexcept
        {
            return held (readIndex);
        }

        /** Linear interpolation between tap (floor (d)) and tap (floor (d) + 1); needs
            1 <= d < capacity. */
        virtual T tapFractional (T d) const noexcept
        {
            assert (d >= T (1) && int32 (d) <= capacity);
            const int32 whole = int32 (d);
            int32 index = writeIndex - whole;

            if (writeIndex < whole)
                index += capacity;

            const int32 older = index == 0 ? capacity - 1 : index - 1;
            const T newer = held (index);
            return (held (older) - newer) * (d - T (whole)) + newer;
        }

        /** tapFractional of ms at this line's rate; the 0.001 is single precision in both forms. */
        virtual T tapMs (T ms) const noexcept
        {
            return tapFractional (ms * T (sampleRate) * T (0.001f));
        }

        virtual T currentOutput() const noexcept
        {
            return output();
        }

        /** Silence, and the stored delay from the start. Zeroes the whole buffer. */
        virtual void clear() noexcept
        {
            std::memset (static_cast<void*> (buffer.getData()), 0, sizeof (T) * size_t (capacity));
            readIndex = 0;
            writeIndex = delay;
            erased = false;
        }

        /** Silence with the stored delay in constant time: what clear gives, but from write
            index 0 (read index capacity - delay). */
        virtual void erase() noexcept
        {
            writeIndex = 0;
            readIndex = delay == 0 ? 0 : capacity - delay;
            erased = true;
        }

        /** How many of the newest samples were written since the last erasure (the capacity
            when every sample held was): taps up to this age read real samples, older ones 0. */
        int32 getCleanSpan() const noexcept
        {
            return erased ? writeIndex : capacity;
        }

        /** Takes other's signal and position; this line's capacity and stored delay stay. Lines
            built alike (a crossfader's two copies) copy exactly; a smaller line takes only what it
            can hold, with the positions wrapped into it. */
        virtual void copyFrom (const DelayLine& other) noexcept
        {
            assert (capacity >= other.capacity);

            if (&other == this)
                return;

            const int32 count = std::min (capacity, other.capacity);
            std::memcpy (static_cast<void*> (buffer.getData()), other.buffer.getData(), sizeof (T) * size_t (count));
            readIndex = other.readIndex % capacity;
            writeIndex = other.writeIndex % capacity;
            erased = other.erased;
        }

        /** Makes room for a delay of maxDelay samples: when the capacity does not exceed it, the
            capacity doubles until it does and the line restarts on a zeroed buffer (the old
            contents are dropped) with the stored delay. Allocates; never shrinks. */
        virtual void ensureCapacity (int32 maxDelay)
        {
            if (capacity > maxDelay)
                return;

            // A doubling from 2^30 on would leave the int32 range.
            constexpr int32 growthLimit = int32 (1) << 30;
            assert (maxDelay < growthLimit);
            int32 newCapacity = capacity;

            while (newCapacity <= maxDelay && newCapacity < growthLimit)
                newCapacity *= 2;

            if (newCapacity == capacity)
                return;

            HeapBlock<T> grown (newCapacity);
            buffer.swapWith (grown);
            capacity = newCapacity;
            readIndex = 0;
            writeIndex = delay;
            erased = false;
        }

        /** Puts the read index d samples behind the write index (0 <= d < capacity); the stored
            delay is left to the caller. */
        virtual void setDelay (int32 d) noexcept
        {
            assert (d >= 0 && d < capacity);
            readIndex = writeIndex - d;

            if (readIndex < 0)
                readIndex += capacity;
        }

        //==============================================================================
        /** The usual way to change the length: when d differs from the stored delay,
            ensureCapacity (d), setDelay (d) and store d. */
        void changeDelay (int32 d)
        {
            if (d == delay)
                return;

            ensureCapacity (d);
            setDelay (d);
            delay = d;
        }

        float getSampleRate() const noexcept            { return sampleRate; }

        /** Only stored: owners rescale their delays themselves when the rate changes. */
        void setSampleRate (float newSampleRate) noexcept   { sampleRate = newSampleRate; }

        int32 getCapacity() const noexcept              { return capacity; }
        int32 getDelay() const noexcept                 { return delay; }
        int32 getReadIndex() const noexcept             { return readIndex; }
        int32 getWriteIndex() const noexcept            { return writeIndex; }

    private:
        /** buffer[index], or 0 for a sample written before the last erasure: one at or above
            the write index while the erasure mark stands. */
        T held (int32 index) const noexcept
        {
            if (erased && index >= writeIndex) [[unlikely]]
                return T (0);

            return buffer.getData()[index];
        }

        float sampleRate;
        HeapBlock<T> buffer;
        int32 capacity;
        int32 delay;
        int32 readIndex;
        int32 writeIndex;
        bool erased;        // samples at or above the write index predate the last erase
    };
}
