#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"

#include <emmintrin.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Vantor
{
    namespace
    {
        /*  The stage arithmetic. Both branches of a stage run side by side in the two lanes of an
            SSE2 register: coefficient k of branch 0 and branch 1, the last input and output of
            section k of both branches.

            A section's recursion (its last output) makes it wait for itself from one sample to
            the next, and a sample passes the sections of a chain one after the other, so run
            plainly a chain is a long dependency path per sample. The chain is therefore run as
            a wavefront: in step t, section k works on sample t - k, taking the output section
            k - 1 produced in step t - 1. The sections of a step are independent of each other,
            so they all proceed at once, and every value is computed by exactly the operations,
            in exactly the order, of the plain sample-by-sample form. The first and the last
            M - 1 steps of a block fill and drain the wavefront, so that at a block's end every
            section has taken the whole block and the state is the plain form's state.

            Each section needs its newest and its previous output (its successor's next input and
            last input). In the steps inside the block both live in registers, and a step writes
            its new outputs over the previous ones, the two arrays swapping roles from one step to
            the next; with 16 SSE registers that keeps two channels of eight sections mostly out
            of memory, which is where the time goes. */

        /** A step of the wavefront where some sections may lie outside the block (filling or
            draining), on the state in memory: y[c][k] is the newest output of section k of
            channel c, previous[c][k] the one before it, which is the last input section k + 1
            has seen when it takes y[c][k] as its next. Only the first and last M - 1 steps of a
            block come here. y = (x - yPrev) a + xPrev. */
        template <int32 M, int32 C, class IO>
        void edgeStep (int32 t, int32 n, const double* coefficients, double (*y)[M][2], double (*previous)[M][2], double (*firstInput)[2], IO& io) noexcept
        {
            __m128d before[C];

            for (int32 c = 0; c < C; ++c)
                before[c] = _mm_load_pd (y[c][M - 1]);

            // From the last section down, so that each reads its predecessor's output of the
            // previous step before the predecessor moves on.
            for (int32 k = M - 1; k >= 1; --k)
            {
                if (! (k <= t && t - k < n))
                    continue;

                for (int32 c = 0; c < C; ++c)
                {
                    const __m128d yPrev = _mm_load_pd (y[c][k]);
                    const __m128d out = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (_mm_load_pd (y[c][k - 1]), yPrev), _mm_load_pd (coefficients + 2 * k)),
                                                    _mm_load_pd (previous[c][k - 1]));
                    _mm_store_pd (previous[c][k], yPrev);
                    _mm_store_pd (y[c][k], out);
                }
            }

            if (t < n)
            {
                for (int32 c = 0; c < C; ++c)
                {
                    const __m128d x = io (c, t);
                    const __m128d yPrev = _mm_load_pd (y[c][0]);
                    const __m128d out = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (x, yPrev), _mm_load_pd (coefficients)), _mm_load_pd (firstInput[c]));
                    _mm_store_pd (firstInput[c], x);
                    _mm_store_pd (previous[c][0], yPrev);
                    _mm_store_pd (y[c][0], out);
                }
            }

            if (t >= M - 1 && t - (M - 1) < n)
                for (int32 c = 0; c < C; ++c)
                    io (c, t - (M - 1), _mm_load_pd (y[c][M - 1]), before[c]);
        }

        /** A step with every section inside the block, in registers. The new outputs are written
            over the older ones (previous), so after the step the two arrays swap roles; the
            caller alternates them instead of copying. */
        template <int32 M, int32 C, class IO>
        __attribute__ ((always_inline)) inline void steadyStep (int32 t, const double* coefficients, const __m128d (&newest)[C][M], __m128d (&older)[C][M],
                                                                __m128d (&firstInput)[C], IO& io) noexcept
        {
           #pragma GCC unroll 16
            for (int32 k = M - 1; k >= 1; --k)
            {
               #pragma GCC unroll 2
                for (int32 c = 0; c < C; ++c)
                    older[c][k] = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (newest[c][k - 1], newest[c][k]), _mm_load_pd (coefficients + 2 * k)), older[c][k - 1]);
            }

           #pragma GCC unroll 2
            for (int32 c = 0; c < C; ++c)
            {
                const __m128d x = io (c, t);
                older[c][0] = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (x, newest[c][0]), _mm_load_pd (coefficients)), firstInput[c]);
                firstInput[c] = x;
            }

           #pragma GCC unroll 2
            for (int32 c = 0; c < C; ++c)
                io (c, t - (M - 1), older[c][M - 1], newest[c][M - 1]);
        }

        /** n samples of C channels through a stage of M sections per branch, as a wavefront:
            io (c, i) gives sample i of channel c as a two-lane input, io (c, i, out, before)
            takes the last section's outputs for sample i and for sample i - 1. */
        template <int32 M, int32 C, class IO>
        void runWavefront (const double* coefficients, double* const* inputStates, double* const* outputStates, const IO& ioToUse, int32 n) noexcept
        {
            IO io = ioToUse;   // a local copy: its pointers stay in registers across the stores

            alignas (16) double y[C][M][2];
            alignas (16) double previous[C][M][2];
            alignas (16) double firstInput[C][2];

            for (int32 c = 0; c < C; ++c)
            {
                _mm_store_pd (firstInput[c], _mm_load_pd (inputStates[c]));

                for (int32 k = 0; k < M; ++k)
                {
                    const __m128d state = _mm_load_pd (outputStates[c] + 2 * k);
                    _mm_store_pd (y[c][k], state);
                    _mm_store_pd (previous[c][k], state);   // each section sets it before its successor reads it
                }
            }

            int32 t = 0;

            for (; t < M - 1; ++t)
                edgeStep<M, C> (t, n, coefficients, y, previous, firstInput, io);

            if (t < n)
            {
                __m128d a[C][M], b[C][M], first[C];

               #pragma GCC unroll 2
                for (int32 c = 0; c < C; ++c)
                {
                    first[c] = _mm_load_pd (firstInput[c]);

                   #pragma GCC unroll 16
                    for (int32 k = 0; k < M; ++k)
                    {
                        a[c][k] = _mm_load_pd (y[c][k]);
                        b[c][k] = _mm_load_pd (previous[c][k]);
                    }
                }

                for (; t + 1 < n; t += 2)
                {
                    steadyStep<M, C> (t, coefficients, a, b, first, io);
                    steadyStep<M, C> (t + 1, coefficients, b, a, first, io);
                }

                const bool odd = t < n;

                if (odd)
                {
                    steadyStep<M, C> (t, coefficients, a, b, first, io);
                    ++t;
                }

               #pragma GCC unroll 2
                for (int32 c = 0; c < C; ++c)
                {
                    _mm_store_pd (firstInput[c], first[c]);

                   #pragma GCC unroll 16
                    for (int32 k = 0; k < M; ++k)
                    {
                        _mm_store_pd (y[c][k], odd ? b[c][k] : a[c][k]);
                        _mm_store_pd (previous[c][k], odd ? a[c][k] : b[c][k]);
                    }
                }
            }

            for (; t < n + M - 1; ++t)
                edgeStep<M, C> (t, n, coefficients, y, previous, firstInput, io);

            // Every section has taken the whole block: section k's last input is section k - 1's
            // last output, exactly the state the plain form leaves.
            for (int32 c = 0; c < C; ++c)
            {
                _mm_store_pd (inputStates[c], _mm_load_pd (firstInput[c]));

                for (int32 k = 0; k < M; ++k)
                {
                    _mm_store_pd (outputStates[c] + 2 * k, _mm_load_pd (y[c][k]));

                    if (k + 1 < M)
                        _mm_store_pd (inputStates[c] + 2 * (k + 1), _mm_load_pd (y[c][k]));
                }
            }
        }

        /** Any count of sections, with the state in memory, one sample through the whole chain
            at a time (the plain form): for stages beyond the unrolled sizes. */
        template <int32 C, class IO>
        void runPlain (const double* coefficients, double* const* inputStates, double* const* outputStates, int32 m, IO& io, int32 n) noexcept
        {
            for (int32 i = 0; i < n; ++i)
            {
                for (int32 c = 0; c < C; ++c)
                {
                    const __m128d before = _mm_load_pd (outputStates[c] + 2 * (m - 1));
                    __m128d x = io (c, i);

                    for (int32 k = 0; k < m; ++k)
                    {
                        const __m128d previousInput = _mm_load_pd (inputStates[c] + 2 * k);
                        const __m128d previousOutput = _mm_load_pd (outputStates[c] + 2 * k);
                        const __m128d out = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (x, previousOutput), _mm_load_pd (coefficients + 2 * k)), previousInput);
                        _mm_store_pd (inputStates[c] + 2 * k, x);
                        _mm_store_pd (outputStates[c] + 2 * k, out);
                        x = out;
                    }

                    io (c, i, x, before);
                }
            }
        }

        /** Every input sample enters both branches; branch 0 gives out[2i], branch 1 out[2i + 1]. */
        struct UpsamplerIO
        {
            const double* in[2];
            double* out[2];

            __m128d operator() (int32 c, int32 i) const noexcept                { return _mm_load1_pd (in[c] + i); }
            void operator() (int32 c, int32 i, __m128d y, __m128d) const noexcept   { _mm_storeu_pd (out[c] + 2 * i, y); }
        };

        /** Even input samples enter branch 0, odd ones branch 1; out[i] = e (i) / 2 + o (i - 1) / 2,
            o (i - 1) being the last section's branch-1 output of the step before. */
        struct DownsamplerIO
        {
            const double* in[2];
            double* out[2];

            __m128d operator() (int32 c, int32 i) const noexcept                { return _mm_loadu_pd (in[c] + 2 * i); }

            void operator() (int32 c, int32 i, __m128d y, __m128d before) const noexcept
            {
                const __m128d halves = _mm_mul_pd (_mm_shuffle_pd (y, before, 2), _mm_set1_pd (0.5));
                _mm_store_sd (out[c] + i, _mm_add_sd (halves, _mm_unpackhi_pd (halves, halves)));
            }
        };

        template <int32 C, class IO, typename Resampler>
        void runStage (Resampler& resampler, IO& io, int32 n) noexcept
        {
            double* const inputStates[2] { resampler.getInputState (0), resampler.getInputState (1) };
            double* const outputStates[2] { resampler.getOutputState (0), resampler.getOutputState (1) };
            const double* const coefficients = resampler.getCoefficients();

            switch (resampler.getCoefficientCount())
            {
                case 1: runWavefront<1, C> (coefficients, inputStates, outputStates, io, n); break;
                case 2: runWavefront<2, C> (coefficients, inputStates, outputStates, io, n); break;
                case 3: runWavefront<3, C> (coefficients, inputStates, outputStates, io, n); break;
                case 4: runWavefront<4, C> (coefficients, inputStates, outputStates, io, n); break;
                case 5: runWavefront<5, C> (coefficients, inputStates, outputStates, io, n); break;
                case 6: runWavefront<6, C> (coefficients, inputStates, outputStates, io, n); break;
                case 7: runWavefront<7, C> (coefficients, inputStates, outputStates, io, n); break;
                case 8: runWavefront<8, C> (coefficients, inputStates, outputStates, io, n); break;
                default: runPlain<C> (coefficients, inputStates, outputStates, resampler.getCoefficientCount(), io, n); break;
            }
        }

        /** Up- (up = true) or down-sampling of the first `channels` channels of one stage. */
        template <bool up, typename Resampler>
        void runStage (Resampler& resampler, int32 channels, const double* in1, const double* in2, double* out1, double* out2, int32 n) noexcept
        {
            using IO = std::conditional_t<up, UpsamplerIO, DownsamplerIO>;
            IO io { { in1, in2 }, { out1, out2 } };

            if (channels == 1)
                runStage<1> (resampler, io, n);
            else
                runStage<2> (resampler, io, n);
        }
    }

    //==================================================================================================
    template <typename T, int32 N>
    PolyphaseIIROversamplerWrapper<T, N>::PolyphaseIIROversamplerWrapper (const Array<PolyphaseIIRPrototype<double>>& prototypes, float sampleRate)
        : SpecializedAudioProcessor<double> (2, 2, sampleRate)
    {
        stageCount = std::min (prototypes.size(), maximumStageCount);
        maxFactor = 1 << stageCount;
        factor = maxFactor;

        std::vector<double> coefficients0, coefficients1;

        for (int32 i = 0; i < stageCount; ++i)
        {
            prototypes[i].computeCoefficients (coefficients0, coefficients1);
            const int32 m = int32 (coefficients0.size());
            upsamplers.push_back (std::make_unique<Upsampler> (coefficients0.data(), coefficients1.data(), m));
            downsamplers.push_back (std::make_unique<Downsampler> (coefficients0.data(), coefficients1.data(), m));
        }

        for (auto* buffers : { &upsampledBuffers1, &upsampledBuffers2, &processedBuffers1, &processedBuffers2 })
            buffers->resize (size_t (stageCount));
    }

    template <typename T, int32 N>
    PolyphaseIIROversamplerWrapper<T, N>::~PolyphaseIIROversamplerWrapper()
    {
        upsamplers.clear();
        downsamplers.clear();

        for (auto* buffers : { &upsampledBuffers1, &upsampledBuffers2, &processedBuffers1, &processedBuffers2 })
            buffers->clear();

        innerUnits.clear();
    }

    template <typename T, int32 N>
    void PolyphaseIIROversamplerWrapper<T, N>::addInnerUnit (std::unique_ptr<InnerUnit> unit)
    {
        if (unit == nullptr)
            return;

        unit->setSampleRate (getSampleRate() * float (factor));

        if (getBlockSize() > 0)
            unit->setBlockSize (getBlockSize() * factor);

        innerUnits.add (unit.release());
    }

    template <typename T, int32 N>
    int32 PolyphaseIIROversamplerWrapper<T, N>::roundFactor (int32 requested, int32 maximum) noexcept
    {
        int32 rounded = 1;

        while (rounded < requested && rounded < maximum)
            rounded *= 2;

        return rounded;
    }

    template <typename T, int32 N>
    void PolyphaseIIROversamplerWrapper<T, N>::setOversamplingFactor (int32 requestedFactor)
    {
        const int32 newFactor = roundFactor (requestedFactor, maxFactor);

        if (newFactor == factor)
            return;

        factor = newFactor;

        for (int32 i = 0; i < innerUnits.size(); ++i)
        {
            innerUnits[i]->setSampleRate (getSampleRate() * float (factor));

            if (getBlockSize() > 0)
                innerUnits[i]->setBlockSize (factor * getBlockSize());
        }

        for (int32 i = 0; i < stageCount; ++i)
        {
            upsamplers[size_t (i)]->reset();
            downsamplers[size_t (i)]->reset();
        }
    }

    template <typename T, int32 N>
    int32 PolyphaseIIROversamplerWrapper<T, N>::activeStageCount() const noexcept
    {
        int32 stages = 0;

        while ((1 << stages) < factor)
            ++stages;

        return stages;
    }

    template <typename T, int32 N>
    float PolyphaseIIROversamplerWrapper<T, N>::getProcessingLatency() const
    {
        // A stage delays by its up- and its down-sampler, each counted in samples of the rate it
        // produces (up) or consumes (down): stage i's higher rate, 2^(i + 1) times the base rate.
        float total = 0.0f;

        for (int32 i = 0; i < activeStageCount(); ++i)
        {
            const float rateRatio = float (2 << i);
            total += upsamplers[size_t (i)]->getLatency() / rateRatio + downsamplers[size_t (i)]->getLatency() / rateRatio;
        }

        if (innerUnits.size() > 0)
            total += innerUnits[0]->getLatency() / float (factor);

        return total;
    }

    template <typename T, int32 N>
    Result PolyphaseIIROversamplerWrapper<T, N>::validateBlockSize (int32 n)
    {
        if (n > std::numeric_limits<int32>::max() / (2 * maxFactor))
            return Result::failure ("Block size too large to oversample");

        return SpecializedAudioProcessor<double>::validateBlockSize (n);
    }

    template <typename T, int32 N>
    void PolyphaseIIROversamplerWrapper<T, N>::prepare (float fs)
    {
        for (int32 i = 0; i < innerUnits.size(); ++i)
            innerUnits[i]->setSampleRate (float (factor) * fs);
    }

    template <typename T, int32 N>
    void PolyphaseIIROversamplerWrapper<T, N>::prepareBlockSize (int32 n)
    {
        if (n > allocatedBlockSize)
        {
            for (int32 i = 0; i < stageCount; ++i)
            {
                const int64 length = int64 (n) << (i + 1);

                for (auto* buffers : { &upsampledBuffers1, &upsampledBuffers2, &processedBuffers1, &processedBuffers2 })
                {
                    AlignedArray<double> grown (length);
                    (*buffers)[size_t (i)] = std::move (grown);
                }
            }

            allocatedBlockSize = n;
        }

        for (int32 i = 0; i < stageCount; ++i)
        {
            upsamplers[size_t (i)]->setBlockSize (n << i);
            downsamplers[size_t (i)]->setBlockSize (n << i);
        }

        for (int32 i = 0; i < innerUnits.size(); ++i)
            innerUnits[i]->setBlockSize (n * factor);
    }

    template <typename T, int32 N>
    void PolyphaseIIROversamplerWrapper<T, N>::onReset()
    {
        for (int32 i = 0; i < stageCount; ++i)
        {
            upsamplers[size_t (i)]->reset();
            downsamplers[size_t (i)]->reset();
        }

        for (int32 i = 0; i < innerUnits.size(); ++i)
            innerUnits[i]->reset();
    }

    template <typename T, int32 N>
    void PolyphaseIIROversamplerWrapper<T, N>::tempoChanged (float bpm)
    {
        for (int32 i = 0; i < innerUnits.size(); ++i)
            innerUnits[i]->setTempo (bpm);
    }

    //==================================================================================================
    template <typename T, int32 N>
    void PolyphaseIIROversamplerWrapper<T, N>::runInnerUnit (int32 index, const double* in, double* out, int32 n)
    {
        // Through the unit's own entry, so its mode and state apply.
        if (index < innerUnits.size())
            innerUnits[index]->processMonoToMono (in, out, n);
        else if (in != out)
            std::memmove (out, in, sizeof (double) * size_t (n));
    }

    template <typename T, int32 N>
    template <int32 channels>
    void PolyphaseIIROversamplerWrapper<T, N>::processChain (const double* in1, const double* in2, double* out1, double* out2, int32 n)
    {
        const int32 stages = activeStageCount();
        const double* source1 = in1;
        const double* source2 = in2;
        int32 length = n;

        for (int32 j = 0; j < stages; ++j)
        {
            double* const up1 = upsampledBuffers1[size_t (j)].get();
            double* const up2 = upsampledBuffers2[size_t (j)].get();
            runStage<true> (*upsamplers[size_t (j)], channels, source1, source2, up1, up2, length);
            source1 = up1;
            source2 = up2;
            length *= 2;
        }

        const size_t last = size_t (stages - 1);
        runInnerUnit (0, upsampledBuffers1[last].get(), processedBuffers1[last].get(), length);

        if constexpr (channels == 2)
            runInnerUnit (1, upsampledBuffers2[last].get(), processedBuffers2[last].get(), length);

        for (int32 j = stages; --j >= 0;)
        {
            double* const destination1 = j == 0 ? out1 : processedBuffers1[size_t (j - 1)].get();
            double* const destination2 = j == 0 ? out2 : processedBuffers2[size_t (j - 1)].get();
            length /= 2;
            runStage<false> (*downsamplers[size_t (j)], channels, processedBuffers1[size_t (j)].get(), processedBuffers2[size_t (j)].get(),
                             destination1, destination2, length);
        }
    }

    template <typename T, int32 N>
    template <int32 channels>
    void PolyphaseIIROversamplerWrapper<T, N>::process (const double* in1, const double* in2, double* out1, double* out2, int32 n)
    {
        if (n <= 0)
            return;

        if (factor == 1)
        {
            runInnerUnit (0, in1, out1, n);

            if constexpr (channels == 2)
                runInnerUnit (1, in2, out2, n);

            return;
        }

        if (allocatedBlockSize <= 0)
        {
            std::memset (out1, 0, sizeof (double) * size_t (n));

            if constexpr (channels == 2)
                std::memset (out2, 0, sizeof (double) * size_t (n));

            return;
        }

        // The stage buffers hold allocatedBlockSize samples of the base rate: longer blocks go
        // through in pieces, which the resamplers and the inner units cannot tell apart.
        for (int32 offset = 0; offset < n; offset += allocatedBlockSize)
        {
            const int32 length = std::min (allocatedBlockSize, n - offset);
            processChain<channels> (in1 + offset, channels == 2 ? in2 + offset : nullptr,
                                    out1 + offset, channels == 2 ? out2 + offset : nullptr, length);
        }
    }

    template <typename T, int32 N>
    void PolyphaseIIROversamplerWrapper<T, N>::doProcessMonoToMono (const double* in, double* out, int32 n)
    {
        process<1> (in, nullptr, out, nullptr, n);
    }

    template <typename T, int32 N>
    void PolyphaseIIROversamplerWrapper<T, N>::doProcessStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n)
    {
        process<2> (in1, in2, out1, out2, n);
    }

    template <typename T, int32 N>
    void PolyphaseIIROversamplerWrapper<T, N>::doProcessDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n)
    {
        process<2> (in1, in2, out1, out2, n);
    }

    template class PolyphaseIIROversamplerWrapper<double, 1>;
}
