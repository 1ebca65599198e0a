// FFTConvolver against a reference convolver on FFTW of the design of its head (and of the whole
// of it for short responses): uniformly partitioned overlap-add, FFT size twice the block, a ring
// of input spectra, the products of the older blocks summed once per block and the current partial
// block transformed on every call (no added latency). The reference is written the straightforward
// way: interleaved complex spectra, plain loops, r2c / c2r plans with FFTW_MEASURE. For long
// responses at small blocks FFTConvolver gives the tail to larger partitions and the two differ in
// design, not only in the transform.
//
// Arguments: impulse-response length, block size, call length. The counter ns_per_sample is the
// figure to compare.

#include "dsp/processing/FFTConvolver.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using Vantor::int32;
using Vantor::Testing::whiteNoise;

namespace
{
    class FFTWConvolver
    {
    public:
        FFTWConvolver (const float* taps, int32 length, int32 block)
            : blockSize (block), fftSize (2 * block), bins (block + 1),
              partitions ((length + block - 1) / block)
        {
            time = fftwf_alloc_real (size_t (fftSize));
            spectrum = fftwf_alloc_complex (size_t (bins));
            forwardPlan = fftwf_plan_dft_r2c_1d (fftSize, time, spectrum, FFTW_MEASURE);
            inversePlan = fftwf_plan_dft_c2r_1d (fftSize, spectrum, time, FFTW_MEASURE);

            impulseSpectra.assign (size_t (partitions * bins) * 2, 0.0f);
            inputSpectra.assign (size_t (partitions * bins) * 2, 0.0f);
            sum.assign (size_t (bins) * 2, 0.0f);
            input.assign (size_t (blockSize), 0.0f);
            overlap.assign (size_t (blockSize), 0.0f);

            // FFTW's inverse is unnormalised: the 1 / fftSize goes into the response's spectra.
            const float scale = 1.0f / float (fftSize);

            for (int32 i = 0; i < partitions; ++i)
            {
                std::fill (time, time + fftSize, 0.0f);
                const int32 count = std::min (blockSize, length - i * blockSize);
                std::copy (taps + i * blockSize, taps + i * blockSize + count, time);
                fftwf_execute (forwardPlan);

                float* h = impulseSpectra.data() + size_t (i * bins) * 2;
                for (int32 k = 0; k < bins; ++k)
                {
                    h[2 * k] = spectrum[k][0] * scale;
                    h[2 * k + 1] = spectrum[k][1] * scale;
                }
            }
        }

        ~FFTWConvolver()
        {
            fftwf_destroy_plan (forwardPlan);
            fftwf_destroy_plan (inversePlan);
            fftwf_free (time);
            fftwf_free (spectrum);
        }

        void process (const float* in, float* out, int32 n)
        {
            int32 done = 0;

            while (done < n)
            {
                const int32 chunk = std::min (n - done, blockSize - fill);
                const bool blockStart = fill == 0;
                std::copy (in + done, in + done + chunk, input.data() + fill);

                std::copy (input.begin(), input.end(), time);
                std::fill (time + blockSize, time + fftSize, 0.0f);
                fftwf_execute (forwardPlan);

                float* x = inputSpectra.data() + size_t (current * bins) * 2;
                std::memcpy (x, spectrum, sizeof (float) * size_t (bins) * 2);

                if (blockStart)
                {
                    std::fill (sum.begin(), sum.end(), 0.0f);

                    for (int32 i = 1; i < partitions; ++i)
                        multiplyAdd (impulseSpectra.data() + size_t (i * bins) * 2,
                                     inputSpectra.data() + size_t (((current + i) % partitions) * bins) * 2, sum.data());
                }

                std::memcpy (spectrum, sum.data(), sizeof (float) * size_t (bins) * 2);
                multiplyAdd (impulseSpectra.data(), x, reinterpret_cast<float*> (spectrum));
                fftwf_execute (inversePlan);

                for (int32 j = 0; j < chunk; ++j)
                    out[done + j] = time[fill + j] + overlap[size_t (fill + j)];

                fill += chunk;

                if (fill == blockSize)
                {
                    std::fill (input.begin(), input.end(), 0.0f);
                    std::copy (time + blockSize, time + fftSize, overlap.begin());
                    fill = 0;
                    current = current == 0 ? partitions - 1 : current - 1;
                }

                done += chunk;
            }
        }

    private:
        void multiplyAdd (const float* a, const float* b, float* c) const
        {
            for (int32 k = 0; k < bins; ++k)
            {
                const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
                c[2 * k] += ar * br - ai * bi;
                c[2 * k + 1] += ar * bi + ai * br;
            }
        }

        int32 blockSize, fftSize, bins, partitions;
        int32 current = 0, fill = 0;
        float* time = nullptr;
        fftwf_complex* spectrum = nullptr;
        fftwf_plan forwardPlan, inversePlan;
        std::vector<float> impulseSpectra, inputSpectra, sum, input, overlap;
    };

    template <typename ConvolverFactory>
    void runConvolver (benchmark::State& state, ConvolverFactory makeConvolver)
    {
        const auto taps = int32 (state.range (0));
        const auto call = int32 (state.range (2));
        const auto h = whiteNoise<float> (size_t (taps), 1);
        auto convolver = makeConvolver (h);

        // A stretch of input long enough to cycle through every partition.
        const int32 stretch = 1 << 16;
        const auto x = whiteNoise<float> (size_t (stretch + call), 2);
        std::vector<float> y (static_cast<size_t> (call));
        int32 position = 0;

        for (auto _ : state)
        {
            convolver->process (x.data() + position, y.data(), call);
            benchmark::DoNotOptimize (y.data());
            benchmark::ClobberMemory();
            position = (position + call) & (stretch - 1);
        }

        state.counters["ns_per_sample"] = benchmark::Counter (double (state.iterations()) * double (call) * 1e-9,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void ours (benchmark::State& state)
    {
        runConvolver (state, [&] (const std::vector<float>& h)
        {
            return std::make_unique<Vantor::FFTConvolver<float, 1>> (h.data(), int32 (h.size()), int32 (state.range (1)), 0.0f);
        });
    }

    void reference (benchmark::State& state)
    {
        runConvolver (state, [&] (const std::vector<float>& h)
        {
            return std::make_unique<FFTWConvolver> (h.data(), int32 (h.size()), int32 (state.range (1)));
        });
    }

    void convolverArguments (benchmark::internal::Benchmark* b)
    {
        for (const int64_t taps : { 2048, 8192, 20000 })
            for (const int64_t block : { 32, 64, 128, 256, 1024 })
                b->Args ({ taps, block, block });

        // Hosts that send blocks shorter than the prepared size, or of varying length.
        b->Args ({ 2048, 64, 48 });
        b->Args ({ 8192, 128, 100 });
        b->Args ({ 8192, 256, 96 });
        b->Args ({ 20000, 64, 17 });
        b->Args ({ 20000, 256, 200 });
        b->Args ({ 20000, 1024, 300 });
        b->ArgNames ({ "taps", "block", "call" });
    }
}

BENCHMARK (ours)->Name ("Convolver/ours")->Apply (convolverArguments);
BENCHMARK (reference)->Name ("Convolver/fftw")->Apply (convolverArguments);
