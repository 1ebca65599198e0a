// Per-sample cost of the IIR filter structures and of the section cascade that runs moving circuit
// filters, and the spike of a refactorisation (the sample in which a moved control is taken).

#include "dsp/filters/FilterFactorizerWrapper.h"
#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <memory>
#include <random>
#include <vector>

using namespace Vantor;
using Vantor::Testing::whiteNoise;

namespace
{
    using Root = std::complex<double>;

    /** Ascending coefficients of gain x prod (s - root), complex roots with their conjugates. */
    std::vector<double> polynomialFromRoots (const std::vector<Root>& roots, double gain)
    {
        std::vector<Root> c { Root (gain) };

        for (const auto& r : roots)
        {
            std::vector<Root> next (c.size() + 1, Root (0));

            for (size_t i = 0; i < c.size(); ++i)
            {
                next[i + 1] += c[i];
                next[i] -= r * c[i];
            }

            c = next;
        }

        std::vector<double> real;

        for (const auto& v : c)
            real.push_back (v.real());

        return real;
    }

    /** Tone-stack-like prototypes of order 3, 4 and 6 with one control that moves a pole and the
        damping of a pole pair (which turns real above 0.5, changing the section layout). The
        constant terms are normalised to 1 as circuit formulas give them. */
    template <int N>
    void design (float c, std::vector<double>& numerator, std::vector<double>& denominator)
    {
        const double zeta = 0.3 + 0.5 * c, w = 3000.0;
        const Root offset = w * std::sqrt (Root (zeta * zeta - 1.0));
        std::vector<Root> poles { -300.0 * (1.0 + 8.0 * c), -zeta * w + offset, -zeta * w - offset };
        std::vector<Root> zeros { 0.0, -1000.0 };

        if (N >= 4)
        {
            poles.push_back (-20000.0);
            zeros.push_back (-50000.0);
        }

        if (N >= 6)
        {
            poles.push_back (Root (-6000.0, 9000.0 * (1.0 - 0.5 * c)));
            poles.push_back (Root (-6000.0, -9000.0 * (1.0 - 0.5 * c)));
            zeros.push_back (Root (-2734.97, 1600.3));
            zeros.push_back (Root (-2734.97, -1600.3));
        }

        denominator = polynomialFromRoots (poles, 1.0);
        numerator = polynomialFromRoots (zeros, 3000.0);
        const double d0 = denominator[0];

        for (auto& v : denominator)
            v /= d0;

        for (auto& v : numerator)
            v /= d0;
    }

    template <typename T, int N>
    class BenchFilter final : public ParametricIIRFilter<T, N, 1, TDFII>
    {
    public:
        BenchFilter (float rate, float control)
            : ParametricIIRFilter<T, N, 1, TDFII> (rate)
        {
            this->parameters[0] = control;
            recomputeCoefficients();
        }

        void recomputeCoefficients() override
        {
            std::vector<double> numerator, denominator;
            design<N> (this->parameters[0], numerator, denominator);

            for (int i = 0; i <= N; ++i)
            {
                this->analogNumerator[i] = i < int (numerator.size()) ? T (numerator[size_t (i)]) : T (0);
                this->analogDenominator[i] = i < int (denominator.size()) ? T (denominator[size_t (i)]) : T (0);
            }

            this->updateDigitalCoefficients();
        }
    };

    /** Order N from N real poles between 300 and 30000 rad/s: stable in either precision. */
    template <typename T, int N>
    class RealPoleFilter final : public IIRFilter<T, N, TDFII>
    {
    public:
        explicit RealPoleFilter (float rate)
            : IIRFilter<T, N, TDFII> (rate)
        {
            std::vector<Root> poles;

            for (int i = 0; i < N; ++i)
                poles.push_back (-300.0 * std::pow (10.0, 2.0 * i / std::max (1, N - 1)));

            const auto denominator = polynomialFromRoots (poles, 1.0);

            for (int i = 0; i <= N; ++i)
                this->analogDenominator[i] = T (denominator[size_t (i)] / denominator[0]);

            this->analogNumerator[0] = T (1);
            this->updateDigitalCoefficients();
        }
    };

    constexpr int32 blockSize = 512;

    //==============================================================================
    template <typename T, int N>
    void directFormBlock (benchmark::State& state)
    {
        RealPoleFilter<T, N> filter (176400.0f);
        const auto input = whiteNoise<float> (size_t (blockSize), 1);
        std::vector<T> buffer (blockSize);

        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), buffer.begin());
            filter.processBlock (buffer.data(), buffer.data(), blockSize);
            benchmark::DoNotOptimize (buffer.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    template <typename T, int N>
    void directFormSample (benchmark::State& state)
    {
        RealPoleFilter<T, N> filter (176400.0f);
        BaseIIRFilter<T>& base = filter;   // the virtual per-sample call the owners make
        const auto input = whiteNoise<float> (size_t (blockSize), 1);

        for (auto _ : state)
        {
            T sum = T (0);

            for (const float x : input)
                sum += base.processSample (T (x));

            benchmark::DoNotOptimize (sum);
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    template <typename T, int N>
    using Cascade = FilterFactorizerWrapper<T, BenchFilter<T, N>, N>;

    template <typename T, int N>
    std::unique_ptr<Cascade<T, N>> makeCascade (int32 curveMode, float control = 0.2f)
    {
        return std::make_unique<Cascade<T, N>> (std::make_unique<BenchFilter<T, N>> (176400.0f, control), 1, 0, 0, curveMode, T (1000));
    }

    /** Steady state: the owners' per-sample call through the active cascade. */
    template <typename T, int N>
    void cascadeSteady (benchmark::State& state)
    {
        auto cascade = makeCascade<T, N> (1);
        const auto input = whiteNoise<float> (size_t (blockSize), 1);

        for (auto _ : state)
        {
            T sum = T (0);

            for (const float x : input)
                sum += cascade->processSample (T (x));

            benchmark::DoNotOptimize (sum);
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["sections"] = cascade->getActiveCount();
    }

    /** Steady state, block by block (the cabinet's call). */
    template <typename T, int N>
    void cascadeSteadyBlock (benchmark::State& state)
    {
        auto cascade = makeCascade<T, N> (1);
        const auto input = whiteNoise<float> (size_t (blockSize), 1);
        std::vector<T> buffer (blockSize);

        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), buffer.begin());
            cascade->process (buffer.data(), buffer.data(), blockSize);
            benchmark::DoNotOptimize (buffer.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    /** During a crossfade: both cascades run and are mixed. Each iteration moves the control
        far (a crossfade starts), takes it untimed, and times the crossfade's remaining samples. */
    template <typename T, int N>
    void cascadeCrossfade (benchmark::State& state)
    {
        auto cascade = makeCascade<T, N> (1);
        const auto input = whiteNoise<float> (8192, 1);
        int64 samples = 0;
        bool high = false;
        size_t at = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            high = ! high;
            cascade->setParameter (0, high ? 0.9f : 0.1f);
            T sum = cascade->processSample (T (0));
            state.ResumeTiming();

            while (cascade->isCrossfading())
            {
                sum += cascade->processSample (T (input[at]));
                at = (at + 1) & 8191;
                ++samples;
            }

            benchmark::DoNotOptimize (sum);
        }

        state.SetItemsProcessed (samples);
    }

    /** The sample that takes a moved control: root finding, grouping, section design and the
        history transfer, then that sample's processing. Curve mode 0 so that every move is taken
        at once; the controls cycle through 64 settings that include changes of the section
        layout. Reports the mean (the time per iteration), the largest single spike and the
        99.9th percentile. */
    template <typename T, int N>
    void refactorisationSpike (benchmark::State& state)
    {
        auto cascade = makeCascade<T, N> (0);
        std::vector<float> controls;
        std::mt19937 random (5);
        std::uniform_real_distribution<float> d (0.0f, 1.0f);

        for (int i = 0; i < 64; ++i)
            controls.push_back (d (random));

        double worst = 0;
        size_t k = 0;
        std::vector<double> times;
        times.reserve (1 << 22);

        for (auto _ : state)
        {
            cascade->setParameter (0, controls[k++ & 63]);

            const auto start = std::chrono::steady_clock::now();
            const T y = cascade->processSample (T (0.25));
            const auto end = std::chrono::steady_clock::now();

            benchmark::DoNotOptimize (y);
            const double seconds = std::chrono::duration<double> (end - start).count();
            state.SetIterationTime (seconds);
            worst = std::max (worst, seconds);

            if (times.size() < times.capacity())
                times.push_back (seconds);
        }

        // The maximum includes the scheduler's interruptions; the 99.9th percentile shows the
        // slowest sets themselves.
        std::sort (times.begin(), times.end());
        state.counters["max_us"] = worst * 1e6;
        state.counters["p999_us"] = times.empty() ? 0.0 : times[std::min (times.size() - 1, size_t (double (times.size()) * 0.999))] * 1e6;
    }
}

BENCHMARK_TEMPLATE (directFormBlock, double, 1);
BENCHMARK_TEMPLATE (directFormBlock, double, 2);
BENCHMARK_TEMPLATE (directFormBlock, double, 3);
BENCHMARK_TEMPLATE (directFormBlock, double, 4);
BENCHMARK_TEMPLATE (directFormBlock, double, 5);
BENCHMARK_TEMPLATE (directFormBlock, double, 6);
BENCHMARK_TEMPLATE (directFormBlock, float, 4);
BENCHMARK_TEMPLATE (directFormSample, double, 1);
BENCHMARK_TEMPLATE (directFormSample, double, 3);
BENCHMARK_TEMPLATE (directFormSample, double, 6);

BENCHMARK_TEMPLATE (cascadeSteady, double, 3);
BENCHMARK_TEMPLATE (cascadeSteady, double, 6);
BENCHMARK_TEMPLATE (cascadeSteady, float, 4);
BENCHMARK_TEMPLATE (cascadeSteadyBlock, float, 4);
BENCHMARK_TEMPLATE (cascadeCrossfade, double, 3);
BENCHMARK_TEMPLATE (cascadeCrossfade, double, 6);
BENCHMARK_TEMPLATE (cascadeCrossfade, float, 4);

BENCHMARK_TEMPLATE (refactorisationSpike, double, 3)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (refactorisationSpike, double, 6)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (refactorisationSpike, float, 4)->UseManualTime()->Unit (benchmark::kMicrosecond);
