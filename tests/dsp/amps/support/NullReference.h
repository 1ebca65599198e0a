#pragma once

// Null tests against recorded output. A reference is the exact output of a run, kept as raw
// little-endian 32-bit floats under tests/dsp/amps/null-references/ (single precision leaves its
// rounding some 140 dB below the signal). A later run must stay within -100 dBFS RMS of it: the
// difference of the two, sample by sample, has an RMS under 1e-5 of full scale. Unlike the golden
// fingerprints (-80 dB of the run's level, frame statistics), this catches any change of the
// samples a listener could hear, and leaves room only for rounding: the bound a faster evaluation
// of the same arithmetic must keep.
//
// Recording: VANTOR_REGENERATE_NULL_REFERENCES=1 build/tests/test_dsp_amps --gtest_filter='NullReference*'
// writes the files instead of comparing. Do it only on the code whose sound is the reference, and
// say so in the commit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Vantor::AmpTesting
{
    inline std::filesystem::path nullReferencePath (const std::string& name)
    {
        return std::filesystem::path (VANTOR_SOURCE_DIR) / "tests" / "dsp" / "amps" / "null-references" / (name + ".f32");
    }

    inline bool regeneratingNullReferences()
    {
        const char* value = std::getenv ("VANTOR_REGENERATE_NULL_REFERENCES");
        return value != nullptr && std::string (value) != "0";
    }

    /** RMS of the sample-by-sample difference, in dB of full scale (-inf when equal). */
    inline double differenceDecibels (const std::vector<double>& a, const std::vector<float>& b)
    {
        double sum = 0.0;

        for (std::size_t i = 0; i < a.size(); ++i)
        {
            const double d = a[i] - double (b[i]);
            sum += d * d;
        }

        return 10.0 * std::log10 (sum / double (std::max<std::size_t> (1, a.size())));
    }

    inline void expectNullAgainstReference (const std::string& name, const std::vector<double>& output,
                                            double boundDecibels = -100.0)
    {
        const auto path = nullReferencePath (name);

        double energy = 0.0;

        for (const double y : output)
        {
            ASSERT_TRUE (std::isfinite (y)) << name;
            energy += y * y;
        }

        // A reference of near silence would pass anything.
        ASSERT_GT (energy / double (std::max<std::size_t> (1, output.size())), 1e-6) << name << ": the run is nearly silent";

        if (regeneratingNullReferences())
        {
            std::filesystem::create_directories (path.parent_path());
            std::ofstream file (path, std::ios::binary);

            for (const double y : output)
            {
                const float f = float (y);
                std::uint32_t bits;
                std::memcpy (&bits, &f, 4);
                const unsigned char bytes[4] { (unsigned char) bits, (unsigned char) (bits >> 8),
                                               (unsigned char) (bits >> 16), (unsigned char) (bits >> 24) };
                file.write (reinterpret_cast<const char*> (bytes), 4);
            }

            ASSERT_TRUE (file.good()) << path;
            return;
        }

        std::ifstream file (path, std::ios::binary);
        ASSERT_TRUE (file.good()) << "missing null reference " << path
                                  << " (record it with VANTOR_REGENERATE_NULL_REFERENCES=1)";

        std::vector<float> reference;
        unsigned char bytes[4];

        while (file.read (reinterpret_cast<char*> (bytes), 4))
        {
            const std::uint32_t bits = std::uint32_t (bytes[0]) | std::uint32_t (bytes[1]) << 8
                                       | std::uint32_t (bytes[2]) << 16 | std::uint32_t (bytes[3]) << 24;
            float f;
            std::memcpy (&f, &bits, 4);
            reference.push_back (f);
        }

        ASSERT_EQ (reference.size(), output.size()) << name;
        EXPECT_LT (differenceDecibels (output, reference), boundDecibels) << name;
    }
}
