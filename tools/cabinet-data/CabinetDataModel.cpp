/*
 * Turns sets of cabinet parameters into impulse responses and packs them for storage. A designed
 * dB curve becomes a minimum-phase spectrum by way of the cepstrum, gains one reflection, returns
 * to the time domain, may gain a noise tail, and is then aligned and scaled. From there the grid
 * path quantises to 24 bits and wraps WAV files into the archive, while the built-in path narrows
 * to float tables. Random numbers come from seeds in the parameters, and both paths end the
 * process when a response peaks too late or spans too wide a range of levels.
 */
#include "tools/cabinet-data/CabinetDataModel.h"

#include "tools/cabinet-data/ZipWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace CabinetDataTool
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        /** Broadband rule every written response keeps: the division of rendered cabinets by grid
            responses divides by these magnitudes. */
        constexpr double maxSpectrumSpanDb = 100.0;

        // Aborts instead of returning an error, so callers need no failure path and a broken
        // response never reaches the output.
        [[noreturn]] void fail (const std::string& what)
        {
            std::fprintf (stderr, "cabinet data: %s\n", what.c_str());
            std::abort();
        }

        // A Gaussian in octaves: 1 at the centre and 1/e, about 0.37, at widthOctaves to either
        // side. A 5 dB peak of width 0.7 still adds about 1.84 dB at 0.7 octaves from its centre.
        double bell (double octavesFromCentre, double widthOctaves)
        {
            const double u = octavesFromCentre / widthOctaves;
            return std::exp (-u * u);
        }

        /** The designed magnitude in dB at frequency f. */
        double magnitudeDb (const Voicing& v, double f, const double* rippleAmplitudes, const double* ripplePhases, int rippleCount)
        {
            // Bin 0 has f = 0, where the high-pass ratio and the logarithms below would become
            // infinite. Frequencies under 5 Hz share the value at 5 Hz.
            const double fe = std::max (f, 5.0);
            double db = 0.0;

            // Second-order slope: about -3 dB at highPassHz and 12 dB per octave below it. With 60
            // Hz, the term at 30 Hz is -10 log10(17), about -12.3 dB.
            db += -10.0 * std::log10 (1.0 + std::pow (v.highPassHz / fe, 4.0));
            db += v.lowGainDb * bell (std::log2 (fe / v.lowHz), v.lowWidthOctaves);
            db += v.dipGainDb * bell (std::log2 (fe / v.dipHz), v.dipWidthOctaves);
            db += v.presenceGainDb * bell (std::log2 (fe / v.presenceHz), v.presenceWidthOctaves);
            // About -3 dB at rollOffHz, then 6 dB per octave for each unit of order, so order 4
            // falls by 24 dB per octave.
            db += -10.0 * std::log10 (1.0 + std::pow (fe / v.rollOffHz, 2.0 * v.rollOffOrder));

            double ripple = 0.0, total = 0.0;
            const double x = std::log2 (fe / 20.0) / 10.0;  // ten octaves from 20 Hz

            for (int k = 0; k < rippleCount; ++k)
            {
                // Cosine k runs through k + 1 full cycles over the ten octaves, so the ripple is
                // even on a logarithmic axis.
                ripple += rippleAmplitudes[k] * std::cos (2.0 * pi * ((k + 1) * x + ripplePhases[k]));
                total += rippleAmplitudes[k];
            }

            // Dividing by the sum of the amplitudes keeps the ripple within plus or minus rippleDb
            // whatever the seed gives.
            db += v.rippleDb * ripple / total;
            return std::max (db, floorDb);
        }

        /** The ripple of a voicing: amplitudes and phases (in turns) from its seed. */
        constexpr int rippleCount = 6;

        void makeRipple (std::uint32_t seed, double* amplitudes, double* phases)
        {
            Random random (seed);

            for (int k = 0; k < rippleCount; ++k)
            {
                // Amplitude and phase are drawn in turn from one sequence, so swapping these two
                // lines or adding a draw changes the responses. Amplitudes lie in [0.5, 1), which
                // keeps their sum above zero for the division in magnitudeDb.
                amplitudes[k] = 0.5 + 0.5 * random.uniform();
                phases[k] = random.uniform();
            }
        }

        // Takes the ripple as arguments so that the grid can pass drifted phases while synthesise
        // passes those of the voicing's own seed. The result is neither aligned nor scaled;
        // placeAndScale has to follow.
        std::vector<double> synthesiseWithRipple (const Voicing& v, int length, double sampleRate, const double* rippleAmplitudes, const double* ripplePhases)
        {
            // The transform is at least four times the response, which leaves room for the
            // cepstrum and the late part of the response to die away before they wrap round.
            // Lengths 1838 and 2048 give 8192; 20000 gives 131072.
            const int n = int (std::bit_ceil (unsigned (std::max (4 * length, 8192))));
            const int half = n / 2;

            // Real cepstrum of the log magnitude, folded onto positive quefrencies: the minimum
            // phase belonging to that magnitude.
            std::vector<double> re (size_t (n), 0.0), im (size_t (n), 0.0);

            // The upper half mirrors the lower one, so the log spectrum is even and its inverse
            // transform is real. Bins 0 and half are their own mirrors and are written once.
            for (int k = 0; k <= half; ++k)
            {
                const double f = k * sampleRate / n;
                // Converts dB to a natural logarithm, which the std::exp further down undoes: 20
                // dB becomes 2.3026, and exp gives 10.
                re[size_t (k)] = magnitudeDb (v, f, rippleAmplitudes, ripplePhases, rippleCount) * std::log (10.0) / 20.0;

                if (k > 0 && k < half)
                    re[size_t (n - k)] = re[size_t (k)];
            }

            fft (re, im, true);

            // Doubling the positive half and clearing the negative one keeps the real part of the
            // spectrum, the log magnitude, and makes its imaginary part the minimum phase. Entries
            // 0 and half stay as they are because they have no separate partner.
            for (int j = 1; j < half; ++j)
            {
                re[size_t (j)] *= 2.0;
                re[size_t (n - j)] = 0.0;
            }

            // The imaginary part should be zero after an even, real input; clearing it removes
            // rounding residue before the next transform.
            std::fill (im.begin(), im.end(), 0.0);
            fft (re, im, false);

            // exp of the folded spectrum, times the reflection (gain below 1, so it stays minimum
            // phase): 1 + g L(f) e^(-i 2 pi f d), L a first-order low-pass.
            const double delaySeconds = v.reflectionMs * 0.001;

            for (int k = 0; k <= half; ++k)
            {
                const double f = k * sampleRate / n;
                const double magnitude = std::exp (re[size_t (k)]);
                double hr = magnitude * std::cos (im[size_t (k)]);
                double hi = magnitude * std::sin (im[size_t (k)]);

                // L(f) = 1 / (1 + i f / reflectionLowPassHz), split into real and imaginary parts.
                const double lpDen = 1.0 + (f / v.reflectionLowPassHz) * (f / v.reflectionLowPassHz);
                const double lpRe = 1.0 / lpDen;
                const double lpIm = -(f / v.reflectionLowPassHz) / lpDen;
                // The delay is applied as a phase, so it need not be a whole number of samples:
                // 0.6 ms at 44100 Hz is 26.46 samples.
                const double phase = -2.0 * pi * f * delaySeconds;
                const double rRe = 1.0 + v.reflectionGain * (lpRe * std::cos (phase) - lpIm * std::sin (phase));
                const double rIm = v.reflectionGain * (lpRe * std::sin (phase) + lpIm * std::cos (phase));

                const double outRe = hr * rRe - hi * rIm;
                const double outIm = hr * rIm + hi * rRe;
                hr = outRe;
                hi = outIm;

                re[size_t (k)] = hr;
                // A real signal needs real values at bins 0 and half and conjugate values in
                // mirrored bins. Breaking either would put part of the response into im, which is
                // dropped after the inverse transform.
                im[size_t (k)] = (k == 0 || k == half) ? 0.0 : hi;

                if (k > 0 && k < half)
                {
                    re[size_t (n - k)] = hr;
                    im[size_t (n - k)] = -hi;
                }
            }

            fft (re, im, true);

            std::vector<double> h (re.begin(), re.begin() + length);

            // Room tail: noise under a decaying envelope, low-passed, with its DC removed.
            if (v.tailLevel > 0.0)
            {
                // The XOR gives the noise a different starting state from the ripple, which is
                // drawn from the plain seed.
                Random random (v.seed ^ 0x7a11u);
                const double onset = 0.002 * sampleRate;
                const double decay = v.tailDecayMs * 0.001 * sampleRate;
                // Coefficient of a one-pole low-pass: 4000 Hz at 44100 Hz gives about 0.434.
                const double lowPass = 1.0 - std::exp (-2.0 * pi * v.tailLowPassHz / sampleRate);
                const double dcPole = 1.0 - 2.0 * pi * 20.0 / sampleRate;
                double lp = 0.0, dcIn = 0.0, dcOut = 0.0;
                // Measured before any noise is added, so tailLevel is relative to the peak of the
                // response without its tail.
                double corePeak = 0.0;

                for (double x : h)
                    corePeak = std::max (corePeak, std::abs (x));

                for (int i = 0; i < length; ++i)
                {
                    const double t = i - onset;
                    // Silent for the first 2 ms, then a rise with a 0.5 ms time constant against a
                    // decay to 1/e in tailDecayMs. The filters below run during the silence too,
                    // so they have settled by the time the tail is heard.
                    const double envelope = t <= 0.0 ? 0.0 : (1.0 - std::exp (-t / (0.0005 * sampleRate))) * std::exp (-t / decay);
                    lp += lowPass * (random.bipolar() - lp);
                    // A DC blocker with its corner near 20 Hz. It needs the previous low-pass
                    // output, so dcIn may only be updated after this line.
                    dcOut = lp - dcIn + dcPole * dcOut;
                    dcIn = lp;
                    h[size_t (i)] += v.tailLevel * corePeak * envelope * dcOut;
                }
            }

            return h;
        }

        /** Peak positive at frame 2 to 4, fade-out at the end, largest magnitude v.peak. */
        void placeAndScale (std::vector<double>& h, double peak)
        {
            const int length = int (h.size());
            int peakIndex = 0;

            // The strict comparison keeps the earliest of several equal peaks.
            for (int i = 0; i < length; ++i)
                if (std::abs (h[size_t (i)]) > std::abs (h[size_t (peakIndex)]))
                    peakIndex = i;

            // Inverts the whole response when its peak is negative, since the stored peak must be
            // positive.
            if (h[size_t (peakIndex)] < 0.0)
                for (double& x : h)
                    x = -x;

            if (peakIndex > 4)
                fail ("a response peaks after frame 4");

            // A peak at frame 0 or 1 moves to frame 3, by 3 or 2 leading zeros; peaks at 2 to 4
            // stay put. The resize drops the same number of samples from the end, so the length is
            // unchanged.
            if (peakIndex < 2)
            {
                const int shift = 3 - peakIndex;
                h.insert (h.begin(), size_t (shift), 0.0);
                h.resize (size_t (length));
            }

            // An eighth of the response, at most 256 samples: 1838 gives 229, 2048 and 20000 give
            // 256. The raised cosine reaches zero on the last sample.
            const int fade = std::min (256, length / 8);

            for (int i = 0; i < fade; ++i)
                h[size_t (length - fade + i)] *= 0.5 * (1.0 + std::cos (pi * (i + 1) / fade));

            // Measured again after the fade, so the scale fits the samples that are returned. At
            // least one of them must be non-zero for the division.
            double largest = 0.0;
            for (double x : h)
                largest = std::max (largest, std::abs (x));

            const double scale = peak / largest;
            for (double& x : h)
                x *= scale;
        }

        void appendText (std::vector<std::uint8_t>& out, const char* text)
        {
            while (*text != 0)
                out.push_back (std::uint8_t (*text++));
        }

        // Low byte first, as RIFF requires; bits above the lowest 16 are dropped.
        void append16 (std::vector<std::uint8_t>& out, std::uint32_t value)
        {
            out.push_back (std::uint8_t (value & 0xff));
            out.push_back (std::uint8_t ((value >> 8) & 0xff));
        }

        void append32 (std::vector<std::uint8_t>& out, std::uint32_t value)
        {
            append16 (out, value & 0xffff);
            append16 (out, value >> 16);
        }
    }

    // Only the addition changes the state, wrapping modulo 2^64; the mixing works on a copy.
    std::uint64_t Random::next() noexcept
    {
        state += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    double Random::uniform() noexcept
    {
        // The top 53 bits fit a double exactly, and the factor is 2^-53, so the largest result is
        // 1 - 2^-53 and 1 is never reached.
        return double (next() >> 11) * (1.0 / 9007199254740992.0);
    }

    // Iterative radix-2 transform. re and im must have the same size. Only the inverse divides by
    // n, so a forward and an inverse pass return the input up to rounding.
    void fft (std::vector<double>& re, std::vector<double>& im, bool inverse)
    {
        const size_t n = re.size();

        for (size_t i = 1, j = 0; i < n; ++i)
        {
            // Steps j as a counter that carries from the top bit downwards, giving i with its bits
            // reversed: for n = 8, i = 1, 2, 3 give j = 4, 2, 6. The i < j test swaps each pair
            // once; without it the second visit would undo the swap.
            size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;

            if (i < j)
            {
                std::swap (re[i], re[j]);
                std::swap (im[i], im[j]);
            }
        }

        for (size_t length = 2; length <= n; length <<= 1)
        {
            const double angle = (inverse ? 2.0 : -2.0) * pi / double (length);

            for (size_t start = 0; start < n; start += length)
            {
                for (size_t k = 0; k < length / 2; ++k)
                {
                    const double wr = std::cos (angle * double (k));
                    const double wi = std::sin (angle * double (k));
                    const size_t a = start + k, b = a + length / 2;
                    // tr and ti take both parts of element b before it is overwritten, and b is
                    // written before a because it needs the old a.
                    const double tr = re[b] * wr - im[b] * wi;
                    const double ti = re[b] * wi + im[b] * wr;
                    re[b] = re[a] - tr;
                    im[b] = im[a] - ti;
                    re[a] += tr;
                    im[a] += ti;
                }
            }
        }

        if (inverse)
        {
            for (size_t i = 0; i < n; ++i)
            {
                re[i] /= double (n);
                im[i] /= double (n);
            }
        }
    }

    // Samples beyond n are ignored. n must be a power of two for fft.
    double spectrumSpanDb (const double* samples, int count, int n)
    {
        std::vector<double> re (size_t (n), 0.0), im (size_t (n), 0.0);
        std::copy (samples, samples + std::min (count, n), re.begin());
        fft (re, im, false);

        double largest = 0.0, smallest = HUGE_VAL;

        // The input is real, so the bins above n / 2 only repeat these magnitudes.
        for (int k = 0; k <= n / 2; ++k)
        {
            const double magnitude = std::hypot (re[size_t (k)], im[size_t (k)]);
            largest = std::max (largest, magnitude);
            smallest = std::min (smallest, magnitude);
        }

        // A zero bin gives HUGE_VAL, which exceeds any finite limit, so the callers' comparison
        // rejects it without a division by zero. The limit of 100 dB is a ratio of 100000.
        return smallest > 0.0 ? 20.0 * std::log10 (largest / smallest) : HUGE_VAL;
    }

    std::vector<double> synthesise (const Voicing& v, int length, double sampleRate)
    {
        double amplitudes[rippleCount], phases[rippleCount];
        makeRipple (v.seed, amplitudes, phases);
        auto h = synthesiseWithRipple (v, length, sampleRate, amplitudes, phases);
        placeAndScale (h, v.peak);
        return h;
    }

    Voicing gridVoicing (int r, int s, int z, int w)
    {
        const GridModel& m = gridModel;
        const double rho = double (r) / (gridRadiusSteps - 1);
        // side is zero at the centre, so both values of s give the same voicing there.
        const double side = (s == 0 ? 1.0 : -1.0) * rho;
        const double zn = double (z) / (gridZSteps - 1);
        const double wn = double (w) / (gridWSteps - 1);

        Voicing v = m.centre;
        v.lowHz += m.lowHzPerZ * zn + m.lowHzPerRadius * rho;
        v.lowGainDb += m.lowGainDbPerW * wn;
        // Shifts relative to the centre value. At r = 3 on the left, rho is 0.5 and side -0.5,
        // giving 2800 * (1 - 0.025 - 0.075) = 2520 Hz; on the right it is 2660 Hz.
        v.presenceHz *= 1.0 + m.presenceHzPerSide * side + m.presenceHzPerRadius * rho;
        v.presenceGainDb += m.presenceDbPerRadius * rho + m.presenceDbPerSide * side;
        v.rollOffHz += m.rollOffHzPerRadius * rho;
        v.reflectionMs += m.reflectionMsPerZ * zn;
        v.reflectionGain += m.reflectionGainPerZ * zn;
        return v;
    }

    std::vector<std::int32_t> makeGridResponse (int r, int s, int z, int w)
    {
        const GridModel& m = gridModel;
        const Voicing v = gridVoicing (r, s, z, w);
        // The same coordinates as in gridVoicing, so a change to one has to be made in both.
        const double rho = double (r) / (gridRadiusSteps - 1);
        const double side = (s == 0 ? 1.0 : -1.0) * rho;

        // One ripple for the whole grid whose phases drift smoothly with the position.
        double amplitudes[rippleCount], phases[rippleCount];
        makeRipple (m.centre.seed, amplitudes, phases);

        // Phase k moves in proportion to k + 1, which slides the whole ripple along the frequency
        // axis without changing its shape. At r = 6 on the right the drift is 0.23 turns for the
        // fastest cosine, a slide of about 0.38 octaves.
        for (int k = 0; k < rippleCount; ++k)
            phases[k] += (k + 1) * (m.rippleTurnsPerRadius * rho + m.rippleTurnsPerSide * side) / rippleCount;

        auto h = synthesiseWithRipple (v, gridUsefulFrames, gridSampleRate, amplitudes, phases);
        placeAndScale (h, 1.0);

        std::vector<std::int32_t> frames (h.size());

        // 8388607 is 2^23 - 1. The symmetric clamp catches rounding and keeps -2^23 out, so the
        // samples fit the three bytes that makeWave24 writes.
        for (size_t i = 0; i < h.size(); ++i)
            frames[i] = std::int32_t (std::clamp (std::lround (h[i] * 8388607.0), -8388607L, 8388607L));

        // The span is checked on the rounded integers because these go into the file; their scale
        // cancels in the ratio.
        std::vector<double> quantised (frames.begin(), frames.end());

        if (spectrumSpanDb (quantised.data(), int (quantised.size()), gridUsefulFrames) > maxSpectrumSpanDb)
            fail ("grid response " + gridFileName (r, s, z, w) + " is not broadband");

        return frames;
    }

    std::string gridFileName (int r, int s, int z, int w)
    {
        char name[32];
        // At r = 0 the side is ignored and both sides share one name. r = 3, s = 1, z = 2, w = 0
        // gives "P_Z02_XL03_W00.wav".
        std::snprintf (name, sizeof (name), "P_Z%02d_X%c%02d_W%02d.wav", z, r == 0 ? 'C' : (s == 0 ? 'R' : 'L'), r, w);
        return name;
    }

    std::vector<std::uint8_t> makeWave24 (const std::vector<std::int32_t>& frames, int fileFrames, int sampleRate)
    {
        const std::uint32_t dataBytes = std::uint32_t (fileFrames) * 3;
        std::vector<std::uint8_t> out;

        appendText (out, "RIFF");
        // Counts what follows this field: "WAVE", then each chunk with its 8-byte header. For 4096
        // frames that is 4 + 48 + 12 + 12296 = 12360.
        append32 (out, 4 + (8 + 40) + (8 + 4) + (8 + dataBytes));
        appendText (out, "WAVE");

        appendText (out, "fmt ");
        // 16 bytes of basic format, 2 for the extension size and 22 for the extension itself.
        append32 (out, 40);
        append16 (out, 0xfffe);                     // WAVE_FORMAT_EXTENSIBLE
        append16 (out, 1);                          // channels
        append32 (out, std::uint32_t (sampleRate));
        append32 (out, std::uint32_t (sampleRate) * 3);
        append16 (out, 3);                          // block alignment
        append16 (out, 24);                         // bits per sample
        append16 (out, 22);                         // extension size
        append16 (out, 24);                         // valid bits
        append32 (out, 0);                          // channel mask
        static const std::uint8_t pcmSubformat[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                      0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        out.insert (out.end(), pcmSubformat, pcmSubformat + 16);

        appendText (out, "fact");
        append32 (out, 4);
        // Counts the zero padding as well, so it agrees with the data chunk.
        append32 (out, std::uint32_t (fileFrames));

        appendText (out, "data");
        append32 (out, dataBytes);

        for (int i = 0; i < fileFrames; ++i)
        {
            // Shorter input is padded with zeros, longer input is cut at fileFrames.
            const std::int32_t value = i < int (frames.size()) ? frames[size_t (i)] : 0;
            // The unsigned copy holds the two's complement pattern, whose low three bytes are the
            // 24-bit sample: -1 is written as ff ff ff.
            const auto bits = std::uint32_t (value);
            out.push_back (std::uint8_t (bits & 0xff));
            out.push_back (std::uint8_t ((bits >> 8) & 0xff));
            out.push_back (std::uint8_t ((bits >> 16) & 0xff));
        }

        return out;
    }

    std::string makeConfigJson()
    {
        // Values are held as text and copied unchanged, so no number formatting can alter them.
        struct Item { const char* key; const char* value; };
        // These values equal the grid constants but are typed separately, so a change to the
        // constants has to be repeated here.
        static const Item irs[] = { { "nc", "7" }, { "na", "2" }, { "nd", "3" }, { "nr", "3" }, { "ns", "2048" }, { "sr", "44100" } };
        static const Item load[] = { { "R0", "32" }, { "R1", "0.9425" }, { "R2", "64.32" }, { "R3", "21.3" }, { "R4", "3.79" },
                                     { "RP", "14525.8" }, { "RX", "0.0103" }, { "C1", "0.00042" }, { "L1", "0.0004875" },
                                     { "L2", "0.0095" }, { "L3", "0.0067" } };
        static const Item render[] = { { "sdd", "true" }, { "zmin", "0.0" }, { "zmax", "0.04" }, { "rgl", "0.0" }, { "zgl", "0.0" }, { "wgl", "0.0" } };

        std::string text = "{\r\n";

        auto object = [&text] (const char* name, const Item* items, size_t count, bool last)
        {
            text += std::string ("\t\"") + name + "\": {\r\n";

            for (size_t i = 0; i < count; ++i)
                text += std::string ("\t\t\"") + items[i].key + "\": " + items[i].value + (i + 1 < count ? ",\r\n" : "\r\n");

            // JSON allows no comma after the last member, hence the flag here and the count test
            // in the loop above.
            text += last ? "\t}\r\n" : "\t},\r\n";
        };

        object ("IRs", irs, std::size (irs), false);
        object ("Load", load, std::size (load), false);
        object ("Render", render, std::size (render), true);
        text += "}";
        return text;
    }

    std::vector<std::uint8_t> makeArchive()
    {
        ZipWriter zip;
        const std::string config = makeConfigJson();
        zip.add ("Config.json", std::vector<std::uint8_t> (config.begin(), config.end()));

        // Archive order: Z, then the X codes C00, L01..L06, R01..R06, then W.
        for (int z = 0; z < gridZSteps; ++z)
        {
            // 13 codes: the centre once, since its two sides are identical, then six radii per
            // side. With 3 Z and 3 W steps that makes 117 responses.
            for (int code = 0; code < 2 * (gridRadiusSteps - 1) + 1; ++code)
            {
                // Codes 1 to 6 are the left side and 7 to 12 the right, each with r = 1 to 6. Code
                // 9 gives 8 % 6 + 1 = 3 and s = 0, which is R03.
                const int r = code == 0 ? 0 : (code - 1) % (gridRadiusSteps - 1) + 1;
                const int s = code == 0 ? 0 : (code <= gridRadiusSteps - 1 ? 1 : 0);

                for (int w = 0; w < gridWSteps; ++w)
                    zip.add (gridFileName (r, s, z, w), makeWave24 (makeGridResponse (r, s, z, w), gridFileFrames, gridSampleRate));
            }
        }

        return zip.finish();
    }

    std::vector<float> makeBuiltInTable (int index)
    {
        // index is not checked and must lie in 0 .. builtInCount - 1.
        const Voicing& v = builtInVoicings[index];
        const int length = index < longBuiltInCount ? longBuiltInLength : shortBuiltInLength;
        const auto h = synthesise (v, length, gridSampleRate);

        std::vector<float> table (h.size());
        const auto peak = float (v.peak);

        // Scaling and narrowing to float can land just beyond the peak, so the clamp uses the peak
        // as a float too. Setting the largest sample to +peak afterwards keeps its sign, because
        // placeAndScale has made it positive.
        for (size_t i = 0; i < h.size(); ++i)
            table[i] = std::clamp (float (h[i]), -peak, peak);

        // The largest magnitude is exactly the stored peak, as a float.
        const auto largest = std::max_element (table.begin(), table.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        *largest = peak;

        // Widened back from the floats, so the check sees the values that are returned.
        const std::vector<double> check (table.begin(), table.end());

        // Checked over the first 2048 samples and over the whole table. The sizes differ only for
        // the long tables, where 20000 rounds up to 32768; 1838 rounds up to 2048.
        if (spectrumSpanDb (check.data(), int (check.size()), 2048) > maxSpectrumSpanDb
            || spectrumSpanDb (check.data(), int (check.size()), int (std::bit_ceil (unsigned (length)))) > maxSpectrumSpanDb)
            fail ("built-in table " + std::to_string (index + 1) + " is not broadband");

        return table;
    }
}
