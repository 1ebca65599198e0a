#pragma once

// A guitar-like test signal for the amplifier and pedal models: plucked single notes, strummed
// chords, palm-muted bursts and stretches of silence, from a fixed seed, so that every run and
// every platform hears the same performance. Strings are Karplus-Strong loops (a noise burst
// circulating through a delay of one period with an averaging, slightly lossy low-pass), which
// give the decaying, harmonic-rich notes that make amplifier stages work across their range.
//
// Only the raw 32-bit outputs of std::mt19937 are used (the standard fixes them exactly); the
// library's distributions are implementation-defined and would change the signal between
// standard libraries.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace Vantor::AmpTesting
{
    class GuitarSignalGenerator
    {
    public:
        static constexpr std::uint32_t defaultSeed = 0x5150u;
        static constexpr double defaultPeak = 0.3;

        GuitarSignalGenerator (double sampleRateToUse, std::uint32_t seed = defaultSeed)
            : sampleRate (sampleRateToUse), random (seed)
        {
        }

        /** seconds of the performance, scaled so that its largest magnitude is peak. */
        std::vector<double> generate (double seconds, double peak = defaultPeak)
        {
            const auto length = std::size_t (std::max (0.0, seconds * sampleRate));
            std::vector<double> out (length, 0.0);
            std::size_t position = std::size_t (0.05 * sampleRate);    // a short silence first

            while (position < length)
            {
                switch (next() % 4)
                {
                    case 0: position += singleNote (out, position); break;
                    case 1: position += chord (out, position); break;
                    case 2: position += palmMutedBursts (out, position); break;
                    default: position += std::size_t ((0.15 + 0.25 * uniform()) * sampleRate); break;   // rest
                }
            }

            double largest = 0.0;

            for (const double v : out)
                largest = std::max (largest, std::abs (v));

            if (largest > 0.0)
                for (auto& v : out)
                    v *= peak / largest;

            return out;
        }

    private:
        static constexpr double openStrings[6] { 82.4069, 110.0, 146.832, 195.998, 246.942, 329.628 };

        std::uint32_t next()    { return std::uint32_t (random()); }

        /** In [0, 1), from the top 53 bits of two outputs. */
        double uniform()
        {
            const std::uint64_t high = next() >> 5, low = next() >> 6;
            return double ((high << 26) | low) * (1.0 / 9007199254740992.0);
        }

        double noteFrequency (int string, int fret) const
        {
            return openStrings[string] * std::pow (2.0, fret / 12.0);
        }

        /** One string plucked at start for `duration` seconds, then damped over 5 ms so that a
            rest after it is true silence. damping: share of the averaging filter (0.5 open,
            closer to 1 duller); loss per period. */
        void pluck (std::vector<double>& out, std::size_t start, double frequency, double amplitude,
                    double duration, double damping, double loss)
        {
            const auto period = std::max<std::size_t> (2, std::size_t (std::lround (sampleRate / frequency)));
            std::vector<double> loop (period);

            // Excitation: a noise burst, low-passed more for a softer pick.
            double smoothed = 0.0;

            for (auto& v : loop)
            {
                smoothed += 0.6 * ((2.0 * uniform() - 1.0) - smoothed);
                v = amplitude * smoothed;
            }

            const auto ringing = std::size_t (duration * sampleRate);
            const auto fade = std::size_t (0.005 * sampleRate) + 1;
            std::size_t index = 0;
            double previous = loop[period - 1];

            for (std::size_t i = 0; i < ringing + fade && start + i < out.size(); ++i)
            {
                const double current = loop[index];
                const double envelope = i < ringing ? 1.0 : 1.0 - double (i - ringing) / double (fade);
                out[start + i] += current * envelope;

                loop[index] = loss * (damping * current + (1.0 - damping) * previous);
                previous = current;
                index = index + 1 == period ? 0 : index + 1;
            }
        }

        std::size_t singleNote (std::vector<double>& out, std::size_t start)
        {
            const double duration = 0.3 + 0.5 * uniform();
            pluck (out, start, noteFrequency (int (next() % 6), int (next() % 13)), 1.0, duration, 0.5, 0.996);
            return std::size_t (duration * sampleRate);
        }

        std::size_t chord (std::vector<double>& out, std::size_t start)
        {
            // A power chord or a full barre shape, strummed down over about 30 ms.
            const int root = int (next() % 8);
            const int shape[6] { 0, 2, 2, 1, 0, 0 };
            const bool full = (next() & 1) != 0;
            const int first = int (next() % 2);
            const int strings = full ? 6 - first : 3;
            const double duration = 0.6 + 0.6 * uniform();
            std::size_t offset = 0;

            for (int s = first; s < first + strings; ++s)
            {
                pluck (out, start + offset, noteFrequency (s, root + shape[s]), 0.7, duration, 0.5, 0.997);
                offset += std::size_t ((0.004 + 0.004 * uniform()) * sampleRate);
            }

            return std::size_t (duration * sampleRate);
        }

        std::size_t palmMutedBursts (std::vector<double>& out, std::size_t start)
        {
            // Low strings chugged in eighths, damped hard by the palm.
            const int count = 3 + int (next() % 4);
            const double spacing = 0.1 + 0.05 * uniform();
            const int fret = int (next() % 5);

            for (int k = 0; k < count; ++k)
            {
                const std::size_t at = start + std::size_t (k * spacing * sampleRate);
                pluck (out, at, noteFrequency (0, fret), 0.9, 0.08, 0.75, 0.96);
                pluck (out, at, noteFrequency (1, fret + 2), 0.7, 0.08, 0.75, 0.96);
            }

            return std::size_t (count * spacing * sampleRate);
        }

        double sampleRate;
        std::mt19937 random;
    };

    /** seconds of the default performance at sampleRate. */
    inline std::vector<double> guitarSignal (double sampleRate, double seconds,
                                             std::uint32_t seed = GuitarSignalGenerator::defaultSeed)
    {
        return GuitarSignalGenerator (sampleRate, seed).generate (seconds);
    }
}
