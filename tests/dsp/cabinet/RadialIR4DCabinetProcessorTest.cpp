#include "support/CabinetTestEngine.h"

#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace Vantor;
using Vantor::Testing::TestRadialProcessor;
using Vantor::Testing::embeddedGrid;

namespace
{
    // The processor gets a raw grid pointer, so tests that build their own grid declare it before
    // the processor, which makes it outlive the processor.
    std::unique_ptr<TestRadialProcessor> makeProcessor (float fs, RadialIR4DCabinetGrid* grid = embeddedGrid())
    {
        return std::make_unique<TestRadialProcessor> (grid, fs, 400.0f, 0.0f, 0.0f);
    }

    /** The response in the order the renderer has always computed it: interpolate the raw grid
        responses, convolve with the cabinet response (first ns samples), convert and scale. */
    std::vector<float> directResponse (const RadialIR4DCabinetGrid& grid, const MicrophoneCell& cell,
                                       const std::vector<float>& cabinet, float fs)
    {
        const int32 ns = grid.ns;
        std::vector<float> interpolated (static_cast<size_t> (ns), 0.0f);

        // Each of the 16 corners is one low or high choice in radius, side, Z and W. Corners of
        // weight 0 are read too, so every slot of the cell must hold a response.
        for (int32 c = 0; c < 16; ++c)
        {
            const float* ir = grid.irs[size_t (cell.cornerSlot (grid, c))];
            for (int32 i = 0; i < ns; ++i)
                interpolated[size_t (i)] += cell.weights[c] * ir[i];
        }

        std::vector<float> convolved (static_cast<size_t> (ns), 0.0f);
        for (int32 i = 0; i < ns; ++i)
        {
            // The sum stops at k = i because the signal before sample 0 is zero, and the tail
            // beyond ns is cut off. Summing in double keeps the reference's own rounding well
            // below the test tolerances.
            double sum = 0.0;
            for (int32 k = 0; k < int32 (cabinet.size()) && k <= i; ++k)
                sum += double (cabinet[size_t (k)]) * interpolated[size_t (i - k)];
            convolved[size_t (i)] = float (sum);
        }

        // The rates are compared exactly: at the grid's own rate no conversion or scaling may
        // touch the samples.
        if (fs == grid.sr)
            return convolved;

        const float ratio = fs / grid.sr;
        // The fractional length is truncated and one sample added: 2048 samples from 44100 to
        // 48000 Hz give 2229.1, so 2230.
        const int32 length = int32 (float (ns) * ratio) + 1;
        std::vector<float> out (static_cast<size_t> (length));
        Vantor::Testing::testResample (convolved.data(), ns, out.data(), length, grid.sr, fs);
        // Conversion upwards yields more samples of the same height, which raises the convolution
        // gain by the ratio. The factor undoes this; for 48000 Hz it is 44100 / 48000 = 0.919.
        for (auto& v : out)
            v *= 1.0f / ratio;
        return out;
    }

    /** Published taps against a reference: equal within tolerance x the reference's peak; taps the
        convolver trimmed (below 1e-6) must be small in the reference too. */
    void expectSameResponse (const std::vector<float>& published, const std::vector<float>& reference, float tolerance, const char* what)
    {
        float peak = 0.0f;
        for (float v : reference)
            peak = std::max (peak, std::abs (v));

        // The published taps may be shorter than the reference, never longer. In this void helper
        // a failed ASSERT leaves only the helper, so the calling test runs on.
        ASSERT_LE (published.size(), reference.size()) << what;
        float worst = 0.0f;
        // Taps missing from the published response count as 0, so trimming a tap that matters
        // shows up as an error of that tap's full size.
        for (size_t i = 0; i < reference.size(); ++i)
            worst = std::max (worst, std::abs ((i < published.size() ? published[i] : 0.0f) - reference[i]));

        EXPECT_LE (worst, tolerance * peak) << what;
    }

    // Convolving with this changes nothing. The default length is the one the processor's own unit
    // response has after a render.
    std::vector<float> unitImpulse (int32 length = 64)
    {
        std::vector<float> h (static_cast<size_t> (length), 0.0f);
        h[0] = 1.0f;
        return h;
    }

    /** A short cabinet response: a decaying resonance. */
    std::vector<float> cabinetResponse (int32 length)
    {
        std::vector<float> h (static_cast<size_t> (length));
        for (int32 i = 0; i < length; ++i)
            h[size_t (i)] = std::exp (-float (i) / 40.0f) * std::cos (0.2f * float (i));
        return h;
    }
}

TEST (RadialIR4DCabinetProcessorTest, CentrePlaysTheCentreResponse)
{
    auto* grid = embeddedGrid();
    ASSERT_NE (grid, nullptr);
    auto processor = makeProcessor (44100.0f);

    EXPECT_EQ (processor->getRadius(), 0.0f);
    EXPECT_EQ (processor->getAngle(), 0.0f);
    // Radius 0 puts the whole weight on corner 0, so the expected response is slot 0 itself and no
    // interpolation enters the comparison.
    EXPECT_EQ (processor->getCell().weights[0], 1.0f);

    const float* centre = grid->irs[0];
    const std::vector<float> expected (centre, centre + grid->ns);
    expectSameResponse (processor->getEngine().latestTaps(), expected, 1.0e-6f, "centre");
    EXPECT_EQ (processor->getEngine().delayMs, 0.0f);
    EXPECT_EQ (processor->getEngine().inputLevel, 1.0f);
}

TEST (RadialIR4DCabinetProcessorTest, AdoptedGridBringsItsRenderSettings)
{
    // Construction leaves the grid's render settings aside (no distance delay, level 1); setGrid
    // takes them: delay (zmax - zmin) z / 343.1 m/s, level 10^(-0.05 (rGain radius + zGain z +
    // wGain w)) with each gain 10^(0.05 x its setting).
    auto* full = embeddedGrid();
    RadialIR4DCabinetGrid adopted (full->nc, full->na, full->nd, full->nr, full->ns, full->sr);
    // Only the pointers are copied, so both grids share the same samples and differ just in the
    // render settings below.
    for (int64 slot = 0; slot < adopted.getNumSlots(); ++slot)
        adopted.irs[size_t (slot)] = full->irs[size_t (slot)];
    adopted.sdd = true;
    adopted.zmin = 0.01f;
    adopted.zmax = 0.05f;
    adopted.rgl = 6.0f;

    auto processor = makeProcessor (44100.0f);
    EXPECT_EQ (processor->getEngine().delayFunction, &DelayMixer<float>::processSampleFractional);
    processor->setZ (1.0f);
    processor->setMicPosition (0.5f, 0.0f);
    // Moving away from the origin first makes the next two checks meaningful: even at z = 1 and
    // radius 0.5 the construction-time grid gives no delay and level 1.
    processor->updateImpulseResponse();
    EXPECT_EQ (processor->getEngine().delayMs, 0.0f);
    EXPECT_EQ (processor->getEngine().inputLevel, 1.0f);

    // No updateImpulseResponse follows, so setGrid itself has to apply the new delay and level to
    // the position already set.
    processor->setGrid (&adopted);
    EXPECT_NEAR (processor->getEngine().delayMs, 0.05f / 343.1f * 1000.0f, 1.0e-5f);
    const float rGain = std::pow (10.0f, 0.3f);
    // By numbers: 10^0.3 = 1.995, times radius 0.5 is 0.998, plus 1 for z is 1.998, so the level
    // is 10^-0.0999, about 0.795. W is 0 and adds nothing.
    EXPECT_NEAR (processor->getEngine().inputLevel, std::pow (10.0f, -0.05f * (rGain * 0.5f + 1.0f + 0.0f)), 1.0e-5f);
}

TEST (RadialIR4DCabinetProcessorTest, PositionsSelectTheirCells)
{
    // Tolerance: single-precision rounding of the position arithmetic.
    struct Case
    {
        float x, y, z, w;
        float radius, angle;
        int32 rHi, sLo, zSlot, wSlot;   // the corner holding the weight: radius index rHi (fraction 1)
        float sideFraction;             // weight on the high side neighbour
        int32 zLo, zHi;
        float zFraction;
    };

    // Angles count in turns: x = -1 is 0.5, y = 1 is 0.25. The radius runs over indices 0 to 6 and
    // Z over 0 to 2. A coordinate at its upper end uses the last interval with fraction 1 (radius
    // 5 to 6, Z 1 to 2), so no index passes the end of the grid.
    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 6, 0, 0, 0, 0.0f, 0, 1, 0.0f },      // R06
        { -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 6, 1, 0, 0, 0.0f, 0, 1, 0.0f },     // L06
        { 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.25f, 6, 0, 0, 0, 0.5f, 0, 1, 0.0f },     // half of each side
        { 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.125f, 6, 0, 0, 0, 0.25f, 0, 1, 0.0f },   // radius clamped
        { 1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 6, 0, 1, 0, 0.0f, 1, 2, 0.0f },      // Z index 1 alone
        { 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 6, 0, 2, 0, 0.0f, 1, 2, 1.0f },      // Z index 2 alone
    };

    auto processor = makeProcessor (44100.0f);

    for (const auto& c : cases)
    {
        processor->setZ (c.z);
        processor->setW (c.w);
        processor->setMicPosition (c.x, c.y);
        const auto& cell = processor->getCell();

        EXPECT_NEAR (cell.radius, c.radius, 1.0e-6f) << c.x << ", " << c.y;
        EXPECT_NEAR (cell.angle, c.angle, 1.0e-6f) << c.x << ", " << c.y;
        EXPECT_EQ (cell.rLo, 5);
        EXPECT_EQ (cell.rHi, c.rHi);
        EXPECT_EQ (cell.sLo, c.sLo);
        EXPECT_EQ (cell.zLo, c.zLo);
        EXPECT_EQ (cell.zHi, c.zHi);

        // Weight table: radius fraction 1, the side fraction and the Z fraction as listed.
        for (int32 corner = 0; corner < 16; ++corner)
        {
            // The corner number is a bit mask: bit 0 takes the high radius, bit 1 the high side,
            // bit 2 the high Z, bit 3 the high W. For (0, 1), corner 3 expects 1 x 0.5 x 1 x 1 =
            // 0.5. Corners with bit 3 expect 0 because w is 0 in each case.
            const float fr = (corner & 1) != 0 ? 1.0f : 0.0f;
            const float fs = (corner & 2) != 0 ? c.sideFraction : 1.0f - c.sideFraction;
            const float fz = (corner & 4) != 0 ? c.zFraction : 1.0f - c.zFraction;
            const float fw = (corner & 8) != 0 ? 0.0f : 1.0f;
            EXPECT_NEAR (cell.weights[corner], fr * fs * fz * fw, 1.0e-6f) << c.x << ", " << c.y << " corner " << corner;
        }
    }

    // x = -0.4, y = 0 (the store's rendering position): radius indices 2 and 3, weights 0.6 and 0.4.
    processor->setZ (0.0f);
    // Radius 0.4 times 6 intervals is 2.4: index 2 with fraction 0.4. Z had to go back to 0 first,
    // since the last case left it at 1, which would move the weight to corners 4 and 5.
    processor->setMicPosition (-0.4f, 0.0f);
    EXPECT_EQ (processor->getCell().rLo, 2);
    EXPECT_EQ (processor->getCell().sLo, 1);
    EXPECT_NEAR (processor->getCell().weights[0], 0.6f, 1.0e-5f);
    EXPECT_NEAR (processor->getCell().weights[1], 0.4f, 1.0e-5f);
}

TEST (RadialIR4DCabinetProcessorTest, ResponseEqualsTheDirectComputation)
{
    // The table's order of operations (convolve and convert each grid response, then weight)
    // against the direct one, for a table of positions, two cabinet responses and three rates.
    // Tolerance: 1e-5 of the response's peak.
    auto* grid = embeddedGrid();
    struct Position { float x, y, z, w; };
    const Position positions[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f, 0.0f }, { -1.0f, 0.0f, 0.5f, 1.0f }, { 0.0f, 1.0f, 1.0f, 0.5f },
        { 0.37f, -0.21f, 0.3f, 0.8f }, { -0.55f, 0.61f, 0.71f, 0.2f }, { 0.05f, -0.9f, 0.99f, 0.01f },
    };

    // 44100 Hz is the grid's own rate and covers the path without conversion; the other two go
    // through the resampler.
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        auto processor = makeProcessor (fs);
        processor->setBlockSize (64);

        // The unit pass has to come first: the processor keeps a cabinet response once it is set,
        // and nothing in this loop takes it away again.
        for (bool withCabinet : { false, true })
        {
            const auto cabinet = withCabinet ? cabinetResponse (300) : unitImpulse();
            if (withCabinet)
                processor->setCabinetResponse (cabinet.data(), int32 (cabinet.size()));

            for (const auto& p : positions)
            {
                processor->setZ (p.z);
                processor->setW (p.w);
                processor->setMicPosition (p.x, p.y);
                processor->updateImpulseResponse();

                // The reference takes the cell from the processor, so this compares only the
                // arithmetic on the taps; the choice of cell is covered by
                // PositionsSelectTheirCells. The two orders can agree because interpolation,
                // convolution and rate conversion are all linear.
                const auto reference = directResponse (*grid, processor->getCell(), cabinet, fs);
                const std::string what = "fs " + std::to_string (fs) + (withCabinet ? " cabinet" : " unit") + " at "
                                       + std::to_string (p.x) + ", " + std::to_string (p.y) + ", " + std::to_string (p.z) + ", " + std::to_string (p.w);
                expectSameResponse (processor->getEngine().latestTaps(), reference, 1.0e-5f, what.c_str());
            }
        }
    }
}

TEST (RadialIR4DCabinetProcessorTest, OtherRatesConvertTheWholeResponse)
{
    auto processor = makeProcessor (44100.0f);
    // Starting at the grid's rate and switching afterwards tests the rebuild in setSampleRate, not
    // just construction at another rate.
    processor->setSampleRate (48000.0f);
    ASSERT_NE (processor->getResponseTable(), nullptr);
    // 2048 x 48000 / 44100 = 2229.1, truncated to 2229, plus one.
    EXPECT_EQ (processor->getResponseTable()->getResponseLength(), 2230);
    EXPECT_EQ (processor->getResponseTable()->getSampleRate(), 48000.0f);

    // The scale: without the factor 44100 / 48000 the converted response would be 8.8 % louder
    // (more samples per second); with it the level at a given frequency is kept. Tolerance 1 %.
    auto* grid = embeddedGrid();
    // One DFT bin at an arbitrary frequency, deliberately not divided by the length: the sum grows
    // with the number of samples per second, which is how a missing scale factor would show.
    auto levelAt = [] (const float* h, int32 length, double hz, double fs)
    {
        double re = 0.0, im = 0.0;
        for (int32 i = 0; i < length; ++i)
        {
            re += h[i] * std::cos (2.0 * 3.14159265358979 * hz * i / fs);
            im -= h[i] * std::sin (2.0 * 3.14159265358979 * hz * i / fs);
        }
        return std::hypot (re, im);
    };

    // Read without a call to updateImpulseResponse: the rate change alone must have published the
    // converted taps.
    const auto converted = processor->getEngine().latestTaps();
    for (double hz : { 500.0, 1000.0, 3000.0 })
    {
        const double original = levelAt (grid->irs[0], grid->ns, hz, 44100.0);
        EXPECT_NEAR (levelAt (converted.data(), int32 (converted.size()), hz, 48000.0) / original, 1.0, 0.01) << hz << " Hz";
    }

    processor->setSampleRate (96000.0f);
    EXPECT_EQ (processor->getResponseTable()->getResponseLength(), int32 (2048.0f * (96000.0f / 44100.0f)) + 1);
}

TEST (RadialIR4DCabinetProcessorTest, RenderRestoresThePositionAndTheUnitCabinetResponse)
{
    auto* grid = embeddedGrid();
    auto processor = makeProcessor (44100.0f);
    processor->setZ (0.7f);
    processor->setMicPosition (0.2f, -0.3f);
    const auto cabinet = cabinetResponse (100);
    processor->setCabinetResponse (cabinet.data(), int32 (cabinet.size()));
    // Taken before the detour to the rendering position below, so it holds what render has to
    // bring back.
    const float posX = processor->getPosX(), posY = processor->getPosY();

    // The source is the grid response at the rendering position itself: the quotient is flat.
    processor->setZ (0.0f);
    processor->setMicPosition (-0.4f, 0.0f);
    // directResponse needs a cell, so the processor is moved to the rendering position just to
    // read it, then moved back before render is called.
    const auto source = directResponse (*grid, processor->getCell(), unitImpulse(), 44100.0f);
    processor->setZ (0.7f);
    processor->setMicPosition (0.2f, -0.3f);

    std::vector<float> destination (static_cast<size_t> (grid->ns), 99.0f);
    // The last four arguments are the rendering position x, y, z and w. They match the position
    // the source was computed for, which is what makes the quotient flat.
    processor->render (destination.data(), source.data(), int32 (source.size()), -0.4f, 0.0f, 0.0f, 0.0f);

    EXPECT_EQ (processor->getPosX(), posX);
    EXPECT_EQ (processor->getPosY(), posY);
    EXPECT_EQ (processor->getZ(), 0.7f);
    EXPECT_EQ (processor->getW(), 0.0f);
    // Render drops the 100-tap cabinet response set above and leaves the 64-tap unit impulse,
    // unlike the position, which comes back unchanged.
    EXPECT_EQ (processor->getCabinetResponse().getImpulseLength(), 64);
    EXPECT_EQ (processor->getCabinetResponse().getImpulseResponse()[0], 1.0f);

    // The engine plays the restored position with the unit cabinet response.
    expectSameResponse (processor->getEngine().latestTaps(), directResponse (*grid, processor->getCell(), unitImpulse(), 44100.0f), 1.0e-5f, "restored");

    OouraFFTProcessor fft (grid->ns);
    std::vector<float> packed (static_cast<size_t> (grid->ns + 2));
    fft.forward (destination.data(), packed.data());
    // Magnitude 1 in each bin means source and grid response cancelled. Bin 0 is left out, as DC
    // is not expected to be flat.
    for (int32 k = 1; k <= grid->ns / 2; ++k)
        ASSERT_NEAR (std::hypot (packed[size_t (2 * k)], packed[size_t (2 * k + 1)]), 1.0f, 1.0e-2f) << "bin " << k;
}

TEST (RadialIR4DCabinetProcessorTest, CabinetResponseKeepsItsAudibleTaps)
{
    auto processor = makeProcessor (44100.0f);

    std::vector<float> mostlyQuiet (2048, 0.0f);
    for (int32 i = 0; i < 48; ++i)
        mostlyQuiet[size_t (i)] = 0.5f;
    // 0.9e-6 lies just under the 1e-6 trimming limit, so these 2000 taps count as silent although
    // none of them is zero.
    for (int32 i = 48; i < 2048; ++i)
        mostlyQuiet[size_t (i)] = 0.9e-6f;
    processor->setCabinetResponse (mostlyQuiet.data(), 2048);
    // 48 taps are audible but 64 are kept, so the length is not cut right at the last audible tap.
    // The 10-tap response below stays at 10: it is never padded beyond what was given.
    EXPECT_EQ (processor->getCabinetResponse().getImpulseLength(), 64);

    const auto ten = cabinetResponse (10);
    processor->setCabinetResponse (ten.data(), 10);
    EXPECT_EQ (processor->getCabinetResponse().getImpulseLength(), 10);

    // Longer than ns: cut to ns.
    const auto longer = cabinetResponse (5000);
    // A constant 0.25 has no quiet tail, so only the limit of ns = 2048 taps can shorten it.
    std::vector<float> loud (5000, 0.25f);
    processor->setCabinetResponse (loud.data(), 5000);
    EXPECT_EQ (processor->getCabinetResponse().getImpulseLength(), 2048);
}

TEST (RadialIR4DCabinetProcessorTest, OnlyChangedInputsRecompute)
{
    auto processor = makeProcessor (48000.0f);
    processor->setBlockSize (64);
    std::vector<float> in (64, 0.0f), out (64);
    // The first block settles whatever construction and setBlockSize left pending, so the count
    // read next is a steady starting point.
    processor->processMonoToMono (in.data(), out.data(), 64);
    auto& engine = processor->getEngine();
    const int before = engine.publishes.load();

    // Unchanged: a block, a reset, the same position again.
    processor->processMonoToMono (in.data(), out.data(), 64);
    processor->reset();
    // The origin is the position the processor starts at, so setting it again must not count as a
    // change.
    processor->setMicPosition (0.0f, 0.0f);
    processor->processMonoToMono (in.data(), out.data(), 64);
    EXPECT_EQ (engine.publishes.load(), before);

    // Four coordinates in one block: one recomputation.
    processor->setMicPosition (0.3f, 0.4f);
    processor->setZ (0.2f);
    processor->setW (0.9f);
    processor->processMonoToMono (in.data(), out.data(), 64);
    // Exactly one more: the setters only note the new position, and the block does the work once
    // for all of them.
    EXPECT_EQ (engine.publishes.load(), before + 1);
}

TEST (RadialIR4DCabinetProcessorTest, TwoCoresShareOneTable)
{
    auto a = makeProcessor (48000.0f), b = makeProcessor (48000.0f);
    // Sharing is set up before either processor gets its cabinet response, so the tables for that
    // response are looked up with sharing in place.
    a->shareResponseTables (*b);

    const auto cabinet = cabinetResponse (300);
    a->setCabinetResponse (cabinet.data(), int32 (cabinet.size()));
    b->setCabinetResponse (cabinet.data(), int32 (cabinet.size()));
    a->updateImpulseResponse();
    b->updateImpulseResponse();
    ASSERT_NE (a->getResponseTable(), nullptr);
    // Equal pointers mean one table in memory. Grid, rate and cabinet response are the same for
    // both, so the second update must pick up what the first one built.
    EXPECT_EQ (a->getResponseTable(), b->getResponseTable());

    // A different response on one of them is its own table again.
    const auto other = cabinetResponse (90);
    b->setCabinetResponse (other.data(), int32 (other.size()));
    b->updateImpulseResponse();
    EXPECT_NE (a->getResponseTable(), b->getResponseTable());
}

TEST (RadialIR4DCabinetProcessorTest, WildPositionsAreClamped)
{
    auto processor = makeProcessor (44100.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    processor->setMicPosition (5.0f, -7.0f);
    processor->setZ (3.0f);
    processor->setW (-2.0f);
    EXPECT_EQ (processor->getRadius(), 1.0f);
    EXPECT_EQ (processor->getZ(), 1.0f);
    EXPECT_EQ (processor->getW(), 0.0f);
    // x and y are clamped to 1 and -1 before the angle is taken: that direction is 315 degrees, or
    // 0.875 turns. The raw (5, -7) would give about 0.849.
    EXPECT_NEAR (processor->getAngle(), 0.875f, 1.0e-6f);

    // NaN passes through ordinary min and max comparisons unpredictably, so it is expected to
    // become 0, while infinity goes to the upper limit 1.
    processor->setMicPosition (nan, nan);
    processor->setZ (nan);
    processor->setW (std::numeric_limits<float>::infinity());
    processor->updateImpulseResponse();
    EXPECT_EQ (processor->getRadius(), 0.0f);
    EXPECT_EQ (processor->getZ(), 0.0f);
    EXPECT_EQ (processor->getW(), 1.0f);

    // One NaN weight would spoil every tap it multiplies, so finite taps show that none reached
    // the interpolation.
    for (float v : processor->getEngine().latestTaps())
        ASSERT_TRUE (std::isfinite (v));
}

TEST (RadialIR4DCabinetProcessorTest, UnreadableGridsPlayTheUnitImpulse)
{
    // A grid too small to interpolate, and a full-size one with one empty slot.
    RadialIR4DCabinetGrid tooSmall (1, 2, 3, 3, 64, 44100.0f);
    std::vector<float> samples (64, 0.5f);
    for (int64 slot = 0; slot < tooSmall.getNumSlots(); ++slot)
        tooSmall.irs[size_t (slot)] = samples.data();

    auto* full = embeddedGrid();
    RadialIR4DCabinetGrid holed (full->nc, full->na, full->nd, full->nr, full->ns, full->sr);
    for (int64 slot = 0; slot < holed.getNumSlots(); ++slot)
        holed.irs[size_t (slot)] = full->irs[size_t (slot)];
    // This is the slot that x = 1, y = 0 plays with full weight (radius index 6, side, Z and W all
    // 0), which is why the case below sets x to 1.
    holed.irs[size_t (holed.slotIndex (6, 0, 0, 0))] = nullptr;

    struct Case { const char* what; RadialIR4DCabinetGrid* grid; float x; };
    const Case cases[] = { { "null grid", nullptr, 0.0f }, { "nc below 2", &tooSmall, 0.0f }, { "null slot", &holed, 1.0f } };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor (48000.0f, c.grid);
        processor->setBlockSize (64);
        processor->setMicPosition (c.x, 0.0f);

        std::vector<float> in (64), out (64);
        for (int32 i = 0; i < 64; ++i)
            in[size_t (i)] = std::sin (0.1f * float (i));
        // With the unit impulse in the convolver the block must come out as it went in, without
        // delay, so output and input are compared sample by sample.
        processor->processMonoToMono (in.data(), out.data(), 64);

        for (int32 i = 0; i < 64; ++i)
            ASSERT_NEAR (out[size_t (i)], in[size_t (i)], 1.0e-5f) << c.what << " sample " << i;
    }

    // Away from the empty slot the holed grid plays normally.
    auto processor = makeProcessor (44100.0f, &holed);
    // x = -1 puts all the weight on the opposite side of the grid. More than 64 taps proves a real
    // grid response is playing, since the fallback impulse has no more than 64.
    processor->setMicPosition (-1.0f, 0.0f);
    processor->updateImpulseResponse();
    EXPECT_GT (processor->getEngine().latestTaps().size(), 64u);
}

TEST (RadialIR4DCabinetProcessorTest, MovesChangesAndResetsAllocateNothing)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        auto processor = makeProcessor (fs);
        processor->setBlockSize (64);
        std::vector<float> in (64, 0.25f), out (64);
        // This block runs outside the allocation check, so the first publish is done before
        // counting begins.
        processor->processMonoToMono (in.data(), out.data(), 64);

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

        for (int move = 0; move < 6; ++move)
        {
            // Z maps the range -1 to 1 onto 0 to 1, and W is half of Z, so the moves stay within
            // limits and change all four coordinates.
            const float x = unit (rng), y = unit (rng), z = 0.5f + 0.5f * unit (rng);
            // The setters and the block are checked together because the recomputation a move
            // causes happens inside the block.
            ASSERT_NO_ALLOCATION (processor->setMicPosition (x, y), processor->setZ (z), processor->setW (z * 0.5f),
                                  processor->processMonoToMono (in.data(), out.data(), 64));
        }

        // A new cabinet response: built here (allocating), published by the audio thread.
        const auto cabinet = cabinetResponse (500);
        processor->setCabinetResponse (cabinet.data(), int32 (cabinet.size()));
        // Read after setCabinetResponse returns, so the one extra publish expected below can only
        // come from the audio block.
        const int before = processor->getEngine().publishes.load();
        ASSERT_NO_ALLOCATION (processor->processMonoToMono (in.data(), out.data(), 64));
        EXPECT_EQ (processor->getEngine().publishes.load(), before + 1);

        ASSERT_NO_ALLOCATION (processor->reset(), processor->processMonoToMono (in.data(), out.data(), 64));
    }
}

namespace
{
    /** The stand-in engine with the system's resampler: the reference for the real processor. */
    struct RealResamplerTraits
    {
        using Engine = Vantor::Testing::CabinetTestEngine;
        // Only the resampler is swapped in; the engine stays the recording one, so its taps can be
        // compared directly with those of the real engine.
        static bool resample (const float* s, int32 sl, float* d, int32 dl, float sr, float dr) { return resampleImpulseResponse (s, sl, d, dl, sr, dr); }
    };

    // Returns a copy, so the taps stay valid if the engine later switches convolvers. The two
    // pointers select the vector's range constructor: begin, and begin plus length.
    std::vector<float> tapsInUse (const IRCabinetProcessor<float, 1>& engine)
    {
        const auto& c = engine.getConvolverInUse();
        return { c.getImpulseResponse(), c.getImpulseResponse() + c.getImpulseLength() };
    }
}

TEST (RadialIR4DCabinetProcessorTest, RealEngineAndResamplerPlayTheInterpolatedResponse)
{
    // The system's processor hands the engine exactly what the processor computes with the real
    // resampler, installs the fractional delay, keeps the "Delay" control through moves, and moves
    // without allocating.
    auto* grid = embeddedGrid();

    for (float fs : { 44100.0f, 48000.0f })
    {
        SCOPED_TRACE (fs);
        RadialIR4DCabinetProcessor real (grid, fs, 400.0f, 0.0f, 0.0f);
        RadialIR4DCabinetProcessorT<RealResamplerTraits> reference (grid, fs, 400.0f, 0.0f, 0.0f);
        real.setBlockSize (128);
        reference.setBlockSize (128);

        // Both the active and the standby delay are checked, so the fractional function is in
        // place whichever of the two plays.
        EXPECT_TRUE (real.getEngine().getDelayStage().getActive().getProcessFunction() == &DelayMixer<float>::processSampleFractional);
        EXPECT_TRUE (real.getEngine().getDelayStage().getStandby().getProcessFunction() == &DelayMixer<float>::processSampleFractional);

        std::vector<float> in (128, 0.0f), out (128);
        // Set once, before any move: the delay must still be 2 ms after both positions below.
        real.setDelay (2.0f);

        for (const auto& p : { std::array<float, 4> { 0.0f, 0.0f, 0.0f, 0.0f }, std::array<float, 4> { 0.37f, -0.21f, 0.3f, 0.8f } })
        {
            real.setZ (p[2]);
            real.setW (p[3]);
            real.setMicPosition (p[0], p[1]);
            reference.setZ (p[2]);
            reference.setW (p[3]);
            reference.setMicPosition (p[0], p[1]);
            // The reference processes no blocks, so it has to be updated by hand; the real
            // processor does the same work inside its first block.
            reference.updateImpulseResponse();

            // Enough blocks for the delay's 10 ms fade to end.
            for (int b = 0; b < 8; ++b)
                ASSERT_NO_ALLOCATION (real.processMonoToMono (in.data(), out.data(), 128));

            // Compared without tolerance, lengths included, since both sides should run the same
            // arithmetic. The eight blocks before it are 1024 samples, 21.3 ms at 48 kHz, so the
            // 10 ms fade is over when the active delay is read.
            EXPECT_EQ (tapsInUse (real.getEngine()), reference.getEngine().latestTaps());
            // The delay is rounded up to whole samples: 2 ms is 88.2 samples at 44100 Hz, so 89,
            // and exactly 96 at 48000 Hz.
            EXPECT_EQ (real.getEngine().getDelayStage().getActive().getDelaySamples(), int32 (std::ceil (2.0f * fs / 1000.0f)));
            EXPECT_EQ (real.getEngine().getInputLevel(), reference.getEngine().inputLevel);
        }

        // Switched off again by the control.
        real.setDelay (0.0f);
        // A single block has to be enough here for the active delay to report a mix of 0.
        real.processMonoToMono (in.data(), out.data(), 128);
        EXPECT_EQ (real.getEngine().getDelayStage().getActive().getMix(), 0.0f);
    }
}

TEST (RadialIR4DCabinetProcessorStressTest, CabinetResponseChangesWhileTheMicrophoneMoves)
{
    auto processor = makeProcessor (48000.0f);
    processor->setBlockSize (64);
    std::atomic<bool> done { false };

    // The writer stands for the thread that loads responses, while the test's own thread plays the
    // audio thread and moves the microphone. The two lengths, 200 and 700 taps, make each swap
    // change the size as well as the content.
    std::thread writer ([&]
    {
        const auto a = cabinetResponse (200), b = cabinetResponse (700);
        for (int i = 0; i < 12 && ! done.load(); ++i)
        {
            const auto& h = i % 2 == 0 ? a : b;
            processor->setCabinetResponse (h.data(), int32 (h.size()));
        }
        done.store (true);
    });

    std::vector<float> in (64), out (64);
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    bool finite = true;
    int blocks = 0;

    // Runs until the writer has finished, so the swaps overlap with processing, and for at least
    // 50 blocks in case the writer is quick.
    while (! done.load() || blocks < 50)
    {
        for (int32 i = 0; i < 64; ++i)
            in[size_t (i)] = unit (rng);

        processor->setMicPosition (unit (rng), unit (rng));
        processor->setZ (0.5f + 0.5f * unit (rng));
        processor->processMonoToMono (in.data(), out.data(), 64);
        // The result is collected instead of asserted: an ASSERT would return with the writer
        // still joinable, and destroying such a thread ends the program.
        finite = finite && std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); });
        ++blocks;
    }

    // The writer uses the processor and the flag by reference, so it must have ended before these
    // locals go out of scope.
    writer.join();
    EXPECT_TRUE (finite);
}
