// Polyphase IIR oversampling, up and down around a trivial inner process, stereo, blocks of 512
// base-rate samples; items are base-rate samples per channel pair. Our wrapper runs the amplifier
// chains' three stages (transition 0.01, 0.025, 0.05 with 8, 4, 2 coefficients per branch, in
// double precision); the double entry is what the amplifier chains call, the float entry adds the
// adapter's conversions.
//
// Built into vantor_bench_juce (VANTOR_BENCH_WITH_JUCE), the same run also times JUCE's
// Oversampling<float> with its half-band polyphase IIR filters, normal and maximum quality:
// its stages are far less steep (transition 0.06 to 0.12, 60 to 90 dB) and compute in float.

#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"
#include "dsp/processing/SpecializedAudioProcessor.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#if VANTOR_BENCH_WITH_JUCE
 #include <juce_dsp/juce_dsp.h>
#endif

using Vantor::int32;
using Vantor::Testing::whiteNoise;

namespace
{
    constexpr int32 blockSize = 512;

    /** The trivial inner process: a copy. */
    class PassThrough : public Vantor::SpecializedAudioProcessor<double>
    {
    public:
        PassThrough() : Vantor::SpecializedAudioProcessor<double> (1, 1, 44100.0f) {}

    protected:
        void doProcessMonoToMono (const double* in, double* out, int32 n) override
        {
            std::memcpy (out, in, sizeof (double) * size_t (n));
        }
    };

    std::unique_ptr<Vantor::PolyphaseIIROversamplerWrapper<double, 1>> makeOversampler (int32 factor)
    {
        Vantor::Array<Vantor::PolyphaseIIRPrototype<double>> prototypes;
        prototypes.add ({ 0.01, 0.0, 8 });
        prototypes.add ({ 0.025, 0.0, 4 });
        prototypes.add ({ 0.05, 0.0, 2 });

        auto oversampler = std::make_unique<Vantor::PolyphaseIIROversamplerWrapper<double, 1>> (prototypes, 44100.0f);
        oversampler->addInnerUnit (std::make_unique<PassThrough>());
        oversampler->addInnerUnit (std::make_unique<PassThrough>());
        oversampler->setOversamplingFactor (factor);
        oversampler->setBlockSize (blockSize);
        return oversampler;
    }

    template <typename T>
    void ourOversampler (benchmark::State& state)
    {
        auto oversampler = makeOversampler (int32 (state.range (0)));
        const auto left = whiteNoise<T> (size_t (blockSize), 1), right = whiteNoise<T> (size_t (blockSize), 2);
        std::vector<T> outLeft (blockSize), outRight (blockSize);

        for (auto _ : state)
        {
            oversampler->processStereoToStereo (left.data(), right.data(), outLeft.data(), outRight.data(), blockSize);
            benchmark::DoNotOptimize (outLeft.data());
            benchmark::DoNotOptimize (outRight.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

#if VANTOR_BENCH_WITH_JUCE
    template <bool maximumQuality>
    void juceOversampler (benchmark::State& state)
    {
        const auto factorLog2 = size_t (state.range (0) == 2 ? 1 : state.range (0) == 4 ? 2 : 3);
        juce::dsp::Oversampling<float> oversampling (2, factorLog2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, maximumQuality, false);
        oversampling.initProcessing (size_t (blockSize));

        const auto left = whiteNoise<float> (size_t (blockSize), 1), right = whiteNoise<float> (size_t (blockSize), 2);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (auto _ : state)
        {
            // The same work as ours: input and output buffers apart, so copy the input in first.
            buffer.copyFrom (0, 0, left.data(), blockSize);
            buffer.copyFrom (1, 0, right.data(), blockSize);
            juce::dsp::AudioBlock<float> block (buffer);
            auto up = oversampling.processSamplesUp (block);
            benchmark::DoNotOptimize (up.getChannelPointer (0));
            oversampling.processSamplesDown (block);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }
#endif
}

BENCHMARK (ourOversampler<double>)->Name ("Oversampler/ours/double")->Arg (2)->Arg (4)->Arg (8);
BENCHMARK (ourOversampler<float>)->Name ("Oversampler/ours/float")->Arg (2)->Arg (4)->Arg (8);

#if VANTOR_BENCH_WITH_JUCE
BENCHMARK (juceOversampler<false>)->Name ("Oversampler/juce/float")->Arg (2)->Arg (4)->Arg (8);
BENCHMARK (juceOversampler<true>)->Name ("Oversampler/juce/float/maxQuality")->Arg (2)->Arg (4)->Arg (8);
#endif
