/*
 * Builds a sparse noise impulse response from a seed and runs mono audio through it, mixing the
 * convolved signal with the dry input. Construction, a new sample rate or an explicit generate
 * sends the stored settings through makeResponse and hands the result to the dual-block convolver.
 * A block size change only partitions that response anew. The processor passes preparation on to
 * its convolver, takes the levels through atomics and keeps a scratch copy of the dry input,
 * because the convolution may overwrite it.
 */
#include "dsp/cabinet/VelvetNoiseReverbProcessor.h"

#include "framework/model/ParameterRange.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace Vantor
{
    namespace
    {
        /** Two 32-bit outputs joined into one value in [0, 1]. */
        double uniform (std::mt19937& engine)
        {
            // Two separate statements fix which draw becomes the low word; inside one expression
            // the evaluation order would be open and the response could differ between builds. The
            // largest sum, 2^64 - 1, rounds to 2^64 as a double, so exactly 1 can occur.
            const double first = double (engine());
            const double second = double (engine());
            return (second * 4294967296.0 + first) * 5.421010862427522e-20;   // 2^-64
        }

        ParameterRange unitRange() noexcept
        {
            ParameterRange r;
            r.minimum = 0.0f;
            r.maximum = 1.0f;
            return r;
        }
    }

    //==================================================================================================
    template <typename T>
    VelvetNoiseFFTConvolver<T>::VelvetNoiseFFTConvolver (float fs, int32 densityToUse, float lengthMsToUse, float decayToUse, uint32 seedToUse)
        : sampleRate (fs), density (densityToUse), lengthMs (lengthMsToUse), decay (decayToUse), seed (seedToUse)
    {
        generate();
    }

    template <typename T>
    std::vector<float> VelvetNoiseFFTConvolver<T>::makeResponse (float fs, int32 density, float lengthMs, float decay, uint32 seed)
    {
        // Rounding up keeps a started sample: 400 ms at 44100 Hz gives 17640, and 0.2 of a sample
        // would give 1. A zero, negative or NaN length fails the comparisons below and gives an
        // empty response.
        const float samples = std::ceil (lengthMs * fs / 1000.0f);
        const int32 n = samples >= 1.0f && samples <= 2147483647.0f ? int32 (samples) : 0;
        std::vector<float> q (size_t (n), 0.0f);

        // At 44100 Hz and density 16000 the quotient 2.76 becomes a cell of 3 samples, so 17640
        // samples hold 5880 pulses.
        const double cell = double (std::ceil (fs / float (density)));

        // A cell that is not a positive number of samples (a zero or negative density or rate)
        // places no pulse.
        const int64 pulses = std::isfinite (cell) && cell >= 1.0 ? int64 (double (n) / cell) : 0;

        std::mt19937 places (seed), signs (seed + 1);

        for (int64 k = 0; k < pulses; ++k)
        {
            // Position and sign each advance their own engine once per cell, so the signs do not
            // depend on how the places are drawn.
            const double u1 = uniform (places);
            const double u2 = uniform (signs);
            // With cell 3, k = 2 and u1 = 0.5 this is round (2 x 0.5 + 6) = 7, inside the cell's
            // samples 6 to 8. Even u1 = 1 reaches only cell x (k + 1) - 1, which is below n
            // because pulses counts whole cells; the write therefore needs no bounds check.
            const int64 position = int64 (std::round ((cell - 1.0) * u1 + cell * double (k)));
            // Rounding u2 gives 0 or 1, which maps to -1 or +1.
            q[size_t (position)] = float (2.0 * std::round (u2) - 1.0);
        }

        // Every pulse has magnitude 1, so the sum is the pulse count; without a pulse the
        // response stays all zeros.
        if (pulses > 0)
        {
            float sum = 0.0f;
            for (const float v : q)
                sum += std::fabs (v);

            // With 5880 pulses each magnitude becomes 100 / 5880, about 0.017. The decay comes
            // afterwards, so the finished response sums to less than 100 when decay is positive.
            const float scale = 1.0f / sum;
            for (auto& v : q)
                v = v * scale * 100.0f;
        }

        // The time constant in samples: 17640 x 0.23 is about 4057, where the envelope has fallen
        // to 1/e; the last sample is at about 1.3 percent. A zero or negative decay skips the
        // shaping and leaves the noise flat.
        const float span = float (n) * decay;

        if (span > 0.0f)
            for (int32 i = 0; i < n; ++i)
                q[size_t (i)] *= std::exp (-float (i) / span);

        return q;
    }

    // Reads every stored setting, so values set since the last call take effect here, and keeps
    // the block sizes the convolver already has.
    template <typename T>
    void VelvetNoiseFFTConvolver<T>::generate()
    {
        const std::vector<float> q = makeResponse (sampleRate, density, lengthMs, decay, seed);
        dualBlock.init (dualBlock.getHeadBlockSize(), dualBlock.getTailBlockSize(), q.data(), int32 (q.size()));
    }

    // The length is held in milliseconds, so the sample count follows the rate: 400 ms is 17640
    // samples at 44100 Hz and 38400 at 96000 Hz. Pending density, decay or seed changes are
    // applied too.
    template <typename T>
    void VelvetNoiseFFTConvolver<T>::setSampleRate (float fs)
    {
        sampleRate = fs;
        generate();
    }

    // Takes the response back from the dual block instead of generating it, so settings changed
    // through the setters stay pending.
    template <typename T>
    void VelvetNoiseFFTConvolver<T>::setBlockSize (int32 n)
    {
        dualBlock.init (n, FFTConvolverDualBlock<T, 1>::defaultTailBlockSize, dualBlock.getResponse(), dualBlock.getResponseLength());
    }

    //==================================================================================================
    template <typename T>
    VelvetNoiseReverbProcessor<T>::VelvetNoiseReverbProcessor (const String& name, float fs)
        : ProgrammableSpecializedAudioProcessor<T> (name, numParameters, 1, 1, fs),
          // About 0.4 s in whole samples; one generation with the default decay gives the same
          // response as a plain one decayed afterwards.
          convolver (fs, VelvetNoiseFFTConvolver<T>::defaultDensity, std::trunc (0.4f * fs) * 1000.0f / fs, defaultDecay, 1),
          dryCopy (512)
    {
        // These defaults repeat the initial values of the two level atomics; change them together.
        this->insertParameter (statusParameter, "Status", 1.0f, unitRange());
        this->insertParameter (dryLevelParameter, "Dry Level", 1.0f, unitRange());
        this->insertParameter (wetLevelParameter, "Wet Level", 0.5f, unitRange());
    }

    template <typename T>
    VelvetNoiseReverbProcessor<T>::~VelvetNoiseReverbProcessor() = default;

    // Relaxed order is enough because each level stands alone and publishes no other data.
    template <typename T>
    void VelvetNoiseReverbProcessor<T>::parameterChanged (int32 index, float value)
    {
        switch (index)
        {
            case statusParameter:    this->setState (value >= 0.5f ? Normal : Bypassed); break;
            case dryLevelParameter:  dryLevel.store (value, std::memory_order_relaxed); break;
            case wetLevelParameter:  wetLevel.store (value, std::memory_order_relaxed); break;
            default: break;
        }
    }

    template <typename T>
    void VelvetNoiseReverbProcessor<T>::prepare (float fs)
    {
        convolver.setSampleRate (fs);
    }

    template <typename T>
    void VelvetNoiseReverbProcessor<T>::prepareBlockSize (int32 n)
    {
        convolver.setBlockSize (n);

        // The scratch only grows, so a smaller block size after a larger one keeps the larger
        // slice.
        if (dryCopy.size() < n)
            dryCopy.resize (n);
    }

    template <typename T>
    void VelvetNoiseReverbProcessor<T>::onReset()
    {
        convolver.reset();
    }

    template <typename T>
    void VelvetNoiseReverbProcessor<T>::doProcessMonoToMono (const float* in, float* out, int32 n)
    {
        const float dry = dryLevel.load (std::memory_order_relaxed);
        const float wet = wetLevel.load (std::memory_order_relaxed);
        // The slice must stay above zero or the loop below would never advance; the initial 512
        // and the grow-only resize ensure that. A block of 1300 with a slice of 512 runs as 512,
        // 512 and 276.
        const int32 slice = int32 (dryCopy.size());
        float* const copy = dryCopy.get();

        for (int32 done = 0; done < n;)
        {
            const int32 c = std::min (n - done, slice);
            std::memcpy (copy, in + done, sizeof (float) * size_t (c));   // in may be out
            convolver.getDualBlock().process (in + done, out + done, c);

            // At this point out holds only the convolved signal, and the dry part comes from the
            // copy because in may already be overwritten.
            for (int32 i = 0; i < c; ++i)
                out[done + i] = out[done + i] * wet + copy[i] * dry;

            done += c;
        }
    }

    // The member templates are defined in this unit and the header declares these instances
    // extern, so another sample type needs a line in both places.
    template class VelvetNoiseFFTConvolver<float>;
    template class VelvetNoiseReverbProcessor<float>;
}
