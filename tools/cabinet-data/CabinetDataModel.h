#pragma once

#include "tools/cabinet-data/CabinetVoicings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace CabinetDataTool
{
    /** The generator's own random numbers (SplitMix64): fixed seeds give the same sequence on
        every machine, unlike the standard library's distributions. */
    class Random
    {
    public:
        explicit Random (std::uint64_t seed) : state (seed) {}

        std::uint64_t next() noexcept;

        /** Uniform in [0, 1). */
        double uniform() noexcept;

        /** Uniform in [-1, 1). */
        double bipolar() noexcept { return 2.0 * uniform() - 1.0; }

    private:
        std::uint64_t state;
    };

    /** The impulse response of a voicing (see Voicing): length samples at sampleRate, its largest
        magnitude v.peak, positive, at frame 2, 3 or 4. */
    std::vector<double> synthesise (const Voicing& v, int length, double sampleRate);

    /** The voicing of grid slot (radius index r, side s: 0 right, 1 left, Z index z, W index w). */
    Voicing gridVoicing (int r, int s, int z, int w);

    /** The first frames of the grid response as 24-bit values, peak +8388607 at frame 2 to 4. */
    std::vector<std::int32_t> makeGridResponse (int r, int s, int z, int w);

    /** "P_Zzz_Xsrr_Www.wav": C00 at the centre, else R (side 0) or L (side 1) with the radius. */
    std::string gridFileName (int r, int s, int z, int w);

    /** A mono 24-bit WAVE_FORMAT_EXTENSIBLE file (integer PCM, channel mask 0) with a "fact"
        chunk: the given frames, then zeros up to fileFrames. */
    std::vector<std::uint8_t> makeWave24 (const std::vector<std::int32_t>& frames, int fileFrames, int sampleRate);

    /** The archive's configuration text (CR LF line ends, tab indentation). */
    std::string makeConfigJson();

    /** The cabinet archive: "Config.json", then every grid response, deflated. */
    std::vector<std::uint8_t> makeArchive();

    /** Built-in table index 0 .. 19 ("Cab 1" .. "Cab 20"). */
    std::vector<float> makeBuiltInTable (int index);

    /** Largest over smallest magnitude of the n-point spectrum of the first n samples (zero padded
        when shorter), in dB; infinite when a bin is exactly zero. */
    double spectrumSpanDb (const double* samples, int count, int n);

    /** Forward complex FFT in place (n a power of two), sign e^(-i...). */
    void fft (std::vector<double>& re, std::vector<double>& im, bool inverse);
}
