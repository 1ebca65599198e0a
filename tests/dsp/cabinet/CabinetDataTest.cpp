/*
 * Checks the cabinet data embedded in the program: a grid of impulse responses read from an
 * archive in memory, and a set of built-in tables. Spectrum helpers turn samples into bin
 * magnitudes, from which the tests take either a span in dB or third-octave band energies. The two
 * grid tests share one lazily opened archive, while the table test reads its samples directly. The
 * last test runs the generator again and compares its output with the embedded bytes, so a change
 * to either side alone shows up here.
 */
#include "dsp/cabinet/EmbeddedCabinetData.h"
#include "dsp/cabinet/Soranth4CabinetHandler.h"
#include "dsp/processing/OouraFFTProcessor.h"
#include "tools/cabinet-data/CabinetDataModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Vantor;

namespace
{
    /** Magnitudes of bins 0 .. n/2 of the n-point spectrum of the first count samples. */
    std::vector<double> magnitudes (const float* samples, int count, int n)
    {
        OouraFFTProcessor fft (n);
        // The transform works in place and leaves n/2 + 1 complex bins as real and imaginary
        // pairs, so the buffer needs n + 2 doubles: 2050 for n = 2048.
        std::vector<double> packed (size_t (n + 2), 0.0);
        // Input longer than n is cut and shorter input stays zero-padded.
        std::copy (samples, samples + std::min (count, n), packed.begin());
        fft.forwardInPlace (packed.data());

        std::vector<double> result (size_t (n / 2 + 1));
        for (int k = 0; k <= n / 2; ++k)
            result[size_t (k)] = std::hypot (packed[size_t (2 * k)], packed[size_t (2 * k + 1)]);
        return result;
    }

    /** Largest over smallest bin of the n-point spectrum, in dB. */
    double spectrumSpanDb (const float* samples, int count, int n)
    {
        const auto m = magnitudes (samples, count, n);
        const auto [smallest, largest] = std::minmax_element (m.begin(), m.end());
        // A ratio of 100000 gives 100 dB. An empty bin would divide by zero, so it yields
        // HUGE_VAL, which fails any finite limit.
        return *smallest > 0.0 ? 20.0 * std::log10 (*largest / *smallest) : HUGE_VAL;
    }

    /** Energy in dB of the third-octave bands centred on 100 Hz x 2^(k/3), k = 0 .. 20 (100 Hz to
        10 kHz), from a finely resolved spectrum. */
    std::vector<double> thirdOctaveBandsDb (const float* samples, int count, double sampleRate)
    {
        // At 48 kHz this puts bins about 2.9 Hz apart, so even the lowest band, some 23 Hz wide,
        // holds several.
        constexpr int n = 16384;
        const auto m = magnitudes (samples, count, n);
        std::vector<double> bands;

        for (int k = 0; k <= 20; ++k)
        {
            const double centre = 100.0 * std::pow (2.0, k / 3.0);
            // The edges lie a sixth of an octave either side of the centre: 89.1 to 112.2 Hz for k
            // = 0. The next band starts where this one ends, and the half-open test below keeps a
            // bin on the edge from counting twice.
            const double lo = centre * std::pow (2.0, -1.0 / 6.0), hi = centre * std::pow (2.0, 1.0 / 6.0);
            double energy = 0.0;

            for (int bin = 0; bin <= n / 2; ++bin)
            {
                const double f = bin * sampleRate / n;
                if (f >= lo && f < hi)
                    energy += m[size_t (bin)] * m[size_t (bin)];
            }

            bands.push_back (10.0 * std::log10 (energy));
        }

        return bands;
    }

    struct EmbeddedGrid
    {
        EmbeddedGrid()
            : zip (EmbeddedCabinetData::getArchiveData(), EmbeddedCabinetData::getArchiveSize()),
              handler (zip)
        {
        }

        // Must stay declared before the handler, which is constructed from it; members are
        // initialised in declaration order.
        ZipFile zip;
        Soranth4CabinetHandler handler;
    };

    // Opens the archive on the first call and keeps it until the program exits, so the grid
    // pointers the tests take from it stay usable.
    const EmbeddedGrid& embeddedGrid()
    {
        static const EmbeddedGrid grid;
        return grid;
    }
}

TEST (CabinetDataTest, GridResponsesAreBroadband)
{
    const auto* grid = embeddedGrid().handler.getGrid();
    ASSERT_NE (grid, nullptr);

    for (int64 slot = 0; slot < grid->getNumSlots(); ++slot)
        EXPECT_LE (spectrumSpanDb (grid->irs[size_t (slot)], grid->ns, 2048), 100.0) << "slot " << slot;
}

TEST (CabinetDataTest, NeighbouringGridResponsesDifferGradually)
{
    // The renderer interpolates between neighbours: a step along any axis must not sound like a
    // switch. Tolerance: 6 dB in every third-octave band from 100 Hz to 10 kHz.
    const auto* grid = embeddedGrid().handler.getGrid();
    ASSERT_NE (grid, nullptr);

    // Filled in slot order, so slotIndex() can address it directly in compare.
    std::vector<std::vector<double>> bands;
    for (int64 slot = 0; slot < grid->getNumSlots(); ++slot)
        bands.push_back (thirdOctaveBandsDb (grid->irs[size_t (slot)], grid->ns, grid->sr));

    auto compare = [&] (int r, int s, int z, int w, int r2, int s2, int z2, int w2)
    {
        const auto& a = bands[size_t (grid->slotIndex (r, s, z, w))];
        const auto& b = bands[size_t (grid->slotIndex (r2, s2, z2, w2))];
        double worst = 0.0;
        for (size_t k = 0; k < a.size(); ++k)
            worst = std::max (worst, std::abs (a[k] - b[k]));

        // A non-fatal check, so one run reports every pair of neighbours that is too far apart.
        EXPECT_LE (worst, 6.0) << "(" << r << ", " << s << ", " << z << ", " << w << ") against ("
                               << r2 << ", " << s2 << ", " << z2 << ", " << w2 << ")";
    };

    for (int r = 0; r < grid->nc; ++r)
        for (int s = 0; s < grid->na; ++s)
            for (int z = 0; z < grid->nd; ++z)
                for (int w = 0; w < grid->nr; ++w)
                {
                    // Looking only one step forward on each axis meets each neighbouring pair
                    // once; the last index of an axis has no forward neighbour.
                    if (r + 1 < grid->nc) compare (r, s, z, w, r + 1, s, z, w);
                    if (s + 1 < grid->na) compare (r, s, z, w, r, s + 1, z, w);
                    if (z + 1 < grid->nd) compare (r, s, z, w, r, s, z + 1, w);
                    if (w + 1 < grid->nr) compare (r, s, z, w, r, s, z, w + 1);
                }
}

TEST (CabinetDataTest, BuiltInTablesHaveTheirLengthsAndPeaks)
{
    for (int32 index = 0; index < EmbeddedCabinetData::builtInTableCount; ++index)
    {
        const auto table = EmbeddedCabinetData::getBuiltInTable (index);
        // Fatal, because the loop below dereferences the samples.
        ASSERT_NE (table.samples, nullptr) << index;

        float peak = 0.0f;
        for (int32 i = 0; i < table.length; ++i)
            peak = std::max (peak, std::abs (table.samples[i]));

        if (index < 3)
        {
            EXPECT_EQ (table.length, 20000) << "Cab " << index + 1;
            EXPECT_GE (peak, 0.12f) << "Cab " << index + 1;
            EXPECT_LE (peak, 0.18f) << "Cab " << index + 1;
        }
        else
        {
            EXPECT_EQ (table.length, 1838) << "Cab " << index + 1;
            // Exact equality: the largest absolute sample has to be the very float 0.966f.
            EXPECT_EQ (peak, 0.966f) << "Cab " << index + 1;
        }

        // What the renderer divides (its first 2048 samples) and the whole table.
        EXPECT_LE (spectrumSpanDb (table.samples, table.length, 2048), 100.0) << "Cab " << index + 1;
        // 32768 is the power of two that holds all 20000 samples of a long table; 2048 already
        // covers the 1838 of a short one.
        EXPECT_LE (spectrumSpanDb (table.samples, table.length, index < 3 ? 32768 : 2048), 100.0) << "Cab " << index + 1;
    }

    EXPECT_EQ (EmbeddedCabinetData::getBuiltInTable (-1).samples, nullptr);
    EXPECT_EQ (EmbeddedCabinetData::getBuiltInTable (20).samples, nullptr);
}

TEST (CabinetDataTest, GenerationIsReproducible)
{
    // The embedded bytes are what the generator makes now, and two runs agree.
    const auto first = CabinetDataTool::makeArchive();
    const auto second = CabinetDataTool::makeArchive();
    EXPECT_TRUE (first == second);
    // Has to stop the test on a mismatch, since memcmp reads first.size() bytes from both sides.
    ASSERT_EQ (first.size(), EmbeddedCabinetData::getArchiveSize());
    EXPECT_EQ (std::memcmp (first.data(), EmbeddedCabinetData::getArchiveData(), first.size()), 0);

    for (int32 index = 0; index < EmbeddedCabinetData::builtInTableCount; ++index)
    {
        const auto table = CabinetDataTool::makeBuiltInTable (index);
        const auto embedded = EmbeddedCabinetData::getBuiltInTable (index);
        ASSERT_EQ (int32 (table.size()), embedded.length) << index;
        // Compares bits rather than values, so even 0.0f against -0.0f would count as a
        // difference.
        EXPECT_EQ (std::memcmp (table.data(), embedded.samples, table.size() * sizeof (float)), 0) << index;
        EXPECT_TRUE (table == CabinetDataTool::makeBuiltInTable (index)) << index;
    }
}
