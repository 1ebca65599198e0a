#pragma once

#include "dsp/effects/Accumulator.h"
#include "dsp/effects/PitchDetector.h"

#include <atomic>

namespace Vantor
{
    /** The sliding-window pitch tracker: every analysed window goes through the detector with the
        chosen method, and its frequency (cycles per sample) is kept as the result; the clarity is
        not kept. The last frequency is an atomic double so that another thread (the editor's
        timer) may read it while the audio thread analyses; every other member belongs to the
        thread that feeds samples. */
    template <typename T>
    class PitchAccumulator final : public BufferedAccumulator<T, T>
    {
    public:
        static_assert (std::atomic<double>::is_always_lock_free, "the reader must never wait for the frequency");

        PitchAccumulator (int32 method, int32 windowSize, float sampleRate, int32 hop)
            : BufferedAccumulator<T, T> (windowSize, hop),
              detector (this->getWindowSize(), sampleRate),
              detectionMethod (method)
        {
        }

        /** The last frequency in cycles per sample; 0 before the first analysis and after reset. */
        void getResult (T* out) const noexcept override
        {
            *out = T (lastFrequency.load (std::memory_order_relaxed));
        }

        double getLastFrequency() const noexcept    { return lastFrequency.load (std::memory_order_relaxed); }
        int32 getMethod() const noexcept            { return detectionMethod; }

    protected:
        void processWindow (const T* samples, int32) noexcept override
        {
            typename PitchDetector<T>::Result result;
            detector.detect (samples, detectionMethod, &result);
            lastFrequency.store (result.frequency, std::memory_order_relaxed);
        }

        void onReset() noexcept override
        {
            lastFrequency.store (0.0, std::memory_order_relaxed);
        }

    private:
        PitchDetector<T> detector;
        int32 detectionMethod;
        std::atomic<double> lastFrequency { 0.0 };
    };
}
