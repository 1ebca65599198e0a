// Real FFT, forward then inverse, against FFTW's r2c / c2r plans of the same size (FFTW_MEASURE,
// out of place), float and double. Both sides transform the same random block every iteration.

#include "dsp/processing/OouraFFTProcessor.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <vector>

using Vantor::int32;
using Vantor::Testing::whiteNoise;

namespace
{
    // Times a forward and an inverse transform through a single spectrum buffer. The transform
    // object and the buffers are made before the loop, so setup is not counted.
    template <typename T>
    void ourRoundTrip (benchmark::State& state)
    {
        const auto n = int32 (state.range (0));
        Vantor::OouraFFTProcessor fft (n);
        const auto x = whiteNoise<T> (size_t (n), 42);
        // A real transform of n points has n / 2 + 1 complex bins, hence n + 2 scalars: 66 for n =
        // 64.
        std::vector<T> packed (static_cast<size_t> (n + 2)), y (static_cast<size_t> (n));

        for (auto _ : state)
        {
            fft.forward (x.data(), packed.data());
            // The result goes to y, not back into x, so each iteration starts from unchanged
            // input.
            fft.inverse (y.data(), packed.data());
            benchmark::DoNotOptimize (y.data());
            benchmark::ClobberMemory();
        }

        // One item is a full round trip, not a sample or a single transform.
        state.SetItemsProcessed (state.iterations());
    }

    // Same round trip with real and imaginary parts in separate arrays, so the difference from
    // ourRoundTrip shows the cost of the spectrum layout.
    template <typename T>
    void ourSplitRoundTrip (benchmark::State& state)
    {
        const auto n = int32 (state.range (0));
        Vantor::OouraFFTProcessor fft (n);
        const auto x = whiteNoise<T> (size_t (n), 42);
        // Each part holds one value per bin: 33 for n = 64.
        std::vector<T> re (static_cast<size_t> (n / 2 + 1)), im (static_cast<size_t> (n / 2 + 1)), y (static_cast<size_t> (n));

        for (auto _ : state)
        {
            fft.forward (x.data(), re.data(), im.data());
            fft.inverse (y.data(), re.data(), im.data());
            benchmark::DoNotOptimize (y.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations());
    }

    void fftwRoundTripFloat (benchmark::State& state)
    {
        const auto n = int32 (state.range (0));
        // FFTW's allocator returns memory aligned for its SIMD code; these buffers must be
        // released with fftwf_free.
        auto* in = fftwf_alloc_real (size_t (n));
        auto* out = fftwf_alloc_real (size_t (n));
        auto* spectrum = fftwf_alloc_complex (size_t (n / 2 + 1));
        // FFTW_MEASURE times trial transforms and overwrites the arrays while planning, so the
        // input may be filled only after both plans exist.
        auto forward = fftwf_plan_dft_r2c_1d (n, in, spectrum, FFTW_MEASURE);
        auto inverse = fftwf_plan_dft_c2r_1d (n, spectrum, out, FFTW_MEASURE);

        const auto x = whiteNoise<float> (size_t (n), 42);
        std::copy (x.begin(), x.end(), in);

        for (auto _ : state)
        {
            fftwf_execute (forward);
            // A c2r transform may destroy its input spectrum, which does no harm here because the
            // forward transform rewrites it each iteration. The output is unnormalised, n times
            // the input, and no scaling is timed.
            fftwf_execute (inverse);
            benchmark::DoNotOptimize (out);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations());
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
        fftwf_free (in);
        fftwf_free (out);
        fftwf_free (spectrum);
    }

    // Double counterpart of fftwRoundTripFloat. FFTW keeps a separate set of functions and plan
    // types per precision, so fftw_ and fftwf_ calls must not be mixed; change both functions
    // together to keep them comparable.
    void fftwRoundTripDouble (benchmark::State& state)
    {
        const auto n = int32 (state.range (0));
        auto* in = fftw_alloc_real (size_t (n));
        auto* out = fftw_alloc_real (size_t (n));
        auto* spectrum = fftw_alloc_complex (size_t (n / 2 + 1));
        auto forward = fftw_plan_dft_r2c_1d (n, in, spectrum, FFTW_MEASURE);
        auto inverse = fftw_plan_dft_c2r_1d (n, spectrum, out, FFTW_MEASURE);

        const auto x = whiteNoise<double> (size_t (n), 42);
        // Must stay below the planning calls, which overwrite this buffer.
        std::copy (x.begin(), x.end(), in);

        for (auto _ : state)
        {
            fftw_execute (forward);
            fftw_execute (inverse);
            benchmark::DoNotOptimize (out);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations());
        fftw_destroy_plan (forward);
        fftw_destroy_plan (inverse);
        fftw_free (in);
        fftw_free (out);
        fftw_free (spectrum);
    }
}

// Doubling from 64 to 16384 gives nine sizes. All six registrations need the same range, so that
// every size has its FFTW counterpart.
BENCHMARK (ourRoundTrip<float>)->Name ("RealFFT/packed/float")->RangeMultiplier (2)->Range (64, 16384);
BENCHMARK (ourSplitRoundTrip<float>)->Name ("RealFFT/split/float")->RangeMultiplier (2)->Range (64, 16384);
BENCHMARK (fftwRoundTripFloat)->Name ("RealFFT/fftw/float")->RangeMultiplier (2)->Range (64, 16384);
BENCHMARK (ourRoundTrip<double>)->Name ("RealFFT/packed/double")->RangeMultiplier (2)->Range (64, 16384);
BENCHMARK (ourSplitRoundTrip<double>)->Name ("RealFFT/split/double")->RangeMultiplier (2)->Range (64, 16384);
BENCHMARK (fftwRoundTripDouble)->Name ("RealFFT/fftw/double")->RangeMultiplier (2)->Range (64, 16384);
