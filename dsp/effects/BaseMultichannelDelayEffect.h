#pragma once

#include "framework/model/CurveMaps.h"
#include "dsp/processing/ModuleState.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/model/ParameterRange.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace Vantor
{
    /** The common base of the delay effects: N delay lines of class D<T>, the eight delay
        parameters, the free or tempo-synchronised delay length, feedback and levels, and the
        spill-over of the echoes when the effect is switched off. It processes no audio itself:
        a subclass supplies the process entries and calls beginProcessing first in each.

        Parameters: 0 "Status", 1 "Delay Time" (ms, range from the constructor), 2 "Delay Tempo"
        (21 note divisions), 3 "BPM Sync", 4 "Feedback", 5 "Dry Level", 6 "Wet Level",
        7 "Tail Spillover".

        Threads. Parameter changes, range changes, prepare and reset arrive on the control thread
        while the audio thread may be processing; the tempo arrives on the audio thread (setTempo,
        from the host's play head). In the plug-in the parameter changes come on the audio thread
        itself, at the top of a block (the processor applies there what host and editor changed), so
        it reserves every division when it prepares (reserveForEveryDivision). The audio thread
        never allocates and never sees a line re-indexed or replaced in the middle of a block:
        - every length change is posted and applied by the audio thread at the start of its next
          own processing. A length asked for by the tempo rule is posted as the division only,
          and the audio thread computes the length from its own tempo, so a tempo that arrived
          meanwhile is never overwritten by a length computed from the old one;
        - lines are sized on the control thread for every length their settings can reach: the
          whole "Delay Time" range at the current rate and, with "BPM Sync" on, the current
          division down to slowestSyncTempo. Lines that must grow (or shrink, at a new rate)
          are built anew (zeroed: a new size erases a line) and handed over with their length;
          the audio thread hands the old ones back through the same mailbox, and the control
          thread frees them;
        - a tempo below slowestSyncTempo that needs more than the lines hold gives the longest
          delay they hold;
        - reset (the "Status" switch without spill-over, a forced bypass of the effects, the
          processor's recovery from a non-finite block) flags an erasure that the audio thread
          performs before its next own processing. Bypassed copies its input and never reads the
          lines, so the flagged erasure sounds exactly like an immediate one. The erasure takes
          constant time (DelayLine::erase): zeroing lines sized for the longest division would
          cost tens of milliseconds in one block.
        Feedback, levels and the sync settings are atomics.

        Parameter changes never shrink a line; a new rate (prepare) sizes the lines anew for what
        the settings need there, smaller at a lower rate. Lengths are capped at
        maximumDelaySamples (about three minutes at 44.1 kHz), so that no setting can ask for
        gigabytes. */
    template <typename T, int32 N, template <typename> class D>
    class BaseMultichannelDelayEffect : public ProgrammableSpecializedAudioProcessor<T>
    {
    public:
        enum Parameter : int32
        {
            statusParameter = 0,
            delayTimeParameter = 1,
            delayTempoParameter = 2,
            bpmSyncParameter = 3,
            feedbackParameter = 4,
            dryLevelParameter = 5,
            wetLevelParameter = 6,
            tailSpilloverParameter = 7,
            numBaseParameters = 8
        };

        static constexpr int32 numTempoDivisions = 21;
        static constexpr int32 initialCapacity = 88200;
        static constexpr float slowestSyncTempo = 40.0f;
        static constexpr int32 maximumDelaySamples = int32 (1) << 23;
        static constexpr float maximumTailMs = 120000.0f;

        /** Note lengths in whole notes, "1/32 T" to "2 D". */
        static constexpr float tempoDivisions[numTempoDivisions] = {
            1.0f / 48.0f, 1.0f / 32.0f, 3.0f / 64.0f,
            1.0f / 24.0f, 1.0f / 16.0f, 3.0f / 32.0f,
            1.0f / 12.0f, 1.0f / 8.0f, 3.0f / 16.0f,
            1.0f / 6.0f, 1.0f / 4.0f, 3.0f / 8.0f,
            1.0f / 3.0f, 1.0f / 2.0f, 3.0f / 4.0f,
            2.0f / 3.0f, 1.0f, 3.0f / 2.0f,
            4.0f / 3.0f, 2.0f, 3.0f
        };

        /** parameterCount is the subclass's total (8 or more). The lines start at the maximum
            delay; then every parameter is defined and applied. */
        BaseMultichannelDelayEffect (const String& name, int32 parameterCount, double minimumDelayMs, double maximumDelayMs, float sampleRate)
            : ProgrammableSpecializedAudioProcessor<T> (name, std::max (parameterCount, int32 (numBaseParameters)), 2, 2, sampleRate),
              controlRate (sampleRate),
              lineRate (sampleRate)
        {
            const int32 initialDelay = std::min (clampSamples (std::ceil (double (sampleRate) * maximumDelayMs / 1000.0)), maximumDelaySamples);
            controlCapacity = capacityFor (initialDelay, initialCapacity);
            controlDelay = initialDelay;
            active = new LineSet (sampleRate, controlCapacity, initialDelay);
            appliedDelay.store (initialDelay);

            const auto linear = [] (float minimum, float maximum) { return ParameterRange { minimum, maximum, 0, 0.0f, 0.0f, true, true }; };
            this->insertParameter (statusParameter, "Status", 1.0f, linear (0.0f, 1.0f));
            this->insertParameter (delayTimeParameter, "Delay Time", 0.5f, linear (float (minimumDelayMs), float (maximumDelayMs)));
            this->insertParameter (delayTempoParameter, "Delay Tempo", 0.5f, linear (0.0f, 1.0f));
            this->insertParameter (bpmSyncParameter, "BPM Sync", 0.0f, linear (0.0f, 1.0f));
            this->insertParameter (feedbackParameter, "Feedback", 0.5f, linear (0.0f, 1.0f));
            this->insertParameter (dryLevelParameter, "Dry Level", 1.0f, linear (0.0f, 1.0f));
            this->insertParameter (wetLevelParameter, "Wet Level", 0.5f, linear (0.0f, 1.0f));
            this->insertParameter (tailSpilloverParameter, "Tail Spillover", 0.0f, linear (0.0f, 1.0f));

            // Runs this class's handler only: the subclass is not built yet and applies again.
            this->applyAllParameters();
        }

        ~BaseMultichannelDelayEffect() override
        {
            delete active;
            delete untagged (mailbox.load());
        }

        //==============================================================================
        // Control thread.

        /** Posts a delay of n samples (negative: 0; at most maximumDelaySamples), growing the
            lines first when they cannot hold it; then the tail length. */
        void setDelaySamples (int32 n)
        {
            requestLength (std::clamp (n, int32 (0), maximumDelaySamples), -1);
        }

        /** The last delay asked for, in samples at the current rate (what the audio thread
            applies at its next block, unless the tempo has moved meanwhile). */
        int32 getDelaySamples() const noexcept          { return controlDelay; }

        /** From now on, and at every rate, the lines are sized for the longest division at
            slowestSyncTempo too, whatever the current division and sync setting: no parameter
            change has to grow them any more, so an owner may change parameters on the audio
            thread. Costs the memory of that length (about 18 s per line, 23 MB for two lines at
            44.1 kHz): an owner that may be built without ever playing (a host scanning it) calls
            this when playback is prepared, not when it is built. Control thread. */
        void reserveForEveryDivision()
        {
            everyDivisionReserved = true;
            ensureLineCapacity (requiredLength());
        }

        /** The capacity of the newest lines built: what every line holds from the next block. */
        int32 getLineCapacity() const noexcept          { return controlCapacity; }

        /** Frees lines the audio thread has handed back. The next lines built free them anyway
            (and so does the destructor); an owner may call this from its control thread to free
            them sooner. Parameter changes that do not grow the lines never free memory. */
        void releaseRetiredLines()
        {
            uintptr_t held = mailbox.load (std::memory_order_acquire);

            while ((held & retiredTag) != 0)
            {
                if (mailbox.compare_exchange_weak (held, 0, std::memory_order_acq_rel))
                {
                    delete untagged (held);
                    return;
                }
            }
        }

        //==============================================================================
        // Audio thread, or any thread while the audio thread is stopped.

        /** The delay in force on the lines. */
        int32 getAppliedDelaySamples() const noexcept   { return appliedDelay.load (std::memory_order_relaxed); }

        const D<T>& getLine (int32 index) const noexcept { return active->lines[index]; }

        double getFeedback() const noexcept             { return feedback.load (std::memory_order_relaxed); }
        double getDryLevel() const noexcept             { return dryLevel.load (std::memory_order_relaxed); }
        double getWetLevel() const noexcept             { return wetLevel.load (std::memory_order_relaxed); }
        bool isBpmSyncOn() const noexcept               { return bpmSync.load (std::memory_order_relaxed); }

        //==============================================================================
        /** Division index of a normalised "Delay Tempo" value: trunc (21 v), 20 for v = 1. */
        static int32 tempoStepFor (float v) noexcept
        {
            int32 k = int32 (float (numTempoDivisions) * v);
            return k >= numTempoDivisions ? k - 1 : k;
        }

        /** Samples of division k at bpm and rate fs: one whole note is four beats. The beat
            arithmetic is single precision, the rest double. */
        static int32 tempoSamples (int32 k, float bpm, float fs) noexcept
        {
            const float wholeNoteMs = 60000.0f / bpm * 4.0f;
            const double ms = double (wholeNoteMs) * double (tempoDivisions[std::clamp (k, int32 (0), numTempoDivisions - 1)]);
            return clampSamples (std::ceil (double (fs) * ms / 1000.0));
        }

        /** A sample count from its ceiling: 0 when not above 0, not a number, or beyond int32. */
        static int32 clampSamples (double ceiling) noexcept
        {
            if (! (ceiling > 0.0 && ceiling <= 2147483647.0))
                return 0;

            return int32 (ceiling);
        }

        /** The tail length in ms for a delay of delayMs, a wet level and a normalised feedback:
            4 x delay x the number of repeats until the echo falls to 1e-6, at most maximumTailMs. */
        static float tailLengthMs (float delayMs, float wet, float feedbackValue) noexcept
        {
            const float ms = std::max (0.0f, delayMs);
            float a = wet;
            float repeats = 1.0f;

            if (a > 1.0e-6f)
            {
                const float k = 0.99f * feedbackValue;

                // Stops at the cap too: beyond it more repeats change nothing.
                while (a > 1.0e-6f && ms * repeats * 4.0f < maximumTailMs)
                {
                    a *= k;
                    repeats += 1.0f;
                }
            }

            return std::min (maximumTailMs, ms * repeats * 4.0f);
        }

    protected:
        struct LineSet
        {
            LineSet (float fs, int32 capacity, int32 delay)
                : LineSet (std::make_integer_sequence<int32, N>(), fs, capacity, delay)
            {
            }

            template <int32... I>
            LineSet (std::integer_sequence<int32, I...>, float fs, int32 capacity, int32 delay)
                : lines { ((void) I, D<T> (fs, capacity, delay))... }
            {
            }

            D<T> lines[N];
        };

        /** Takes what the control thread posted: new lines, a new length, an erasure. Subclasses
            call it at the start of every own processing call; true when the lines were erased,
            so the subclass clears its own signal state too. Audio thread only. */
        bool beginProcessing() noexcept
        {
            // The length first: the lines it needs were posted before it.
            const int64 pending = pendingLength.exchange (noPendingLength, std::memory_order_acq_rel);
            takePostedLines();

            if (pending != noPendingLength)
            {
                const int32 n = (pending & syncRequestFlag) != 0
                              ? tempoSamples (int32 (pending & 0xff), audioTempo, lineRate.load (std::memory_order_relaxed))
                              : int32 (pending);

                applyLength (n, (pending & syncRequestFlag) != 0);
            }

            if (eraseRequested.exchange (false, std::memory_order_acq_rel))
            {
                for (auto& line : active->lines)
                    line.erase();

                return true;
            }

            return false;
        }

        D<T>* lines() noexcept                          { return active->lines; }

        //==============================================================================
        void prepare (float fs) override
        {
            if (fs == controlRate)
                return;

            const float ms = std::max (0.0f, float (controlDelay) / controlRate * 1000.0f);
            const int32 s = std::min (clampSamples (std::ceil (double (ms) * double (fs) / 1000.0)), maximumDelaySamples);
            controlRate = fs;
            lineRate.store (fs, std::memory_order_relaxed);
            controlDelay = s;

            // The range holds more samples at a higher rate, fewer at a lower one.
            fitLineCapacity (requiredLength());
            pendingLength.store (std::min (s, controlCapacity - 1), std::memory_order_release);
        }

        void onReset() override
        {
            eraseRequested.store (true, std::memory_order_release);
        }

        /** Audio thread: the processor passes the host's tempo here. A tempo that is not a finite
            number above 0 is ignored and the length stays. */
        void tempoChanged (float bpm) override
        {
            if (! (std::isfinite (bpm) && bpm > 0.0f))
                return;

            audioTempo = bpm;
            tempoMirror.store (bpm, std::memory_order_relaxed);

            if (bpmSync.load (std::memory_order_acquire))
                applyLength (tempoSamples (tempoStep.load (std::memory_order_relaxed), bpm, lineRate.load (std::memory_order_relaxed)), true);
        }

        void modeWillChange (int32 newMode, bool force) override
        {
            if (newMode != Bypassed)
                return;

            if (this->getParameter (tailSpilloverParameter) >= 0.5f && ! force)
                this->setState (Tail);
            else
                this->reset();
        }

        void parameterChanged (int32 index, float v) override
        {
            if (interceptParameterChange (index, v))
                return;

            switch (index)
            {
                case statusParameter:
                    if (v >= 0.5f)
                    {
                        this->setState (Normal);
                    }
                    else if (this->getParameter (tailSpilloverParameter) >= 0.5f)
                    {
                        this->setState (Tail);
                    }
                    else
                    {
                        this->setState (Bypassed);
                        this->reset();
                    }
                    break;

                case delayTimeParameter:
                    if (! bpmSync.load (std::memory_order_relaxed))
                        applyTimeRule (v);
                    break;

                case delayTempoParameter:
                    if (bpmSync.load (std::memory_order_relaxed))
                        applyTempoRule (v);
                    break;

                case bpmSyncParameter:
                    bpmSync.store (v >= 0.5f, std::memory_order_release);

                    if (v >= 0.5f)
                        applyTempoRule (this->getParameter (delayTempoParameter));
                    else
                        applyTimeRule (this->getParameter (delayTimeParameter));
                    break;

                case feedbackParameter:
                    feedback.store (double (v), std::memory_order_relaxed);
                    updateTail (controlDelayMs());
                    break;

                case dryLevelParameter:
                    dryLevel.store (double (this->getParameterRange (dryLevelParameter).toUnitValue (v)), std::memory_order_relaxed);
                    break;

                case wetLevelParameter:
                    wetLevel.store (double (this->getParameterRange (wetLevelParameter).toUnitValue (v)), std::memory_order_relaxed);
                    updateTail (controlDelayMs());
                    break;

                default:
                    break;
            }
        }

        /** A new "Delay Time" range (the processor widens it) sizes the lines for it at once, so
            that no later setting has to grow them; the current length stays. */
        void parameterRangeChanged (int32 index, const ParameterRange& range) override
        {
            ProgrammableSpecializedAudioProcessor<T>::parameterRangeChanged (index, range);

            if (index == delayTimeParameter)
                ensureLineCapacity (requiredLength());
        }

        /** First look at every parameter change; true stops the handler. None by default. */
        virtual bool interceptParameterChange (int32, float)    { return false; }

        /** Told of every length asked for, on the thread that asked (the audio thread for tempo
            changes): must not allocate. Nothing by default. */
        virtual void delayLengthChanged (int32)                 {}

    private:
        static constexpr int64 noPendingLength = -1;
        static constexpr int64 syncRequestFlag = int64 (1) << 40;
        static constexpr uintptr_t freshTag = 1;
        static constexpr uintptr_t retiredTag = 2;
        static constexpr uintptr_t tagMask = 3;

        static_assert (alignof (LineSet) >= 4, "the mailbox keeps its tags in the low bits");

        static LineSet* untagged (uintptr_t value) noexcept
        {
            return reinterpret_cast<LineSet*> (value & ~tagMask);
        }

        /** Doubles from capacity until it exceeds delay (never shrinks). */
        static int32 capacityFor (int32 delay, int32 capacity) noexcept
        {
            while (capacity <= delay && capacity < (int32 (1) << 30))
                capacity *= 2;

            return capacity;
        }

        //==============================================================================
        // Control thread.

        void applyTimeRule (float v)
        {
            const ParameterRange range = this->getParameterRange (delayTimeParameter);
            const float ms = range.minimum + (range.maximum - range.minimum) * mapCurveInverse (v, range.curveType, range.curveParameter1, range.curveParameter2);
            const int32 n = clampSamples (double (std::ceil (ms * controlRate / 1000.0f)));
            requestLength (std::min (n, maximumDelaySamples), -1);
        }

        void applyTempoRule (float v)
        {
            const int32 k = tempoStepFor (v);
            tempoStep.store (k, std::memory_order_relaxed);
            const int32 n = tempoSamples (k, tempoMirror.load (std::memory_order_relaxed), controlRate);
            requestLength (std::min (n, maximumDelaySamples), k);
        }

        /** The longest length the current settings can reach: the top of the "Delay Time" range,
            with sync on the current division at slowestSyncTempo, and the length in force. */
        int32 requiredLength() const
        {
            const ParameterRange range = this->getParameterRange (delayTimeParameter);
            const float topMs = range.minimum + (range.maximum - range.minimum) * mapCurveInverse (1.0f, range.curveType, range.curveParameter1, range.curveParameter2);
            int32 needed = std::max (controlDelay, clampSamples (double (std::ceil (topMs * controlRate / 1000.0f))));

            if (bpmSync.load (std::memory_order_relaxed))
                needed = std::max (needed, tempoSamples (tempoStep.load (std::memory_order_relaxed), slowestSyncTempo, controlRate));

            if (everyDivisionReserved)
                needed = std::max (needed, tempoSamples (numTempoDivisions - 1, slowestSyncTempo, controlRate));

            return std::min (needed, maximumDelaySamples);
        }

        /** step < 0: n samples; else division step, which the audio thread turns into samples at
            its own tempo (n is the estimate at the tempo last seen). */
        void requestLength (int32 n, int32 step)
        {
            controlDelay = n;
            ensureLineCapacity (requiredLength());
            controlDelay = std::min (n, controlCapacity - 1);
            pendingLength.store (step >= 0 ? (syncRequestFlag | int64 (step)) : int64 (controlDelay), std::memory_order_release);
            updateTail (controlDelayMs());
            delayLengthChanged (n);
        }

        void ensureLineCapacity (int32 needed)
        {
            if (needed >= controlCapacity)
                postLines (capacityFor (needed, controlCapacity));
        }

        /** Lines of the capacity that needed takes when sized from scratch, whether that is more
            or less than the lines hold now; lines that already fit stay, with their contents. */
        void fitLineCapacity (int32 needed)
        {
            const int32 fitted = capacityFor (needed, initialCapacity);

            if (fitted != controlCapacity)
                postLines (fitted);
        }

        /** Builds zeroed lines of the capacity at the current length and posts them. */
        void postLines (int32 capacity)
        {
            controlCapacity = capacity;
            auto* built = new LineSet (controlRate, controlCapacity, std::min (controlDelay, controlCapacity - 1));
            const uintptr_t previous = mailbox.exchange (reinterpret_cast<uintptr_t> (built) | freshTag, std::memory_order_acq_rel);

            // Either lines posted earlier that the audio thread never took, or ones it handed back.
            delete untagged (previous);
        }

        float controlDelayMs() const noexcept
        {
            return float (controlDelay) / controlRate * 1000.0f;
        }

        //==============================================================================
        // Either thread: the transition's fields are atomics.

        void updateTail (float delayMs) noexcept
        {
            const float ms = tailLengthMs (delayMs, float (wetLevel.load (std::memory_order_relaxed)),
                                           this->feedbackNormalised());
            this->setStateTransition (ms, Bypassed, false);
        }

        float feedbackNormalised() const noexcept       { return float (feedback.load (std::memory_order_relaxed)); }

        //==============================================================================
        // Audio thread.

        void takePostedLines() noexcept
        {
            uintptr_t held = mailbox.load (std::memory_order_acquire);

            if ((held & freshTag) == 0)
                return;

            // Hands the old lines back in the same step; on failure the control thread posted
            // newer lines meanwhile (and freed these), which the next block takes.
            if (mailbox.compare_exchange_strong (held, reinterpret_cast<uintptr_t> (active) | retiredTag, std::memory_order_acq_rel))
            {
                active = untagged (held);
                appliedDelay.store (active->lines[0].getDelay(), std::memory_order_relaxed);
            }
        }

        /** Sets every line to n, held to what the lines hold; the tail follows a length that
            differs from the control thread's estimate (a tempo of the audio thread). */
        void applyLength (int32 n, bool fromTempo) noexcept
        {
            const int32 held = std::clamp (n, int32 (0), active->lines[0].getCapacity() - 1);

            for (auto& line : active->lines)
                line.changeDelay (held);

            appliedDelay.store (held, std::memory_order_relaxed);

            if (fromTempo)
            {
                updateTail (float (held) / lineRate.load (std::memory_order_relaxed) * 1000.0f);
                delayLengthChanged (held);
            }
        }

        //==============================================================================
        // Audio side.
        LineSet* active = nullptr;
        float audioTempo = 120.0f;

        // Control side.
        float controlRate;
        int32 controlCapacity = initialCapacity;
        bool everyDivisionReserved = false;   // set once, by the owner, off the audio thread
        int32 controlDelay = 0;

        // Crossing.
        std::atomic<uintptr_t> mailbox { 0 };
        std::atomic<int64> pendingLength { noPendingLength };
        std::atomic<bool> eraseRequested { false };
        std::atomic<float> lineRate;
        std::atomic<float> tempoMirror { 120.0f };
        std::atomic<int32> tempoStep { 10 };
        std::atomic<bool> bpmSync { false };
        std::atomic<double> feedback { 0.5 };
        std::atomic<double> wetLevel { 0.5 };
        std::atomic<double> dryLevel { 1.0 };
        std::atomic<int32> appliedDelay { 0 };
    };
}
