#pragma once

#include "dsp/processing/EnvelopeDetector.h"

namespace Vantor
{
    /** Level follower of the level meters: jumps at once to any sample above its level and decays
        toward lower samples along the one-pole law of EnvelopeDetector, so that after N samples of
        silence (N = timeMs x sampleRate / 1000) the level has fallen to 1/e of its peak.

        The meters feed it absolute values. A NaN sample is never above the level, so it enters the
        decay step and the level becomes NaN until the owner resets it. A decay below the smallest
        normal number ends at 0 (see EnvelopeDetector). */
    template <typename T>
    class PeakDetector : public EnvelopeDetector<T>
    {
    public:
        using EnvelopeDetector<T>::EnvelopeDetector;

        ~PeakDetector() override = default;

        void processWithState (T x, T& state) noexcept override
        {
            state = x > state ? x : this->flushSubnormal (state + (x - state) * this->coefficient);
        }

        T process (T x) noexcept override
        {
            this->level = x > this->level ? x : this->flushSubnormal (this->level + (x - this->level) * this->coefficient);
            return this->level;
        }
    };
}
