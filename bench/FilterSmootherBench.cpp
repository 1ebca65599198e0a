// Per-sample cost of the control smoother around a fourth-order interstage filter, resting and
// gliding (one coefficient recompute every 4 samples at 176.4 kHz), and of the third-order direct
// form I input buffer.

#include "dsp/filters/FilterParameterChangeSmoother.h"
#include "dsp/filters/MaxonOD808InputBuffer.h"
#include "dsp/filters/ParametricIIRFilter.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <memory>
#include <random>
#include <vector>

using namespace Vantor;

namespace
{
    /** A gain-pot-like interstage network: a fourth-order low-pass whose corner moves from 300 Hz
        to 10 kHz with the control, computed without allocation as a circuit formula is. */
    class Interstage4 final : public ParametricIIRFilter<double, 4, 1, TDFII, 0>
    {
    public:
        Interstage4 (float rate, float control)
            : ParametricIIRFilter<double, 4, 1, TDFII, 0> (rate)
        {
            parameters[0] = control;
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            using C = std::complex<double>;
            const double w = 2.0 * 3.14159265358979 * (300.0 + 9700.0 * double (parameters[0]));
            const C poles[] { C (-0.38, 0.92) * w, C (-0.38, -0.92) * w, C (-0.92, 0.38) * w, C (-0.92, -0.38) * w };
            C c[5] { 1.0 };

            for (int k = 0; k < 4; ++k)
            {
                for (int i = k + 1; i >= 1; --i)
                    c[i] = c[i - 1] - poles[k] * c[i];

                c[0] = -poles[k] * c[0];
            }

            for (int i = 0; i <= 4; ++i)
            {
                analogDenominator[i] = c[i].real() / c[0].real();
                analogNumerator[i] = i == 0 ? 1.0 : 0.0;
            }

            updateDigitalCoefficients();
        }
    };

    using Smoother = FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 4, 1, TDFII, 0>>;

    constexpr int32 blockSize = 512;

    std::vector<double> noise()
    {
        std::mt19937 random (3);
        std::uniform_real_distribution<double> d (-1.0, 1.0);
        std::vector<double> v (blockSize);

        for (auto& x : v)
            x = d (random);

        return v;
    }

    /** The owners' per-sample call through the filter base. gliding: a new target whenever the
        previous glide has ended, alternating between the ends of the range, so that every sample
        measured belongs to a glide. */
    void smoother (benchmark::State& state, bool gliding)
    {
        Smoother smoother (std::make_unique<Interstage4> (176400.0f, 0.0f), 0.001f, 0.01f);
        BaseIIRFilter<double>& base = smoother;
        const auto input = noise();
        float target = 1.0f;

        for (auto _ : state)
        {
            if (gliding && ! smoother.isGliding())
            {
                smoother.setTargetParameter (0, target);
                target = 1.0f - target;
            }

            double sum = 0;

            for (const double x : input)
                sum += base.processSample (x);

            benchmark::DoNotOptimize (sum);
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void smootherResting (benchmark::State& state)     { smoother (state, false); }
    void smootherGliding (benchmark::State& state)     { smoother (state, true); }

    /** The plain filter, the floor the resting smoother adds its flag test to. */
    void interstageAlone (benchmark::State& state)
    {
        Interstage4 filter (176400.0f, 0.0f);
        BaseIIRFilter<double>& base = filter;
        const auto input = noise();

        for (auto _ : state)
        {
            double sum = 0;

            for (const double x : input)
                sum += base.processSample (x);

            benchmark::DoNotOptimize (sum);
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void inputBufferSample (benchmark::State& state)
    {
        MaxonOD808InputBuffer filter (176400.0f);
        BaseIIRFilter<double>& base = filter;
        const auto input = noise();

        for (auto _ : state)
        {
            double sum = 0;

            for (const double x : input)
                sum += base.processSample (x);

            benchmark::DoNotOptimize (sum);
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }
}

BENCHMARK (interstageAlone);
BENCHMARK (smootherResting);
BENCHMARK (smootherGliding);
BENCHMARK (inputBufferSample);
