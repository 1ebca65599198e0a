#pragma once

#include "dsp/cabinet/FFTConvolverDualBlock.h"
#include "dsp/processing/AlignedArray.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"

#include <atomic>
#include <vector>

namespace Vantor
{
    /** A convolver whose response is generated rather than loaded. setSampleRate regenerates at
        the new rate, setBlockSize re-partitions the same response, reset silences it. */
    template <typename T>
    class AbstractVelvetNoiseConvolver
    {
    public:
        virtual void setSampleRate (float fs) = 0;
        virtual void setBlockSize (int32 n) = 0;
        virtual void reset() noexcept = 0;
        virtual void generate() = 0;

    protected:
        ~AbstractVelvetNoiseConvolver() = default;
    };

    /** Velvet noise: one +1 or -1 pulse at a random place in every cell of
        ceil (sampleRate / density) samples, normalised so that the magnitudes sum to 100 and then
        shaped by exp (-i / (n x decay)), convolved by a dual-block FFT convolver.

        The pulses come from two 32-bit Mersenne Twisters (std::mt19937, standard seeding) seeded
        with seed and seed + 1: the first places the pulse in its cell, the second picks its sign.
        Each uniform value is two 32-bit outputs joined, (second x 2^32 + first) x 2^-64, so equal
        settings give the same response bit for bit on every run and in every instance. A pulse
        lands at round ((cell - 1) u + cell k) (halves away from zero): in a three-sample cell on the
        first, middle and last sample with odds 1/4, 1/2, 1/4. A last partial cell gets no pulse;
        a response shorter than one cell has none and is all zeros.

        generate, setSampleRate and setBlockSize allocate: construction and preparation only. */
    template <typename T>
    class VelvetNoiseFFTConvolver : public AbstractVelvetNoiseConvolver<T>
    {
    public:
        static constexpr int32 defaultDensity = 16000;

        VelvetNoiseFFTConvolver (float fs, int32 densityToUse, float lengthMsToUse, float decayToUse, uint32 seedToUse);

        void setSampleRate (float fs) override;
        void setBlockSize (int32 n) override;
        void reset() noexcept override                 { dualBlock.reset(); }
        void generate() override;

        /** Settings take effect at the next generate. */
        void setDensity (int32 pulsesPerSecond) noexcept    { density = pulsesPerSecond; }
        void setLengthMs (float ms) noexcept                { lengthMs = ms; }
        void setDecay (float fractionOfLength) noexcept     { decay = fractionOfLength; }
        void setSeed (uint32 newSeed) noexcept              { seed = newSeed; }

        float getSampleRate() const noexcept    { return sampleRate; }
        int32 getDensity() const noexcept       { return density; }
        float getLengthMs() const noexcept      { return lengthMs; }
        float getDecay() const noexcept         { return decay; }
        uint32 getSeed() const noexcept         { return seed; }

        /** The velvet noise for the given settings (n samples as generate computes them). */
        static std::vector<float> makeResponse (float fs, int32 density, float lengthMs, float decay, uint32 seed);

        FFTConvolverDualBlock<T, 1>& getDualBlock() noexcept                { return dualBlock; }
        const FFTConvolverDualBlock<T, 1>& getDualBlock() const noexcept    { return dualBlock; }

    private:
        float sampleRate;
        int32 density;
        float lengthMs;
        float decay;
        uint32 seed;
        FFTConvolverDualBlock<T, 1> dualBlock;
    };

    /** Late reflections: out = dry x in + wet x (velvet noise convolved with in), one input, one
        output. About 400 ms of noise decaying with 0.23 of its length by default.

        Parameters (normalised = unit value, linear):
          0 "Status"     0 to 1   default 1     Normal at 0.5 and above
          1 "Dry Level"  0 to 1   default 1
          2 "Wet Level"  0 to 1   default 0.5

        The levels are atomics (set from the parameter thread, read once per block). A block longer
        than the prepared size runs in slices. prepare regenerates the response at the new rate
        with the same length in milliseconds; prepareBlockSize re-partitions it; both allocate
        and run while the unit is not processed. */
    template <typename T>
    class VelvetNoiseReverbProcessor : public ProgrammableSpecializedAudioProcessor<T>
    {
    public:
        enum ParameterIndex : int32
        {
            statusParameter = 0,
            dryLevelParameter = 1,
            wetLevelParameter = 2,
            numParameters = 3
        };

        static constexpr float defaultDecay = 0.23f;

        VelvetNoiseReverbProcessor (const String& name, float fs);
        ~VelvetNoiseReverbProcessor() override;

        void parameterChanged (int32 index, float value) override;

        VelvetNoiseFFTConvolver<T>& getConvolver() noexcept                 { return convolver; }
        const VelvetNoiseFFTConvolver<T>& getConvolver() const noexcept     { return convolver; }
        float getDryLevel() const noexcept      { return dryLevel.load (std::memory_order_relaxed); }
        float getWetLevel() const noexcept      { return wetLevel.load (std::memory_order_relaxed); }

    protected:
        using AudioProcessor::doProcessMonoToMono;

        void prepare (float fs) override;
        void prepareBlockSize (int32 n) override;
        void onReset() override;
        void doProcessMonoToMono (const float* in, float* out, int32 n) override;

    private:
        VelvetNoiseFFTConvolver<T> convolver;
        std::atomic<float> dryLevel { 1.0f };
        std::atomic<float> wetLevel { 0.5f };
        AlignedArray<float> dryCopy;
    };

    extern template class VelvetNoiseFFTConvolver<float>;
    extern template class VelvetNoiseReverbProcessor<float>;
}
