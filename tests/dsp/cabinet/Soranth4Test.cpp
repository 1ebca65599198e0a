#include "support/CabinetTestEngine.h"

#include "dsp/cabinet/Soranth4.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace Vantor;
using Vantor::Testing::embeddedGrid;
using Vantor::Testing::ScopedAllocationCheck;

namespace
{
    std::unique_ptr<Soranth4> makeRenderer (float fs = 44100.0f, int32 block = 128)
    {
        auto renderer = std::make_unique<Soranth4> (embeddedGrid(), fs);
        renderer->setBlockSize (block);
        return renderer;
    }

    std::vector<float> impulse (size_t n)
    {
        std::vector<float> x (n, 0.0f);
        x[0] = 1.0f;
        return x;
    }

    /** Runs x through the renderer mono in blocks. */
    std::vector<float> runMono (Soranth4& renderer, const std::vector<float>& x, int32 block)
    {
        std::vector<float> y (x.size());
        for (size_t i = 0; i < x.size(); i += size_t (block))
            renderer.processMonoToMono (x.data() + i, y.data() + i, int32 (std::min (size_t (block), x.size() - i)));
        return y;
    }

    float peakOf (const std::vector<float>& x)
    {
        float peak = 0.0f;
        for (const float v : x)
            peak = std::max (peak, std::fabs (v));
        return peak;
    }
}

TEST (Soranth4, NewRendererPlaysTheCentreResponseThroughTheWideFilters)
{
    // Reference: the microphone-position processor alone at the centre with the renderer's
    // filters (10 Hz, 22050 Hz). The renderer's peak stage runs at 0 dB in all three bands.
    // Tolerance: 1e-5 of the peak (the three 0 dB sections round in double).
    auto renderer = makeRenderer();
    RadialIR4DCabinetProcessor reference (embeddedGrid(), 44100.0f, 400.0f, 0.0f, 0.0f);
    reference.setBlockSize (128);
    reference.getEngine().setLowPassFrequency (22050.0f);

    for (Soranth4::Core* core : { &renderer->getActiveCore(), &renderer->getStandbyCore() })
    {
        auto& engine = core->getCabinet().getEngine();
        EXPECT_EQ (engine.getHighPassFrequency(), 10.0f);
        EXPECT_EQ (engine.getLowPassFrequency(), 22050.0f);
        EXPECT_EQ (engine.getOutputLevel(), 1.0f);
        EXPECT_EQ (engine.getResonance(), 0.0f);
        EXPECT_FALSE (engine.isPhaseInverted());
        EXPECT_FALSE (core->isLateStageOn());
        EXPECT_TRUE (core->isPeakStageOn());
        for (int32 i = 0; i < 3; ++i)
            EXPECT_EQ (core->getPeakDesign (i).gain, 1.0f);
        EXPECT_EQ (core->getCabinet().getRadius(), 0.0f);
        EXPECT_EQ (core->getCabinet().getCell().weights[0], 1.0f);
        EXPECT_EQ (core->getLateReflections().getConvolver().getDualBlock().getResponseLength(), 18);
    }

    const auto x = impulse (4096);
    const auto y = runMono (*renderer, x, 128);
    std::vector<float> expected (x.size());
    for (size_t i = 0; i < x.size(); i += 128)
        reference.processMonoToMono (x.data() + i, expected.data() + i, 128);

    const float peak = peakOf (expected);
    ASSERT_GT (peak, 0.1f);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], expected[i], 1.0e-5f * peak) << i;
}

TEST (Soranth4, LevelPanningStatusAndLateReflections)
{
    auto renderer = makeRenderer();

    // "Level" at -17 dB: stored normalised, an output gain of 10^-0.85 on both Cores.
    renderer->setParameterUnitValue (Soranth4::levelParameter, -17.0f);
    EXPECT_FLOAT_EQ (renderer->getParameter (Soranth4::levelParameter), (-17.0f + 18.0f) / 36.0f);
    EXPECT_NEAR (renderer->getActiveCore().getCabinet().getEngine().getOutputLevel(), std::pow (10.0f, -0.85f), 1.0e-6f);
    EXPECT_NEAR (renderer->getStandbyCore().getCabinet().getEngine().getOutputLevel(), std::pow (10.0f, -0.85f), 1.0e-6f);

    // Panning: 0.5 halves each output of the mono signal, 0 is all left, 1 all right.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> x (128);
    for (auto& v : x)
        v = d (rng);

    struct Case { float pan, left, right; };
    for (const Case c : { Case { 0.5f, 0.5f, 0.5f }, Case { 0.0f, 1.0f, 0.0f }, Case { 1.0f, 0.0f, 1.0f } })
    {
        auto mono = makeRenderer();
        auto stereo = makeRenderer();
        stereo->setParameter (Soranth4::panningParameter, c.pan);
        std::vector<float> m (128), l (128), r (128);
        mono->processMonoToMono (x.data(), m.data(), 128);
        stereo->processMonoToStereo (x.data(), l.data(), r.data(), 128);

        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_EQ (l[i], m[i] * c.left) << c.pan << " at " << i;
            ASSERT_EQ (r[i], m[i] * c.right) << c.pan << " at " << i;
        }
    }

    // "Status" below 0.5 bypasses both Cores, not the renderer: the input reaches both outputs.
    renderer->setParameter (Soranth4::statusParameter, 0.49f);
    EXPECT_EQ (renderer->getState(), Normal);
    EXPECT_EQ (renderer->getActiveCore().getState(), Bypassed);
    EXPECT_EQ (renderer->getStandbyCore().getState(), Bypassed);
    std::vector<float> l (128), r (128);
    renderer->processMonoToStereo (x.data(), l.data(), r.data(), 128);
    EXPECT_EQ (l, x);
    EXPECT_EQ (r, x);
    renderer->setParameter (Soranth4::statusParameter, 0.5f);
    EXPECT_EQ (renderer->getActiveCore().getState(), Normal);

    // "Late Reflections" 1: the stage runs at wet level 0.5 and adds the velvet tail.
    auto dry = makeRenderer();
    auto late = makeRenderer();
    late->setParameter (Soranth4::lateReflectionsParameter, 1.0f);
    EXPECT_TRUE (late->getActiveCore().isLateStageOn());
    EXPECT_EQ (late->getActiveCore().getLateReflections().getWetLevel(), 0.5f);
    const auto a = runMono (*dry, impulse (1024), 128);
    const auto b = runMono (*late, impulse (1024), 128);
    EXPECT_NE (a, b);
    late->setParameter (Soranth4::lateReflectionsParameter, 0.0f);
    EXPECT_FALSE (late->getActiveCore().isLateStageOn());
}

TEST (Soranth4, MovesCrossfadeAndWaitForARunningFade)
{
    auto renderer = makeRenderer (44100.0f, 512);
    auto& crossfader = renderer->getCrossfader();
    EXPECT_EQ (crossfader.getCrossfadeLength(), int32 (std::ceil (200.0 * 44100.0 / 1000.0)));   // 8820
    EXPECT_EQ (crossfader.getNumRegisteredParameters(), 4);

    std::vector<float> in (512, 0.1f), out (512);
    Soranth4::Core* first = &renderer->getActiveCore();

    // "X" only posts; the next block sets it on the standby Core and starts the fade.
    renderer->setParameter (Soranth4::xParameter, 0.8f);
    EXPECT_EQ (first->getParameter (Soranth4::xParameter), 0.5f);
    renderer->processMonoToMono (in.data(), out.data(), 512);
    EXPECT_TRUE (crossfader.isFading());
    EXPECT_FLOAT_EQ (renderer->getStandbyCore().getParameter (Soranth4::xParameter), 0.8f);
    EXPECT_NEAR (renderer->getStandbyCore().getCabinet().getRadius(), 0.6f, 1.0e-6f);

    // A second move during the fade waits for its end.
    renderer->setParameter (Soranth4::xParameter, 0.2f);
    int32 processed = 512;
    while (crossfader.isFading())
    {
        EXPECT_FLOAT_EQ (renderer->getStandbyCore().getParameter (Soranth4::xParameter), 0.8f);
        renderer->processMonoToMono (in.data(), out.data(), 512);
        processed += 512;
    }

    EXPECT_EQ (processed, 18 * 512);   // the first block after 8820 samples ends it
    EXPECT_NE (&renderer->getActiveCore(), first);
    EXPECT_FLOAT_EQ (renderer->getActiveCore().getParameter (Soranth4::xParameter), 0.8f);
    EXPECT_FLOAT_EQ (first->getParameter (Soranth4::xParameter), 0.8f);

    renderer->processMonoToMono (in.data(), out.data(), 512);
    EXPECT_TRUE (crossfader.isFading());
    EXPECT_FLOAT_EQ (renderer->getStandbyCore().getParameter (Soranth4::xParameter), 0.2f);
}

TEST (Soranth4, RenderUsesTheUnitPositionOfTheNormalisedValues)
{
    // (0.3, 0.5) is X = -0.4, Y = 0: the processor's own render there, within float rounding of
    // the conversion; the renderer's Cores keep their position.
    auto* grid = embeddedGrid();
    Soranth4 renderer (grid, float (grid->sr));
    RadialIR4DCabinetProcessor reference (grid, float (grid->sr), 400.0f, 0.0f, 0.0f);

    const float* measured = grid->irs[size_t (grid->slotIndex (4, 0, 1, 1))];
    std::vector<float> source (measured, measured + grid->ns);
    std::vector<float> rendered (size_t (grid->ns)), expected (size_t (grid->ns));

    renderer.render (rendered.data(), source.data(), grid->ns, 0.3f, 0.5f, 0.0f, 0.0f);
    reference.render (expected.data(), source.data(), grid->ns, -0.4f, 0.0f, 0.0f, 0.0f);

    const float peak = peakOf (expected);
    ASSERT_GT (peak, 0.0f);
    for (int32 i = 0; i < grid->ns; ++i)
        ASSERT_NEAR (rendered[size_t (i)], expected[size_t (i)], 1.0e-4f * peak) << i;

    EXPECT_EQ (renderer.getActiveCore().getCabinet().getRadius(), 0.0f);
    EXPECT_EQ (renderer.getActiveCore().getCabinet().getCabinetResponse().getImpulseLength(), 64);

    // A range set on the renderer reaches both Cores, and render maps through it.
    ParameterRange narrow;
    narrow.minimum = -0.5f;
    narrow.maximum = 0.5f;
    renderer.setParameterRange (Soranth4::xParameter, narrow);
    EXPECT_EQ (renderer.getActiveCore().getParameterRange (Soranth4::xParameter), narrow);
    EXPECT_EQ (renderer.getStandbyCore().getParameterRange (Soranth4::xParameter), narrow);
    renderer.render (rendered.data(), source.data(), grid->ns, 0.1f, 0.5f, 0.0f, 0.0f);   // X = -0.4 again
    for (int32 i = 0; i < grid->ns; ++i)
        ASSERT_NEAR (rendered[size_t (i)], expected[size_t (i)], 1.0e-4f * peak) << i;
}

TEST (Soranth4, CabinetResponseReachesBothCores)
{
    auto renderer = makeRenderer();
    std::vector<float> cabinet (300);
    for (size_t i = 0; i < cabinet.size(); ++i)
        cabinet[i] = std::exp (-float (i) / 30.0f) * std::cos (0.3f * float (i));

    renderer->setCabinetIR (cabinet.data(), int32 (cabinet.size()));

    for (Soranth4::Core* core : { &renderer->getActiveCore(), &renderer->getStandbyCore() })
    {
        const auto& held = core->getCabinet().getCabinetResponse();
        ASSERT_EQ (held.getImpulseLength(), 300);
        EXPECT_TRUE (std::equal (cabinet.begin(), cabinet.end(), held.getImpulseResponse()));
    }

    // Both Cores hold one table between them (a reset takes it on both).
    renderer->reset();
    EXPECT_EQ (renderer->getActiveCore().getCabinet().getResponseTable(), renderer->getStandbyCore().getCabinet().getResponseTable());
}

TEST (Soranth4, MovesFadeEndsAndResetsAllocateNothing)
{
    for (const float fs : { 44100.0f, 48000.0f })
    {
        auto renderer = makeRenderer (fs, 64);
        renderer->setParameter (Soranth4::lateReflectionsParameter, 1.0f);
        renderer->setParameter (Soranth4::peak2GainParameter, 0.8f);
        std::vector<float> in (64, 0.25f), l (64), r (64);
        renderer->processMonoToStereo (in.data(), l.data(), r.data(), 64);

        // A move in each of X, Y, Z and W, through a whole fade (its end recomputes the other Core
        // and resets it), then a reset.
        renderer->setParameter (Soranth4::xParameter, 0.9f);
        renderer->setParameter (Soranth4::yParameter, 0.3f);
        renderer->setParameter (Soranth4::zParameter, 0.6f);
        renderer->setParameter (Soranth4::wParameter, 0.7f);

        for (int b = 0; b < 160; ++b)
            ASSERT_NO_ALLOCATION (renderer->processMonoToStereo (in.data(), l.data(), r.data(), 64));

        EXPECT_FALSE (renderer->getCrossfader().isFading());
        EXPECT_FLOAT_EQ (renderer->getActiveCore().getCabinet().getZ(), 0.6f);
        EXPECT_FLOAT_EQ (renderer->getStandbyCore().getCabinet().getW(), 0.7f);

        ASSERT_NO_ALLOCATION (renderer->reset(), renderer->processMonoToStereo (in.data(), l.data(), r.data(), 64),
                              renderer->processMonoToMono (in.data(), l.data(), 64));

        for (const float v : l)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (Soranth4Stress, EveryParameterMovesWhileTheAudioThreadProcesses)
{
    // The parameter thread moves all 22 parameters (the position ones through the crossfader's
    // hand-over, the others straight into both Cores) while the audio thread runs blocks inside
    // the allocation checker. The output must stay finite and bounded: the largest settings
    // (18 dB level, three 18 dB peaks, resonance, late reflections of magnitude sum 50) can lift
    // a 0.5 input into the hundreds of thousands at most, never further.
    auto renderer = makeRenderer (48000.0f, 64);
    std::atomic<bool> done { false }, allocated { false }, wild { false };
    std::atomic<int64> blocks { 0 };

    std::thread audio ([&]
    {
        std::vector<float> in (64), l (64), r (64);
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);

        while (! done.load())
        {
            for (auto& v : in)
                v = d (rng);

            ScopedAllocationCheck check;
            renderer->processMonoToStereo (in.data(), l.data(), r.data(), 64);
            check.stop();

            if (! check.isClean())
                allocated = true;

            for (size_t i = 0; i < l.size(); ++i)
                if (! std::isfinite (l[i]) || ! std::isfinite (r[i]) || std::fabs (l[i]) > 1.0e6f || std::fabs (r[i]) > 1.0e6f)
                    wild = true;

            blocks.fetch_add (1);
        }
    });

    std::mt19937 rng (12);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    std::uniform_int_distribution<int32> index (0, Soranth4::numParameters - 1);

    for (int i = 0; i < 3000 || blocks.load() < 400; ++i)
    {
        const int32 p = index (rng);
        // Keep the unit mostly running, so that the Cores are exercised.
        const float v = p == Soranth4::statusParameter ? (value (rng) < 0.9f ? 1.0f : 0.0f) : value (rng);
        renderer->setParameter (p, v);

        if (i % 16 == 0)
            std::this_thread::yield();
    }

    done = true;
    audio.join();
    EXPECT_FALSE (allocated.load());
    EXPECT_FALSE (wild.load());
}
