#pragma once

#include "dsp/processing/CrossfadeCurve.h"
#include "dsp/processing/CrossfadeEngine.h"
#include "framework/core/Types.h"

#include <bit>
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
        /** How the engine reaches a plain object. */
        struct ObjectAccess
        {
            static T get (const P& object, int32 index)                  { return T (object.getParameter (index)); }
            static void set (P& object, int32 index, T value)            { object.setParameter (index, value); }
            static void clear (P& object)                                { object.clear(); }

            static void copyState (P& destination, P& source)
            {
                if constexpr (requires { destination.copyStateFrom (source); })
                    destination.copyStateFrom (source);
                else
                    destination.copyFrom (source);
            }
        };

        using Engine = CrossfadeEngine<P, T, ObjectAccess>;

    public:
        /** A parameter index and its new raw value. */
        using ParameterChange = typename Engine::ParameterChange;

        /** Takes both objects over (built alike); the fade lasts crossfadeMs at the active object's
            rate, shaped by mapCurve of curveType. */
        ProcessorCrossfader (std::unique_ptr<P> activeObject, std::unique_ptr<P> standbyObject, float crossfadeMs, int32 curveTypeToUse)
            : engine (std::move (activeObject), std::move (standbyObject), curveTypeToUse)
        {
            engine.setCrossfadeLength (CrossfadeCurve::lengthInSamples (crossfadeMs, engine.getActive().getSampleRate()));
        }

        virtual ~ProcessorCrossfader() = default;

        ProcessorCrossfader (const ProcessorCrossfader&) = delete;
        ProcessorCrossfader& operator= (const ProcessorCrossfader&) = delete;

        //==============================================================================================
        /** Makes changes of index fade (once per index). Owners register while building, before
            any block is processed: the list is not guarded against the audio thread. */
        void registerParameter (int32 index)
        {
            engine.registerParameter (index);
        }

        /** Writer side: a registered index (crossfading enabled) is published for the next block;
            any other is set on both copies at once. */
        void setParameter (int32 index, T value)
        {
            if (engine.publish (index, value))
                return;

            P& active = engine.getActive();
            P& standby = engine.getStandby();
            active.setParameter (index, value);
            standby.setParameter (index, value);
        }

        //==============================================================================================
        /** Mono block; in and out may be the same buffer. n <= 0 returns at once. */
        void process (const T* in, T* out, int32 n)
        {
            engine.processBlock (n, out, nullptr, [in, n] (P& object, T* out1, T*) { runBlock (object, in, out1, n); });
        }

        /** One input, two outputs (P's processMonoToStereo); in may be one of the outputs. */
        void processMonoToStereo (const T* in, T* out1, T* out2, int32 n)
        {
            engine.processBlock (n, out1, out2, [in, n] (P& object, T* o1, T* o2) { object.processMonoToStereo (in, o1, o2, n); });
        }

        /** Two inputs, two outputs (P's processStereo); in place allowed. */
        void processStereo (const T* in1, const T* in2, T* out1, T* out2, int32 n)
        {
            engine.processBlock (n, out1, out2, [in1, in2, n] (P& object, T* o1, T* o2) { object.processStereo (in1, in2, o1, o2, n); });
        }

        //==============================================================================================
        /** Both copies take fs (keeping their own times); the fade keeps its length in milliseconds
            (from the active copy's rate before the change) and a running fade restarts from 0. */
        void setSampleRate (float fs)
        {
            const float ms = CrossfadeCurve::lengthInMilliseconds (engine.getCrossfadeLength(), getActive().getSampleRate());
            getActive().setSampleRate (fs);
            getStandby().setSampleRate (fs);
            engine.setCrossfadeLength (CrossfadeCurve::lengthInSamples (ms, fs));
        }

        /** Grows both mix buffers to the next power of two >= n (zeroed); never shrinks. Call
            where the owner prepares its block size, not while processing. */
        void setBlockSize (int32 n)
        {
            if (n <= 0 || n > maximumBlockSize)
                return;

            engine.growMixBuffers (static_cast<int32> (std::bit_ceil (static_cast<uint32> (n))));
        }

        /** Clears both copies' signal state and restarts a running fade from 0. */
        void reset()
        {
            getActive().clear();
            getStandby().clear();
            engine.restartFade();
        }

        //==============================================================================================
        /** Configuration, before processing starts: with crossfading disabled every change goes to
            both copies at once; with state copying a fade starts from the active copy's signal. */
        void setCrossfadeEnabled (bool enabled) noexcept        { engine.setCrossfadeEnabled (enabled); }
        void setCopyStateOnChange (bool copy) noexcept          { engine.setCopyStateOnChange (copy); }

        /** The copy that is heard, and the other. They swap when a fade ends (audio thread). */
        P& getActive() noexcept                 { return engine.getActive(); }
        P& getStandby() noexcept                { return engine.getStandby(); }
        const P& getActive() const noexcept     { return engine.getActive(); }
        const P& getStandby() const noexcept    { return engine.getStandby(); }

        bool isCrossfadeEnabled() const noexcept        { return engine.isCrossfadeEnabled(); }
        bool isFading() const noexcept                  { return engine.isFading(); }
        int32 getCurveType() const noexcept             { return engine.getCurveType(); }
        int32 getCrossfadeLength() const noexcept       { return engine.getCrossfadeLength(); }
        int32 getCrossfadePosition() const noexcept     { return engine.getCrossfadePosition(); }
        T getCrossfadeIncrement() const noexcept        { return engine.getCrossfadeIncrement(); }
        int32 getMixBufferCapacity() const noexcept     { return engine.getMixBufferCapacity(); }
        int32 getNumRegisteredParameters() const noexcept   { return engine.getNumRegisteredParameters(); }

        /** Largest block size the mix buffers grow to. */
        static constexpr int32 maximumBlockSize = int32 (1) << 30;

    private:
        static void runBlock (P& object, const T* in, T* out, int32 n)
        {
            if constexpr (requires { object.processBlock (in, out, n); })
                object.processBlock (in, out, n);
            else
                object.process (in, out, n);
        }

        Engine engine;
    };
}
