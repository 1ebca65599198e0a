#pragma once

// Golden fingerprints of amplifier and pedal runs. A run is kept as a small text file, never as
// audio: the RMS and the peak of every 10 ms frame, and the RMS magnitude of a few octave-wide
// bands of the whole run (Welch average of Hann-windowed frames). A later run must match every
// value within 1e-4 of the run's own RMS level (-80 dB), which a change of the sound breaks and
// floating-point noise does not.
//
// Regenerating: when a change is meant to alter the sound, run the tests with
// VANTOR_REGENERATE_GOLDENS=1 in the environment; each golden test then writes its file under
// tests/dsp/amps/goldens/ instead of comparing, and the commit says why the sound changed.
// See tests/dsp/amps/support/README.md.

#include "dsp/processing/RealFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace Vantor::AmpTesting
{
    struct Fingerprint
    {
        struct Band
        {
            double lowHz, highHz, magnitude;
        };

        double sampleRate = 0.0;
        int frameLength = 0;
        double level = 0.0;             // RMS of the whole run
        std::vector<double> rms, peak;  // per frame
        std::vector<Band> bands;
    };

    inline const std::vector<std::pair<double, double>>& fingerprintBands()
    {
        static const std::vector<std::pair<double, double>> bands { { 40.0, 160.0 }, { 160.0, 640.0 }, { 640.0, 2560.0 },
                                                                    { 2560.0, 10240.0 }, { 10240.0, 20000.0 } };
        return bands;
    }

    inline Fingerprint fingerprintOf (const std::vector<double>& signal, double sampleRate)
    {
        Fingerprint f;
        f.sampleRate = sampleRate;
        f.frameLength = std::max (1, int (std::lround (sampleRate * 0.01)));

        double total = 0.0;

        for (std::size_t start = 0; start < signal.size(); start += std::size_t (f.frameLength))
        {
            const std::size_t end = std::min (signal.size(), start + std::size_t (f.frameLength));
            double sum = 0.0, peak = 0.0;

            for (std::size_t i = start; i < end; ++i)
            {
                sum += signal[i] * signal[i];
                peak = std::max (peak, std::abs (signal[i]));
            }

            total += sum;
            f.rms.push_back (std::sqrt (sum / double (end - start)));
            f.peak.push_back (peak);
        }

        f.level = signal.empty() ? 0.0 : std::sqrt (total / double (signal.size()));

        // Welch: Hann frames of 8192 with half overlap; one-sided power scaled to mean square.
        constexpr int n = 8192;
        RealFFT<double> fft;
        fft.setSize (n);
        std::vector<double> frame (n), re (n / 2 + 1), im (n / 2 + 1), power (n / 2 + 1, 0.0), window (n);
        double windowPower = 0.0;

        for (int i = 0; i < n; ++i)
        {
            window[size_t (i)] = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / n);
            windowPower += window[size_t (i)] * window[size_t (i)];
        }

        int frames = 0;

        for (std::size_t start = 0; start + n <= signal.size(); start += n / 2, ++frames)
        {
            for (int i = 0; i < n; ++i)
                frame[size_t (i)] = signal[start + size_t (i)] * window[size_t (i)];

            fft.forward (frame.data(), re.data(), im.data());

            for (int k = 0; k <= n / 2; ++k)
                power[size_t (k)] += (re[size_t (k)] * re[size_t (k)] + im[size_t (k)] * im[size_t (k)]) * 2.0 / (double (n) * windowPower);
        }

        for (const auto& [low, high] : fingerprintBands())
        {
            double sum = 0.0;

            for (int k = 0; k <= n / 2; ++k)
            {
                const double hz = k * sampleRate / n;

                if (hz >= low && hz < high)
                    sum += power[size_t (k)];
            }

            f.bands.push_back ({ low, high, frames > 0 ? std::sqrt (sum / frames) : 0.0 });
        }

        return f;
    }

    inline std::string toText (const Fingerprint& f, const std::string& name)
    {
        std::ostringstream out;
        out << std::setprecision (10);
        out << "# Golden fingerprint '" << name << "': per-10 ms RMS and peak, band RMS magnitudes.\n"
            << "# Regenerate with VANTOR_REGENERATE_GOLDENS=1 (tests/dsp/amps/support/README.md).\n";
        out << "rate " << f.sampleRate << "\nframe " << f.frameLength << "\nlevel " << f.level << "\n";
        out << "bands " << f.bands.size() << "\n";

        for (const auto& b : f.bands)
            out << b.lowHz << " " << b.highHz << " " << b.magnitude << "\n";

        out << "frames " << f.rms.size() << "\n";

        for (std::size_t i = 0; i < f.rms.size(); ++i)
            out << f.rms[i] << " " << f.peak[i] << "\n";

        return out.str();
    }

    /** false on a missing or malformed text. */
    inline bool fromText (const std::string& text, Fingerprint& f)
    {
        std::istringstream in (text);
        std::string line, key;

        // Skip comments.
        std::ostringstream body;

        while (std::getline (in, line))
            if (! line.empty() && line[0] != '#')
                body << line << "\n";

        std::istringstream values (body.str());
        std::size_t bandCount = 0, frameCount = 0;

        if (! (values >> key >> f.sampleRate) || key != "rate") return false;
        if (! (values >> key >> f.frameLength) || key != "frame") return false;
        if (! (values >> key >> f.level) || key != "level") return false;
        if (! (values >> key >> bandCount) || key != "bands" || bandCount > 100) return false;

        f.bands.resize (bandCount);

        for (auto& b : f.bands)
            if (! (values >> b.lowHz >> b.highHz >> b.magnitude))
                return false;

        if (! (values >> key >> frameCount) || key != "frames" || frameCount > 10000000) return false;

        f.rms.resize (frameCount);
        f.peak.resize (frameCount);

        for (std::size_t i = 0; i < frameCount; ++i)
            if (! (values >> f.rms[i] >> f.peak[i]))
                return false;

        return true;
    }

    /** Empty when actual matches expected within tolerance, else what differs first. */
    inline std::string compareFingerprints (const Fingerprint& expected, const Fingerprint& actual, double tolerance)
    {
        std::ostringstream why;
        why << std::setprecision (10);

        if (expected.sampleRate != actual.sampleRate || expected.frameLength != actual.frameLength
            || expected.rms.size() != actual.rms.size() || expected.bands.size() != actual.bands.size())
        {
            why << "layout differs (rate, frame length, frame or band count)";
            return why.str();
        }

        const auto differs = [tolerance] (double a, double b) { return ! (std::abs (a - b) <= tolerance); };

        if (differs (expected.level, actual.level))
            why << "level " << actual.level << " instead of " << expected.level;
        else
        {
            for (std::size_t k = 0; k < expected.bands.size() && why.tellp() == 0; ++k)
                if (differs (expected.bands[k].magnitude, actual.bands[k].magnitude))
                    why << "band " << expected.bands[k].lowHz << "-" << expected.bands[k].highHz << " Hz: "
                        << actual.bands[k].magnitude << " instead of " << expected.bands[k].magnitude;

            for (std::size_t i = 0; i < expected.rms.size() && why.tellp() == 0; ++i)
                if (differs (expected.rms[i], actual.rms[i]) || differs (expected.peak[i], actual.peak[i]))
                    why << "frame " << i << " (" << i * 10 << " ms): rms " << actual.rms[i] << " peak " << actual.peak[i]
                        << " instead of " << expected.rms[i] << ", " << expected.peak[i];
        }

        if (why.tellp() != 0)
            why << " (tolerance " << tolerance << ")";

        return why.str();
    }

    inline bool regeneratingGoldens()
    {
        const char* flag = std::getenv ("VANTOR_REGENERATE_GOLDENS");
        return flag != nullptr && *flag != '\0' && std::string (flag) != "0";
    }

    inline std::string goldenPath (const std::string& name)
    {
        return std::string (VANTOR_SOURCE_DIR) + "/tests/dsp/amps/goldens/" + name + ".golden";
    }

    /** Compares the run with its golden file at -80 dB of the run's level, or rewrites the file
        when VANTOR_REGENERATE_GOLDENS is set. */
    inline void expectMatchesGolden (const std::string& name, const std::vector<double>& run, double sampleRate)
    {
        const Fingerprint actual = fingerprintOf (run, sampleRate);
        const std::string path = goldenPath (name);

        if (regeneratingGoldens())
        {
            std::error_code ignored;
            std::filesystem::create_directories (std::filesystem::path (path).parent_path(), ignored);
            std::ofstream file (path);
            file << toText (actual, name);
            file.close();

            if (file)
                std::printf ("[ golden ] rewrote %s\n", path.c_str());
            else
                ADD_FAILURE() << "could not write the golden " << path;

            return;
        }

        std::ifstream file (path);
        std::stringstream text;
        text << file.rdbuf();
        Fingerprint expected;

        if (! file || ! fromText (text.str(), expected))
        {
            ADD_FAILURE() << "no readable golden " << path << "; run with VANTOR_REGENERATE_GOLDENS=1 to write it";
            return;
        }

        const std::string difference = compareFingerprints (expected, actual, 1.0e-4 * std::max (expected.level, 1.0e-9));
        EXPECT_TRUE (difference.empty()) << name << ": " << difference;
    }
}
