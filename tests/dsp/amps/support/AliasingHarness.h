#pragma once

// Aliasing of a nonlinear unit as the amplifier chain runs it: a sine at the 48 kHz host rate goes
// through the chain's polyphase oversampler (the three half-band stages, at factor 4 unless asked
// otherwise) with the unit inside, and the output's spectrum after settling is split into the
// harmonics of the sine and everything else.
//
// The sine sits exactly on an FFT bin k, with k odd and the FFT length N a power of two. Every
// harmonic h then sits on bin h k, and every alias (a harmonic folded about multiples of the host
// rate, in the inner rate or through the decimator's stop band) on bin h k - m N: an integer bin
// too, and never a harmonic's, because h k = h' k (mod N) needs h - h' to be a multiple of N
// (k is invertible modulo a power of two). A 4-term Blackman-Harris window, periodic over N,
// spreads a bin-centred component over exactly its bin and three on each side, so harmonics and
// aliases are told apart exactly; the window only matters for what has not settled.

#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"
#include "dsp/processing/PolyphaseIIRPrototype.h"
#include "dsp/processing/RealFFT.h"
#include "dsp/processing/SpecializedAudioProcessor.h"
#include "framework/core/Array.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace Vantor::AmpTesting
{
    struct AliasingMeasurement
    {
        double frequency = 0.0;         // Hz, bin-centred
        double fundamentalPower = 0.0;
        double harmonicPower = 0.0;     // harmonics 2 and up below the host Nyquist
        double aliasPower = 0.0;        // every other bin above DC

        /** Aliased power against the fundamental, in dB. */
        double aliasDecibels() const
        {
            return 10.0 * std::log10 (std::max (aliasPower, 1.0e-300) / std::max (fundamentalPower, 1.0e-300));
        }
    };

    struct AliasingSetup
    {
        double hostRate = 48000.0;
        int oversamplingFactor = 4;
        int fftLength = 65536;
        double settleSeconds = 1.0;
        int blockSize = 256;
    };

    /** The chain's oversampler stages, the steepest first. */
    inline Array<PolyphaseIIRPrototype<double>> amplifierOversamplerPrototypes()
    {
        Array<PolyphaseIIRPrototype<double>> prototypes;
        prototypes.append ({ 0.01, 0.0, 8 });
        prototypes.append ({ 0.025, 0.0, 4 });
        prototypes.append ({ 0.05, 0.0, 2 });
        return prototypes;
    }

    /** The odd bin nearest to frequency at the setup's rate and length. */
    inline int sineBinNear (double frequency, const AliasingSetup& setup)
    {
        const int bin = int (std::lround (frequency * setup.fftLength / setup.hostRate));
        return bin % 2 == 1 ? bin : bin + 1;
    }

    /** Runs a sine of the given amplitude near frequency through the oversampled unit (which the
        harness takes over) and measures the spectrum of the last fftLength samples. */
    inline AliasingMeasurement measureAliasing (std::unique_ptr<SpecializedAudioProcessor<double>> unit, double frequency,
                                                double amplitude, const AliasingSetup& setup = {})
    {
        PolyphaseIIROversamplerWrapper<double, 1> oversampler (amplifierOversamplerPrototypes(), 44100.0f);
        oversampler.addInnerUnit (std::move (unit));
        oversampler.setOversamplingFactor (setup.oversamplingFactor);
        oversampler.setBlockSize (setup.blockSize);
        oversampler.setSampleRate (float (setup.hostRate));

        const int n = setup.fftLength;
        const int bin = sineBinNear (frequency, setup);
        const double omega = 2.0 * std::numbers::pi * bin / n;
        const auto settle = std::size_t (setup.settleSeconds * setup.hostRate / setup.blockSize + 1) * std::size_t (setup.blockSize);
        const std::size_t total = settle + std::size_t (n);

        std::vector<double> signal (total), output (total);

        for (std::size_t i = 0; i < total; ++i)
            signal[i] = amplitude * std::sin (omega * double (i % std::size_t (n)));    // exact period of n

        for (std::size_t start = 0; start < total; start += std::size_t (setup.blockSize))
        {
            const int length = int (std::min<std::size_t> (std::size_t (setup.blockSize), total - start));
            oversampler.processMonoToMono (signal.data() + start, output.data() + start, length);
        }

        // Blackman-Harris (4 terms), periodic over n.
        std::vector<double> frame (static_cast<std::size_t> (n)), re (static_cast<std::size_t> (n / 2 + 1)), im (static_cast<std::size_t> (n / 2 + 1));

        for (int i = 0; i < n; ++i)
        {
            const double x = 2.0 * std::numbers::pi * i / n;
            const double w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
            frame[size_t (i)] = w * output[settle + size_t (i)];
        }

        RealFFT<double> fft;
        fft.setSize (n);
        fft.forward (frame.data(), re.data(), im.data());

        std::vector<int> owner (static_cast<std::size_t> (n / 2 + 1), 0);    // 0 alias, 1 fundamental, 2 harmonic, 3 DC
        const auto mark = [&] (int centre, int kind)
        {
            for (int k = std::max (0, centre - 3); k <= std::min (n / 2, centre + 3); ++k)
                owner[size_t (k)] = kind;
        };

        mark (0, 3);

        for (int h = 2; h * bin <= n / 2 + 3; ++h)
            mark (h * bin, 2);

        mark (bin, 1);

        AliasingMeasurement m;
        m.frequency = bin * setup.hostRate / n;

        for (int k = 0; k <= n / 2; ++k)
        {
            const double p = re[size_t (k)] * re[size_t (k)] + im[size_t (k)] * im[size_t (k)];

            switch (owner[size_t (k)])
            {
                case 0: m.aliasPower += p; break;
                case 1: m.fundamentalPower += p; break;
                case 2: m.harmonicPower += p; break;
                default: break;
            }
        }

        return m;
    }
}
