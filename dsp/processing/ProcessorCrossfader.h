#pragma once

#include "dsp/processing/AlignedArray.h"
#include "dsp/processing/ConcurrentObject.h"
#include "dsp/processing/CrossfadeCurve.h"
#include "framework/core/OwnedPointersArray.h"
#include "framework/core/Types.h"

#include <atomic>
#include <cassert>
#include <memory>
#include <utility>

namespace Vantor
{
    /** Two copies of a plain object P (a delay, a reverb core) of which one is heard: a change of
        a parameter that cannot move while the signal runs (a delay length) goes to the idle copy,
        and the output fades from the heard copy to the changed one over a fixed time along a
        curve; then the roles swap, the old copy takes the new values and is cleared.

        What P provides: getSampleRate and setSampleRate (float); setParameter (int32, T) and
        getParameter (int32) -> T; a block process, processBlock (const T*, T*, int32) or
        process (const T*, T*, int32), and for the two-channel entries processMonoToStereo and
        processStereo; a state copy, copyStateFrom (const P&) or copyFrom (const P&); clear ().

        Threads: setParameter runs on the thread that delivers parameter changes, everything else
        on the audio thread or while it is stopped. A registered parameter is handed over through a
        ConcurrentObject and taken at the start of the next block; an unregistered one (or any,
        with crossfading disabled) is set on both copies at once from the calling thread. While a
        fade runs, new changes wait in their hand-over (the newest wins) and start the next fade at
        the first block after it. A change starts a fade only when it leaves the standby different
        from the active copy: a value the object stores differently (a delay kept in whole samples)
        can land on the active copy's value, and fading to an identical copy would only restart its
        signal from silence.

        Both copies read the caller's input before either writes an output: the standby runs
        first into a mix buffer, then the active into the outputs. Owners run this in place
        (out == in), and a standby fed with the active's output would carry an echo of the echo
        across the swap.

        Processing allocates nothing of its own (the mix buffers grow in setBlockSize); a taken
        change runs P's setParameter on the audio thread, so owners keep crossfaded values within
        what the copies hold without growing (a delay within its line). A block longer than
        the mix buffers while a fade runs, or a fade length of 0 samples, finishes the switch at
        once instead of fading. */
    template <typename P, typename T>
    class ProcessorCrossfader
    {
    public:
        /** A parameter index and its new raw value. */
        struct ParameterChange
        {
            int32 index = 0;
            T value = T (0);
        };

        /** Takes both objects over (built alike); the fade lasts crossfadeMs at the active object's
            rate, shaped by mapCurve of curveType. */
        ProcessorCrossfader (std::unique_ptr<P> activeObject, std::unique_ptr<P> standbyObject, float crossfadeMs, int32 curveTypeToUse)
            : changes (16),
              curveType (curveTypeToUse)
        {
            assert (activeObject != nullptr && standbyObject != nullptr);
            copies[0] = std::move (activeObject);
            copies[1] = std::move (standbyObject);
            setCrossfadeLength (CrossfadeCurve::lengthInSamples (crossfadeMs, copies[0]->getSampleRate()));
        }

        virtual ~ProcessorCrossfader()
        {
            const int32 heard = activeIndex.load (std::memory_order_relaxed);
            copies[1 - heard].reset();
            copies[heard].reset();
        }

        ProcessorCrossfader (const ProcessorCrossfader&) = delete;
        ProcessorCrossfader& operator= (const ProcessorCrossfader&) = delete;

        //==============================================================================================
        /** Makes changes of index fade (once per index). Owners register while building, before
            any block is processed: the list is not guarded against the audio thread. */
        void registerParameter (int32 index)
        {
            if (findChange (index) == nullptr)
                changes.add (new ConcurrentObject<ParameterChange> (ParameterChange { index, T (-1) }));
        }

        /** Writer side: a registered index (crossfading enabled) is published for the next block;
            any other is set on both copies at once. */
        void setParameter (int32 index, T value)
        {
            if (crossfadeEnabled)
            {
                if (auto* change = findChange (index))
                {
                    ParameterChange& spare = change->getSpare();
                    spare.index = index;
                    spare.value = value;
                    change->set (spare);
                    return;
                }
            }

            const int32 heard = activeIndex.load (std::memory_order_acquire);
            copies[heard]->setParameter (index, value);
            copies[1 - heard]->setParameter (index, value);
        }

        //==============================================================================================
        /** Mono block; in and out may be the same buffer. n <= 0 returns at once. */
        void process (const T* in, T* out, int32 n)
        {
            if (n <= 0)
                return;

            if (! beginBlock (n))
            {
                runBlock (getActive(), in, out, n);
                return;
            }

            T* const mix = mixBuffers[0].get();
            runBlock (getStandby(), in, mix, n);
            runBlock (getActive(), in, out, n);
            blendChannel (out, mix, n);
            endBlock (n);
        }

        /** One input, two outputs (P's processMonoToStereo); in may be one of the outputs. */
        void processMonoToStereo (const T* in, T* out1, T* out2, int32 n)
        {
            if (n <= 0)
                return;

            if (! beginBlock (n))
            {
                getActive().processMonoToStereo (in, out1, out2, n);
                return;
            }

            T* const mix1 = mixBuffers[0].get();
            T* const mix2 = mixBuffers[1].get();
            getStandby().processMonoToStereo (in, mix1, mix2, n);
            getActive().processMonoToStereo (in, out1, out2, n);
            blendChannel (out1, mix1, n);
            blendChannel (out2, mix2, n);
            endBlock (n);
        }

        /** Two inputs, two outputs (P's processStereo); in place allowed. */
        void processStereo (const T* in1, const T* in2, T* out1, T* out2, int32 n)
        {
            if (n <= 0)
                return;

            if (! beginBlock (n))
            {
                getActive().processStereo (in1, in2, out1, out2, n);
                return;
            }

            T* const mix1 = mixBuffers[0].get();
            T* const mix2 = mixBuffers[1].get();
            getStandby().processStereo (in1, in2, mix1, mix2, n);
            getActive().processStereo (in1, in2, out1, out2, n);
            blendChannel (out1, mix1, n);
            blendChannel (out2, mix2, n);
            endBlock (n);
        }

        //==============================================================================================
        /** Both copies take fs (keeping their own times); the fade keeps its length in milliseconds
            (from the active copy's rate before the change) and a running fade restarts from 0. */
        void setSampleRate (float fs)
        {
            const float ms = CrossfadeCurve::lengthInMilliseconds (crossfadeLength, getActive().getSampleRate());
            getActive().setSampleRate (fs);
            getStandby().setSampleRate (fs);
            setCrossfadeLength (CrossfadeCurve::lengthInSamples (ms, fs));
        }

        /** Grows both mix buffers to the next power of two >= n (zeroed); never shrinks. Call
            where the owner prepares its block size, not while processing. */
        void setBlockSize (int32 n)
        {
            if (n <= 0 || n > maximumBlockSize)
                return;

            int32 capacity = 1;

            while (capacity < n)
                capacity *= 2;

            if (capacity <= mixBufferCapacity)
                return;

            for (auto& buffer : mixBuffers)
            {
                AlignedArray<T> grown (capacity);
                buffer = std::move (grown);
            }

            mixBufferCapacity = capacity;
        }

        /** Clears both copies' signal state and restarts a running fade from 0. */
        void reset()
        {
            getActive().clear();
            getStandby().clear();
            crossfadePosition = 0;
        }

        //==============================================================================================
        /** Configuration, before processing starts: with crossfading disabled every change goes to
            both copies at once; with state copying a fade starts from the active copy's signal. */
        void setCrossfadeEnabled (bool enabled) noexcept        { crossfadeEnabled = enabled; }
        void setCopyStateOnChange (bool copy) noexcept          { copyStateOnChange = copy; }

        /** The copy that is heard, and the other. They swap when a fade ends (audio thread). */
        P& getActive() noexcept                 { return *copies[activeIndex.load (std::memory_order_acquire)]; }
        P& getStandby() noexcept                { return *copies[1 - activeIndex.load (std::memory_order_acquire)]; }
        const P& getActive() const noexcept     { return *copies[activeIndex.load (std::memory_order_acquire)]; }
        const P& getStandby() const noexcept    { return *copies[1 - activeIndex.load (std::memory_order_acquire)]; }

        bool isCrossfadeEnabled() const noexcept        { return crossfadeEnabled; }
        bool isFading() const noexcept                  { return fading; }
        int32 getCurveType() const noexcept             { return curveType; }
        int32 getCrossfadeLength() const noexcept       { return crossfadeLength; }
        int32 getCrossfadePosition() const noexcept     { return crossfadePosition; }
        T getCrossfadeIncrement() const noexcept        { return crossfadeIncrement; }
        int32 getMixBufferCapacity() const noexcept     { return mixBufferCapacity; }
        int32 getNumRegisteredParameters() const noexcept   { return changes.size(); }

        /** Largest block size the mix buffers grow to. */
        static constexpr int32 maximumBlockSize = int32 (1) << 30;

    private:
        ConcurrentObject<ParameterChange>* findChange (int32 index) const noexcept
        {
            for (int32 i = 0; i < changes.size(); ++i)
                if (changes[i]->getLatest().index == index)
                    return changes[i];

            return nullptr;
        }

        void setCrossfadeLength (int32 length) noexcept
        {
            crossfadeLength = length;
            crossfadeIncrement = CrossfadeCurve::incrementFor<T> (length);
            crossfadePosition = 0;
        }

        static void runBlock (P& object, const T* in, T* out, int32 n)
        {
            if constexpr (requires { object.processBlock (in, out, n); })
                object.processBlock (in, out, n);
            else
                object.process (in, out, n);
        }

        static void copyState (P& destination, const P& source)
        {
            if constexpr (requires { destination.copyStateFrom (source); })
                destination.copyStateFrom (source);
            else
                destination.copyFrom (source);
        }

        /** Takes changes and settles a fade that cannot run; returns whether this block fades. */
        bool beginBlock (int32 n)
        {
            takeChanges();

            if (fading && (crossfadeLength <= 0 || n > mixBufferCapacity))
                finishFade();

            return fading;
        }

        void takeChanges()
        {
            if (! crossfadeEnabled || fading || changes.size() == 0)
                return;

            P& active = getActive();
            P& standby = getStandby();

            for (int32 i = 0; i < changes.size(); ++i)
            {
                if (! changes[i]->update())
                    continue;

                const ParameterChange& change = changes[i]->get();

                // A NaN on either side counts as a change.
                if (change.value == active.getParameter (change.index))
                    continue;

                standby.setParameter (change.index, change.value);

                // A value stored differently may land on the active copy's: nothing to fade to.
                if (! (standby.getParameter (change.index) == active.getParameter (change.index)))
                    fading = true;
            }

            if (copyStateOnChange && fading)
                copyState (standby, active);
        }

        void blendChannel (T* out, const T* mix, int32 n) noexcept
        {
            CrossfadeCurve::blend (out, mix, n, T (crossfadePosition) * crossfadeIncrement, crossfadeIncrement, curveType);
        }

        void endBlock (int32 n)
        {
            // Past 2^31 samples the position saturates; the fade has long ended by then.
            crossfadePosition = n > crossfadeLength - crossfadePosition ? crossfadeLength : crossfadePosition + n;

            if (crossfadePosition >= crossfadeLength)
                finishFade();
        }

        /** The active copy takes the standby's values of every registered index, the roles swap
            and the old active copy is cleared. */
        void finishFade()
        {
            P& active = getActive();
            P& standby = getStandby();

            for (int32 i = 0; i < changes.size(); ++i)
            {
                const int32 index = changes[i]->get().index;
                const T value = standby.getParameter (index);

                if (! (active.getParameter (index) == value))
                    active.setParameter (index, value);
            }

            activeIndex.store (1 - activeIndex.load (std::memory_order_relaxed), std::memory_order_release);
            active.clear();
            fading = false;
            crossfadePosition = 0;
        }

        //==============================================================================================
        // Held in a pair with the index of the heard one, so that a writer setting both copies
        // never races a swap of two pointers.
        std::unique_ptr<P> copies[2];
        std::atomic<int32> activeIndex { 0 };
        OwnedPointersArray<ConcurrentObject<ParameterChange>> changes;
        bool crossfadeEnabled = true;
        bool fading = false;
        bool copyStateOnChange = false;
        int32 curveType;
        int32 crossfadeLength = 0;
        int32 crossfadePosition = 0;
        T crossfadeIncrement = T (1);
        AlignedArray<T> mixBuffers[2];
        int32 mixBufferCapacity = 0;
    };
}
