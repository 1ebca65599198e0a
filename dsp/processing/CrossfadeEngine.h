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
    /** The bookkeeping of a crossfader: two copies of a Copy of which one is heard, the hand-over
        slots of the registered parameters, the fade's length, position and curve, the mix buffers,
        and the swap at the end of a fade. The crossfaders wrap it in their own faces (a plain
        object's, a processing unit's).

        Access says how the engine reaches a copy, as static functions:
            T get (const Copy&, int32 index)            the copy's value of a parameter
            void set (Copy&, int32 index, T value)      sets it
            void clear (Copy&)                          clears the signal state of the copy left behind
            void copyState (Copy& to, Copy& from)       copies the signal state (a fade that starts
                                                        from the heard copy's signal)

        Threads: publish runs on the thread that delivers parameter changes; setting up (register,
        length, mix buffers) while the audio thread is stopped; the rest on the audio thread. A
        published change is taken at the start of the next block that is not fading, and starts a
        fade only when it leaves the standby different from the active copy. */
    template <typename Copy, typename T, typename Access>
    class CrossfadeEngine
    {
    public:
        /** A parameter index and its new value. */
        struct ParameterChange
        {
            int32 index = 0;
            T value = T (0);
        };

        CrossfadeEngine (std::unique_ptr<Copy> activeCopy, std::unique_ptr<Copy> standbyCopy, int32 curveTypeToUse)
            : changes (16),
              curveType (curveTypeToUse)
        {
            assert (activeCopy != nullptr && standbyCopy != nullptr);
            copies[0] = std::move (activeCopy);
            copies[1] = std::move (standbyCopy);
        }

        /** The standby copy goes first, the heard one last. */
        ~CrossfadeEngine()
        {
            const int32 heard = activeIndex.load (std::memory_order_relaxed);
            copies[1 - heard].reset();
            copies[heard].reset();
        }

        CrossfadeEngine (const CrossfadeEngine&) = delete;
        CrossfadeEngine& operator= (const CrossfadeEngine&) = delete;

        //==============================================================================================
        /** The copy that is heard, and the other. They swap when a fade ends (audio thread). */
        Copy& getActive() const noexcept        { return *copies[activeIndex.load (std::memory_order_acquire)]; }
        Copy& getStandby() const noexcept       { return *copies[1 - activeIndex.load (std::memory_order_acquire)]; }

        /** Both copies in their fixed order (0: the one first given as active), for changes that go
            to both alike. */
        Copy& getCopy (int32 slot) const noexcept   { return *copies[slot]; }

        //==============================================================================================
        /** Makes changes of index fade (once per index), while building, before any block. */
        void registerParameter (int32 index)
        {
            if (findChange (index) == nullptr)
                changes.add (new ConcurrentObject<ParameterChange> (ParameterChange { index, T (-1) }));
        }

        /** Writer side: hands a change of a registered index (crossfading enabled) over to the next
            block and returns true; false for any other, which the caller sets on both copies. */
        bool publish (int32 index, T value)
        {
            if (! crossfadeEnabled)
                return false;

            auto* change = findChange (index);

            if (change == nullptr)
                return false;

            ParameterChange& spare = change->getSpare();
            spare.index = index;
            spare.value = value;
            change->set (spare);
            return true;
        }

        //==============================================================================================
        /** Runs one block of n > 0 samples. run (copy, out1, out2) runs a copy of the caller's input
            into two outputs (out2 null for one channel). Without a fade the active copy runs into
            the caller's outputs. During one the standby runs first, into the mix buffers: it must
            read the caller's input before the active copy overwrites it in an in-place call. Then
            the active copy runs into the outputs, the two are blended along the curve and the fade
            moves on, swapping the copies at its end. */
        template <typename Run>
        void processBlock (int32 n, T* out1, T* out2, Run&& run)
        {
            if (n <= 0)
                return;

            takeChanges();

            if (fading && (crossfadeLength <= 0 || n > mixBufferCapacity))
                finishFade();

            if (! fading)
            {
                run (getActive(), out1, out2);
                return;
            }

            T* const mix1 = mixBuffers[0].get();
            T* const mix2 = mixBuffers[1].get();
            run (getStandby(), mix1, out2 != nullptr ? mix2 : nullptr);
            run (getActive(), out1, out2);

            const T start = T (crossfadePosition) * crossfadeIncrement;
            CrossfadeCurve::blend (out1, mix1, n, start, crossfadeIncrement, curveType);

            if (out2 != nullptr)
                CrossfadeCurve::blend (out2, mix2, n, start, crossfadeIncrement, curveType);

            // Past 2^31 samples the position saturates; the fade has long ended by then.
            crossfadePosition = n > crossfadeLength - crossfadePosition ? crossfadeLength : crossfadePosition + n;

            if (crossfadePosition >= crossfadeLength)
                finishFade();
        }

        //==============================================================================================
        /** A new fade length in samples; a running fade restarts from 0. */
        void setCrossfadeLength (int32 length) noexcept
        {
            crossfadeLength = length;
            crossfadeIncrement = CrossfadeCurve::incrementFor<T> (length);
            crossfadePosition = 0;
        }

        /** A running fade restarts from 0. */
        void restartFade() noexcept                             { crossfadePosition = 0; }

        /** Grows both mix buffers to capacity samples (zeroed); never shrinks. Not while processing. */
        void growMixBuffers (int32 capacity)
        {
            if (capacity <= mixBufferCapacity)
                return;

            for (auto& buffer : mixBuffers)
            {
                AlignedArray<T> grown (capacity);
                buffer = std::move (grown);
            }

            mixBufferCapacity = capacity;
        }

        void setCrossfadeEnabled (bool enabled) noexcept        { crossfadeEnabled = enabled; }
        void setCopyStateOnChange (bool copy) noexcept          { copyStateOnChange = copy; }

        bool isCrossfadeEnabled() const noexcept        { return crossfadeEnabled; }
        bool isFading() const noexcept                  { return fading; }
        int32 getCurveType() const noexcept             { return curveType; }
        int32 getCrossfadeLength() const noexcept       { return crossfadeLength; }
        int32 getCrossfadePosition() const noexcept     { return crossfadePosition; }
        T getCrossfadeIncrement() const noexcept        { return crossfadeIncrement; }
        int32 getMixBufferCapacity() const noexcept     { return mixBufferCapacity; }
        int32 getNumRegisteredParameters() const noexcept   { return changes.size(); }

    private:
        ConcurrentObject<ParameterChange>* findChange (int32 index) const noexcept
        {
            // The index of an entry never changes, so the writer may read it from its latest slot.
            for (int32 i = 0; i < changes.size(); ++i)
                if (changes[i]->getLatest().index == index)
                    return changes[i];

            return nullptr;
        }

        void takeChanges()
        {
            if (! crossfadeEnabled || fading || changes.size() == 0)
                return;

            Copy& active = getActive();
            Copy& standby = getStandby();

            for (int32 i = 0; i < changes.size(); ++i)
            {
                if (! changes[i]->update())
                    continue;

                const ParameterChange& change = changes[i]->get();

                // A NaN on either side counts as a change.
                if (change.value == Access::get (active, change.index))
                    continue;

                Access::set (standby, change.index, change.value);

                // A value stored differently (a delay kept in whole samples) or refused (a locked
                // parameter) may leave the copies equal: nothing to fade to.
                if (! (Access::get (standby, change.index) == Access::get (active, change.index)))
                    fading = true;
            }

            if (copyStateOnChange && fading)
                Access::copyState (standby, active);
        }

        /** The active copy takes the standby's values of every registered index, the roles swap
            and the old active copy is cleared. */
        void finishFade()
        {
            Copy& active = getActive();
            Copy& standby = getStandby();

            for (int32 i = 0; i < changes.size(); ++i)
            {
                const int32 index = changes[i]->get().index;
                const T value = Access::get (standby, index);

                if (! (Access::get (active, index) == value))
                    Access::set (active, index, value);
            }

            activeIndex.store (1 - activeIndex.load (std::memory_order_relaxed), std::memory_order_release);
            Access::clear (active);
            fading = false;
            crossfadePosition = 0;
        }

        //==============================================================================================
        // Held in a pair with the index of the heard one, so that a writer setting both copies
        // never races a swap of two pointers.
        std::unique_ptr<Copy> copies[2];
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
