/*
 * Stands in for the real engine and resampler when the cabinet processor template is instantiated
 * for tests. CabinetTestTraits binds both at compile time. A new impulse response is written into
 * the spare convolver and then published; processMonoToMono picks up the newest one at the start
 * of its next block. Settings such as the delay are only recorded for tests to read, and
 * embeddedGrid supplies the shared cabinet data.
 */
#pragma once

#include "dsp/cabinet/RadialIR4DCabinetProcessor.h"
#include "dsp/cabinet/Soranth4CabinetHandler.h"
#include "dsp/cabinet/EmbeddedCabinetData.h"
#include "dsp/processing/ConcurrentObject.h"
#include "dsp/processing/FFTConvolver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace Vantor::Testing
{
    /** The least engine the microphone-position processor needs: the sole-writer convolver
        hand-over, an input level, a recorded delay. It counts publishes, so tests see when the
        processor recomputes. */
    class CabinetTestEngine
    {
    public:
        using Convolver = FFTConvolver<float, 1>;

        explicit CabinetTestEngine (float fs) : sampleRate (fs), responses (Convolver()) {}

        void setSampleRate (float fs)               { sampleRate = fs; }

        void setBlockSize (int32 n)
        {
            /* Rebuilds from the newest published taps, which the processing side may not have
               picked up yet, so a change of block size keeps the response. This does not count as
               a publish. */
            const Convolver& latest = responses.getLatest();
            responses.set (Convolver (latest.getImpulseResponse(), latest.getImpulseLength(), n, 1.0e-6f));
        }

        void reset() noexcept                       { responses.get().clearOverlap(); }

        void processMonoToMono (const float* in, float* out, int32 n) noexcept
        {
            /* Must come before get(), or the block would still run with the previous response. */
            responses.update();
            responses.get().process (in, out, n);
            for (int32 i = 0; i < n; ++i)
                out[i] *= inputLevel;
        }

        int32 getBlockSize() const noexcept         { return responses.getLatest().getBlockSize(); }
        Convolver& getSpareImpulseResponse() noexcept { return responses.getSpare(); }

        void publishSpareImpulseResponse() noexcept
        {
            /* Publishes whatever getSpareImpulseResponse() was filled with, so fill it first. The
               count goes up afterwards: a test that sees the new count can already read the new
               response. */
            responses.set (responses.getSpare());
            publishes.fetch_add (1);
        }

        void reserveImpulseResponses (int32 taps, int32 blockSize)
        {
            responses.forEachSlotWhileIdle ([&] (Convolver& c) { c.reserve (taps, blockSize); });
        }

        void setDelayProcessFunction (DelayMixer<float>::ProcessFunction function) noexcept { delayFunction = function; }

        void setDelay (float ms) noexcept           { delayMs = ms; }
        void setInputLevel (float gain) noexcept    { inputLevel = gain; }

        /** The newest published response's taps. */
        std::vector<float> latestTaps() const
        {
            const Convolver& latest = responses.getLatest();
            return { latest.getImpulseResponse(), latest.getImpulseResponse() + latest.getImpulseLength() };
        }

        float sampleRate;
        float inputLevel = 1.0f;
        /* Negative until setDelay is called, which tells an unset delay from one of 0 ms. */
        float delayMs = -1.0f;
        DelayMixer<float>::ProcessFunction delayFunction = nullptr;
        std::atomic<int> publishes { 0 };

    private:
        ConcurrentObject<Convolver> responses;
    };

    /** A plain windowed-sinc converter, linear like the real one; only linearity and alignment
        matter to the tests, which compute their references with the same function. */
    inline bool testResample (const float* source, int32 sourceLength, float* destination, int32 destinationLength,
                              float sourceRate, float destinationRate)
    {
        const double ratio = double (destinationRate) / double (sourceRate);
        /* Relative to the source's Nyquist frequency: halving the rate gives 0.475, and any
           increase gives 0.95. */
        const double cutoff = std::min (1.0, ratio) * 0.95;
        constexpr int halfWidth = 24;
        const double pi = 3.14159265358979323846;

        for (int32 j = 0; j < destinationLength; ++j)
        {
            /* Output position in source samples: going from 48000 to 96000, j = 3 lies at 1.5. */
            const double t = j / ratio;
            /* Up to 48 source samples around t are used, 77 to 124 for t = 100.25. Clamping to the
               source treats everything outside it as silence, and a position far past the end sums
               nothing and yields 0. */
            const int first = std::max (0, int (std::floor (t)) - halfWidth + 1);
            const int last = std::min (int (sourceLength) - 1, int (std::floor (t)) + halfWidth);
            double sum = 0.0;

            for (int i = first; i <= last; ++i)
            {
                const double x = t - i;
                /* The limit at x = 0 is set by hand, as the formula would divide 0 by 0. */
                const double sinc = x == 0.0 ? 1.0 : std::sin (pi * cutoff * x) / (pi * cutoff * x);
                const double window = 0.5 + 0.5 * std::cos (pi * x / halfWidth);
                /* The cutoff factor keeps the gain at low frequencies close to one. */
                sum += source[i] * cutoff * sinc * window;
            }

            destination[j] = float (sum);
        }

        return true;
    }

    struct CabinetTestTraits
    {
        using Engine = CabinetTestEngine;
        static bool resample (const float* s, int32 sl, float* d, int32 dl, float sr, float dr) { return testResample (s, sl, d, dl, sr, dr); }
    };

    using TestRadialProcessor = RadialIR4DCabinetProcessorT<CabinetTestTraits>;

    /** The embedded grid, loaded once for the test process. */
    inline RadialIR4DCabinetGrid* embeddedGrid()
    {
        struct Holder
        {
            /* zip must stay declared before handler: members are built in that order, and handler
               is constructed from zip. */
            Holder() : zip (EmbeddedCabinetData::getArchiveData(), EmbeddedCabinetData::getArchiveSize()), handler (zip) {}
            ZipFile zip;
            Soranth4CabinetHandler handler;
        };

        /* Built on the first call and kept until the process exits, so callers share the grid and
           must not delete it. */
        static Holder holder;
        return holder.handler.getGrid();
    }
}
