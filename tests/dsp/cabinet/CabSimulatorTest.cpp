/*
 * Checks a cabinet unit that plays one of two engines, a renderer for the built-in cabinets or a
 * convolver for a user's file, and the process-wide store the built-in responses come from. The
 * store tests compare its contents with fixed tables and with fresh renders. The unit tests mostly
 * set up a second engine by hand, send both the same noise in blocks and demand bit-equal output,
 * so a change to the arithmetic on one side alone fails. Choices made through metadata or a
 * selection are read back after a block has been processed, because that is when the engines take
 * them up; a rate change is the exception.
 */
#include "dsp/cabinet/CabSimulator.h"

#include "support/AllocationChecker.h"
#include "support/AudioFileImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Vantor;
using namespace Vantor::Testing;

namespace
{
    using Store = CabSimulator::CabinetHandler;

    // Creates the folder on the first call and returns the same one afterwards, so files written
    // by different tests share one folder with a unique name and a parallel run of this program
    // gets another.
    const std::filesystem::path& scratchFolder()
    {
        static const std::filesystem::path folder = []
        {
            // mkdtemp overwrites the six X characters in place, which is why the pattern is a
            // mutable string and why the path is built from it only after the call.
            std::string pattern = (std::filesystem::temp_directory_path() / "CabSimulatorTest-XXXXXX").string();
            if (mkdtemp (pattern.data()) == nullptr)
                std::abort();
            return std::filesystem::path (pattern);
        }();

        // Constructed after the folder, hence destroyed before it at exit: the destructor can
        // still read the path it has to remove. Swapping the two statics would break that.
        static const struct Cleanup
        {
            // The error_code overload reports a failed removal instead of throwing, and an
            // exception leaving a destructor would end the process.
            ~Cleanup() { std::error_code e; std::filesystem::remove_all (folder, e); }
        } cleanup;

        return folder;
    }

    /** A 32-bit float mono WAV of a decaying pseudo-random response. */
    std::string writeResponseFile (const std::string& name, uint32 frames, uint32 rate)
    {
        // Fills the samples from a fixed start state, so every call with the same frame count
        // gives the same response and a test can load it twice and compare exactly.
        std::vector<float> x (frames);
        uint32 state = 4321u;
        for (uint32 i = 0; i < frames; ++i)
        {
            // A linear congruential step that relies on unsigned wrap-around modulo 2^32. From
            // 4321 the first state is 3911349452.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state convert to float without rounding, giving a value in
            // [-0.5, 0.5) before the decay. The first state gives 15278708 / 16777216 - 0.5, about
            // 0.411. The decay reaches 1/e at frame 900, so a 3000-frame response ends near 4 % of
            // its starting envelope.
            x[i] = (float (state >> 8) / float (1u << 24) - 0.5f) * std::exp (-float (i) / 900.0f);
        }

        // Format tag 3 is IEEE float in a WAV header. The tag, the 32 bits and the single channel
        // have to agree with the arguments given to encode below, or the header would describe
        // other data than follows it.
        WaveFileLayout layout;
        layout.formatTag = 3;
        layout.bits = 32;
        layout.channels = 1;
        layout.rate = rate;
        const Bytes bytes = makeWave (layout, encode ({ x }, Container::wave, 32, true));

        const std::string path = (scratchFolder() / name).string();
        // The stream is closed when the function returns, so the file is complete by the time the
        // caller loads it.
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
        return path;
    }

    // The samples lie in [-0.5, 0.5) and repeat for a given seed within one build. The standard
    // leaves the distribution's algorithm open, so they may differ between standard libraries; the
    // tests therefore compare two runs on the same noise and store no expected samples.
    std::vector<float> noise (size_t n, uint32 seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        std::vector<float> x (n);
        for (auto& v : x)
            v = d (rng);
        return x;
    }

    // Feeds x to the unit in consecutive blocks and keeps the unit's state between them and
    // between calls. The last block is whatever remains: 22050 samples in blocks of 256 make 86
    // full blocks and one of 34. Exact comparisons need both units to start from the same state.
    template <typename Unit>
    std::vector<float> runMono (Unit& unit, const std::vector<float>& x, int32 block)
    {
        std::vector<float> y (x.size());
        for (size_t i = 0; i < x.size(); i += size_t (block))
            unit.processMonoToMono (x.data() + i, y.data() + i, int32 (std::min (size_t (block), x.size() - i)));
        return y;
    }

    // The largest magnitude, whatever its sign; 0 for an empty range.
    float peakOf (const float* x, int32 n)
    {
        float peak = 0.0f;
        for (int32 i = 0; i < n; ++i)
            peak = std::max (peak, std::fabs (x[i]));
        return peak;
    }

    /** The renderer's convolution engine in use (active Core). */
    IRCabinetProcessor<float, 1>& rendererEngine (CabSimulator& cab)
    {
        return cab.getRenderer().getActiveCore().getCabinet().getEngine();
    }
}

//==================================================================================================
TEST (CabinetStoreStress, TwoThreadsAskingAtOnceGetOneInstance)
{
    // Run first in its process (the Stress filter), both threads race the construction.
    Store* seen[2] = {};
    // Each thread writes its own array element, and both are joined before the elements are read,
    // so the only contention is inside getInstance.
    std::thread a ([&] { seen[0] = &Store::getInstance(); });
    std::thread b ([&] { seen[1] = &Store::getInstance(); });
    a.join();
    b.join();
    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_EQ (seen[0], &Store::getInstance());
}

TEST (CabinetStore, TwentyBuiltInCabinetsInOrderWithTheirScale)
{
    const Store& store = Store::getInstance();
    const auto& irs = store.getBuiltInIRs();

    // Keys are gathered in iteration order, which the checks below pin down: position 0 holds "Cab
    // 1", position 19 "Cab 20".
    std::vector<std::string> keys;
    for (const auto& entry : irs)
        keys.push_back (std::string (entry.key.toUTF8()));

    // Has to stop the test on a wrong count, since the peak check further down picks its expected
    // value by position.
    ASSERT_EQ (keys.size(), 20u);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ (keys[i], "Cab " + std::to_string (i + 1));

    struct Expected { const char* key; const char* name; const char* category; int32 length; };
    const Expected table[] = {
        { "Cab 1", "Matching Amp 1", "", 20000 },          { "Cab 3", "Matching Amp 3", "", 20000 },
        { "Cab 4", "6505 H Gain Maxon", "Custom Tones", 1838 }, { "Cab 8", "AC30 Clean Neck", "Custom Tones", 1838 },
        { "Cab 16", "Brennick Clean Live", "Custom Tones", 1838 }, { "Cab 20", "Unleashed", "Custom Tones", 1838 },
    };

    for (const auto& e : table)
    {
        const auto* entry = irs.getEntry (String (e.key));
        ASSERT_NE (entry, nullptr) << e.key;
        EXPECT_EQ (entry->value->name, String (e.name)) << e.key;
        EXPECT_EQ (entry->value->category, String (e.category)) << e.key;
        EXPECT_EQ (entry->value->length, e.length) << e.key;
        EXPECT_EQ (entry->value->sampleRate, 44100.0f) << e.key;
    }

    // The first and third cabinets have an empty category, yet the list holds a single entry: an
    // empty category is not listed as one.
    ASSERT_EQ (store.getCategories().size(), 1);
    EXPECT_EQ (store.getCategories()[0], String ("Custom Tones"));

    // Peaks: exactly 1 after normalising the first three, the stored 0.966 for the others.
    int32 index = 0;
    for (const auto& entry : irs)
    {
        // Position stands for the cabinet number less one, so indices 0 to 2 are "Cab 1" to "Cab
        // 3".
        const float expected = index < 3 ? 1.0f : 0.966f;
        EXPECT_EQ (peakOf (entry.value->samples, entry.value->length), expected) << entry.key.toUTF8();
        ++index;
    }

    struct Lookup { const char* key; bool held; };
    // Lookup is exact: the case of the letters counts, and the numbers just outside 1 to 20 and
    // the empty key are not held.
    for (const Lookup l : { Lookup { "Cab 1", true }, Lookup { "Cab 20", true }, Lookup { "cab 1", false },
                            Lookup { "Cab 21", false }, Lookup { "Cab 0", false }, Lookup { "", false } })
        EXPECT_EQ (store.hasBuiltInIR (String (l.key)), l.held) << l.key;

    EXPECT_EQ (store.getRenderedIR (String ("Cab 21")), nullptr);
}

TEST (CabinetStore, NormalisedResponsesPeakAtOneWhicheverSignTheLargestSampleHas)
{
    // The values are binary fractions, so scaling is exact and the results can be compared with
    // ==. In the first case the largest magnitude is 0.5, so everything doubles: 0.25 becomes 0.5
    // and -0.5 becomes -1, signs kept. The silent case has no peak to divide by and must stay
    // zero; a NaN from 0 / 0 would fail the comparison.
    struct Case { const char* what; std::vector<float> samples; bool normalise; std::vector<float> expected; };
    const Case cases[] {
        { "largest sample negative", { 0.25f, -0.5f, 0.375f, -0.0625f }, true, { 0.5f, -1.0f, 0.75f, -0.125f } },
        { "largest sample positive", { -0.25f, 0.5f, -0.125f }, true, { -0.5f, 1.0f, -0.25f } },
        { "silent", { 0.0f, 0.0f }, true, { 0.0f, 0.0f } },
        { "not normalised", { 0.25f, -0.5f }, false, { 0.25f, -0.5f } },
    };

    for (const auto& c : cases)
    {
        const CabSimulator::BuiltInIR ir (String ("IR"), String(), c.samples.data(), int32 (c.samples.size()), 44100.0f, c.normalise);
        ASSERT_EQ (ir.length, int32 (c.expected.size())) << c.what;
        EXPECT_EQ (std::vector<float> (ir.samples, ir.samples + ir.length), c.expected) << c.what;
    }
}

TEST (CabinetStore, EveryCabinetIsRenderedOnceAtTheStorePosition)
{
    // Each buffer is ns samples under its own key, equal to a render of that cabinet at the
    // normalised position (0.3, 0.5, 0, 0) on a renderer at the grid's rate.
    const Store& store = Store::getInstance();
    RadialIR4DCabinetGrid* grid = store.getCabinetGrid();
    ASSERT_NE (grid, nullptr);
    EXPECT_EQ (store.getRenderedLength(), grid->ns);
    EXPECT_EQ (grid->ns, 2048);

    // The expected samples come from a separate renderer on the store's own grid, and the
    // comparison below is exact, so the store has to use the same position, rate and arithmetic.
    Soranth4 renderer (grid, float (grid->sr));
    std::vector<float> expected (size_t (grid->ns));
    std::vector<const float*> buffers;

    for (const auto& entry : store.getBuiltInIRs())
    {
        const float* rendered = store.getRenderedIR (entry.key);
        ASSERT_NE (rendered, nullptr) << entry.key.toUTF8();
        buffers.push_back (rendered);

        renderer.render (expected.data(), entry.value->samples, entry.value->length, 0.3f, 0.5f, 0.0f, 0.0f);
        // ASSERT ends the test at the first differing sample; EXPECT could report up to 2048 lines
        // for each cabinet.
        for (int32 i = 0; i < grid->ns; ++i)
            ASSERT_EQ (rendered[i], expected[size_t (i)]) << entry.key.toUTF8() << " at " << i;

        // Two silent buffers would also be equal, so the render must hold some signal as well.
        EXPECT_GT (peakOf (rendered, grid->ns), 0.0f);
    }

    // Twenty distinct buffers.
    std::sort (buffers.begin(), buffers.end());
    // std::unique drops only neighbouring duplicates, hence the sort before it. Reaching the end
    // unchanged means no two keys share a buffer.
    EXPECT_EQ (std::unique (buffers.begin(), buffers.end()), buffers.end());
}

//==================================================================================================
TEST (CabSimulator, NewCabinetPlaysCabinetOneThroughTheRenderer)
{
    // Reference: a renderer set up by hand as the cabinet sets up its own. After the first
    // crossfade (the microphone moves from the centre to 0.3, 0.5) both must agree sample for
    // sample.
    const Store& store = Store::getInstance();
    CabSimulator cab (44100.0f);
    cab.setBlockSize (256);

    EXPECT_FALSE (cab.isIRProcessorActive());
    // The cast makes both sides pointers to the base class, so the comparison is of the same
    // subobject.
    EXPECT_EQ (cab.getActive(), static_cast<AudioProcessor*> (&cab.getRenderer()));
    EXPECT_EQ (cab.getState(), Normal);
    EXPECT_EQ (cab.getMetadata (CabSimulator::internalCabinetKey).getString(), String ("Cab 1"));
    EXPECT_EQ (cab.getMetadata (CabSimulator::irPathKey).getString(), String (""));
    EXPECT_EQ (cab.getMetadata (CabSimulator::ampLockKey).getBool(), false);
    // The normalised form of the -17 dB that the reference below receives as a unit value. As a
    // gain that is 10^(-17/20) = 10^-0.85, about 0.141, which the next line expects at the
    // engine's output.
    EXPECT_FLOAT_EQ (cab.getRenderer().getParameter (Soranth4::levelParameter), 1.0f / 36.0f);
    EXPECT_NEAR (rendererEngine (cab).getOutputLevel(), std::pow (10.0f, -0.85f), 1.0e-6f);
    EXPECT_EQ (cab.getIRProcessor().getHighPassFrequency(), 20.0f);
    EXPECT_EQ (cab.getIRProcessor().getLowPassFrequency(), 22050.0f);

    // Block size, level, position, high-pass and response are all set before any audio runs.
    // Leaving one at the renderer's own default would make the two outputs differ.
    Soranth4 reference (store.getCabinetGrid(), 44100.0f);
    reference.setBlockSize (256);
    reference.setParameterUnitValue (Soranth4::levelParameter, -17.0f);
    reference.setParameter (Soranth4::xParameter, 0.3f);
    reference.setParameter (Soranth4::yParameter, 0.5f);
    reference.setParameter (Soranth4::highPassParameter, 0.0f);
    reference.setCabinetIR (store.getRenderedIR (String ("Cab 1")), store.getRenderedLength());

    const auto x = noise (44100 / 2, 3);
    const auto y = runMono (cab, x, 256);
    const auto expected = runMono (reference, x, 256);
    // The vectors are compared whole, so the crossfade itself has to match too, not just the sound
    // after it.
    EXPECT_EQ (y, expected);

    auto& core = cab.getRenderer().getActiveCore();
    // The Core's own coordinates for x = 0.3 and y = 0.5; they are computed, hence the small
    // tolerance.
    EXPECT_NEAR (core.getCabinet().getRadius(), 0.4f, 1.0e-6f);
    EXPECT_NEAR (core.getCabinet().getAngle(), 0.5f, 1.0e-6f);
    const float* cab1 = store.getRenderedIR (String ("Cab 1"));
    const auto& held = cab.getBuiltInTables()->getCabinetResponse (BuiltInCabinet::number (1));
    // Compares as many samples as the prepared response holds, which may be fewer than the stored
    // render has.
    EXPECT_TRUE (std::equal (held.begin(), held.end(), cab1));
    // Pointer equality: the Core plays the table held by the shared set, not a copy of it.
    EXPECT_EQ (core.getCabinet().getResponseTable(), cab.getBuiltInTables()->getTable (BuiltInCabinet::number (1)));
}

TEST (CabSimulator, ModelStatusAndTheEmptyFileEngine)
{
    CabSimulator cab (44100.0f);
    cab.setBlockSize (128);

    struct Model { float value; bool file; };
    // The switch sits at 0.5 inclusive: 0.5 picks the file engine, 0.49 the renderer. The order
    // alternates, so every step after the first has to change the engine.
    for (const Model m : { Model { 0.5f, true }, Model { 0.49f, false }, Model { 1.0f, true }, Model { 0.0f, false } })
    {
        cab.setParameter (CabSimulator::modelParameter, m.value);
        EXPECT_EQ (cab.isIRProcessorActive(), m.file) << m.value;
    }

    // Status below 0.5 passes the input through, whichever engine.
    const auto x = noise (1024, 4);
    // Pass-through must be bit-exact, so with status 0.4 neither engine may colour the signal. The
    // run at 1.0 then shows that the same engine does alter it, without which the first check
    // would prove little.
    for (const float model : { 0.0f, 1.0f })
    {
        cab.setParameter (CabSimulator::modelParameter, model);
        cab.setParameter (CabSimulator::statusParameter, 0.4f);
        EXPECT_EQ (runMono (cab, x, 128), x) << model;
        cab.setParameter (CabSimulator::statusParameter, 1.0f);
        EXPECT_NE (runMono (cab, x, 128), x) << model;
    }

    // The file engine with the empty path: the unit impulse through its 20 Hz and 22050 Hz filters.
    CabSimulator fresh (44100.0f);
    fresh.setBlockSize (128);
    fresh.setParameter (CabSimulator::modelParameter, 1.0f);
    IRCabinetProcessor<float, 1> reference (44100.0f);
    reference.setBlockSize (128);
    reference.setHighPassFrequency (20.0f);
    reference.setLowPassFrequency (22050.0f);
    EXPECT_EQ (runMono (fresh, x, 128), runMono (reference, x, 128));
    // With no file loaded the convolver holds 64 taps. The allocation test further down relies on
    // this length to tell a loaded file from the default.
    EXPECT_EQ (fresh.getIRProcessor().getConvolverInUse().getImpulseLength(), 64);
}

TEST (CabSimulator, FilterParametersMapThroughEachEnginesRange)
{
    // The same normalised value, two engines: the file engine takes this unit's range, the
    // renderer its own.
    struct Case { int32 index; float value; float fileHz; float rendererHz; };
    // Only the ends of the ranges are tried, so the table says nothing about the curve between
    // them. At 0 the high-pass is 20 Hz in the file engine but 10 Hz in the renderer, while at 1
    // the two agree.
    const Case cases[] = {
        { CabSimulator::highPassParameter, 0.0f, 20.0f, 10.0f },
        { CabSimulator::highPassParameter, 1.0f, 400.0f, 400.0f },
        { CabSimulator::lowPassParameter, 0.0f, 4000.0f, 6000.0f },
        { CabSimulator::lowPassParameter, 1.0f, 22050.0f, 22050.0f },
    };

    CabSimulator cab (44100.0f);
    for (const auto& c : cases)
    {
        cab.setParameter (c.index, c.value);
        const bool high = c.index == CabSimulator::highPassParameter;
        const auto& file = cab.getIRProcessor();
        EXPECT_EQ (high ? file.getHighPassFrequency() : file.getLowPassFrequency(), c.fileHz) << c.index << " at " << c.value;

        // The standby Core must carry the same setting, or the filter would jump when a crossfade
        // brings that Core in.
        for (auto* core : { &cab.getRenderer().getActiveCore(), &cab.getRenderer().getStandbyCore() })
        {
            const auto& engine = core->getCabinet().getEngine();
            EXPECT_EQ (high ? engine.getHighPassFrequency() : engine.getLowPassFrequency(), c.rendererHz) << c.index << " at " << c.value;
        }
    }

    cab.setParameter (CabSimulator::resonanceParameter, 0.25f);
    EXPECT_EQ (cab.getIRProcessor().getResonance(), 0.25f);
    EXPECT_EQ (rendererEngine (cab).getResonance(), 0.25f);
}

TEST (CabSimulator, MetadataIsCheckedAndHandedToTheEngines)
{
    const Store& store = Store::getInstance();
    CabSimulator cab (44100.0f);

    // "AmpLock" belongs to the plug-in: refused, left false.
    const Result lock = cab.setMetadata (CabSimulator::ampLockKey, Variant (true));
    // A refusal carries code 0, so ok is the field that tells success from failure, not the code.
    EXPECT_FALSE (lock.ok);
    EXPECT_EQ (lock.message, String ("Unknown Metadata key: AmpLock"));
    EXPECT_EQ (lock.code, 0);
    EXPECT_EQ (cab.getMetadata (CabSimulator::ampLockKey).getBool(), false);

    // "Cab 20": the twentieth render, prepared, in both Cores from the next block.
    ASSERT_TRUE (cab.setMetadata (CabSimulator::internalCabinetKey, Variant (String ("Cab 20"))).ok);
    EXPECT_EQ (cab.getBuiltInCabinet(), BuiltInCabinet::number (20));
    std::vector<float> block (64, 0.0f);
    // The choice reaches the Cores when a block is processed; without this call they would still
    // hold the previous table. Input and output are the same buffer here.
    cab.processMonoToMono (block.data(), block.data(), 64);
    const float* cab20 = store.getRenderedIR (String ("Cab 20"));
    const auto& prepared = cab.getBuiltInTables()->getCabinetResponse (BuiltInCabinet::number (20));
    // The prepared response may be shorter than the 2048-sample render but not under 64 samples.
    // The lower bound matters: the comparison below runs over the prepared length only and would
    // pass on an empty one.
    EXPECT_GE (int32 (prepared.size()), 64);
    EXPECT_LE (int32 (prepared.size()), store.getRenderedLength());
    EXPECT_TRUE (std::equal (prepared.begin(), prepared.end(), cab20));

    for (auto* core : { &cab.getRenderer().getActiveCore(), &cab.getRenderer().getStandbyCore() })
        EXPECT_EQ (core->getCabinet().getResponseTable(), cab.getBuiltInTables()->getTable (BuiltInCabinet::number (20)));

    // A key the store lacks: refused with its message; nothing changes, also on a direct call.
    for (const char* key : { "Cab 21", "cab 20", "" })
    {
        const Result r = cab.setMetadata (CabSimulator::internalCabinetKey, Variant (String (key)));
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.message, String ("Cabinet named '") + String (key) + "' does not exist");
    }
    EXPECT_EQ (cab.getMetadata (CabSimulator::internalCabinetKey).getString(), String ("Cab 20"));
    // This call skips the check in setMetadata. A block is processed before looking, so that a
    // wrongly accepted choice would have had its chance to take effect.
    cab.metadataChanged (CabSimulator::internalCabinetKey, Variant (String ("Cab 99")));
    cab.processMonoToMono (block.data(), block.data(), 64);
    EXPECT_EQ (cab.getPlayingBuiltInCabinet(), BuiltInCabinet::number (20));

    // A missing file is refused with the file check's message.
    const Result missing = cab.setMetadata (CabSimulator::irPathKey, Variant (String ((scratchFolder() / "none.wav").string().c_str())));
    // Only the end of the message is compared, and the path stays empty: a refused file must not
    // replace the stored value.
    EXPECT_FALSE (missing.ok);
    EXPECT_TRUE (missing.message.endsWith (" does not exist"));
    EXPECT_EQ (cab.getMetadata (CabSimulator::irPathKey).getString(), String (""));
}

TEST (CabSimulator, RateChangeReloadsTheFileOrConvertsItsKeptSource)
{
    // The file's 48 kHz differs from both rates used below, so each load needs a conversion.
    const std::string path = writeResponseFile ("rate.wav", 3000, 48000);
    const String value (path.c_str());

    // What the engine should hold at a given rate: the file read by a fresh loader, then passed
    // through a convolver with the block size and threshold that apply in the unit. Comparing the
    // convolver's response rather than the raw taps includes whatever the constructor does to
    // them.
    auto expected = [&] (float rate)
    {
        UserImpulseResponse loader;
        const ImpulseResponseTaps r = loader.read (value, rate);
        const FFTConvolver<float, 1> c (r.taps.data(), int32 (r.taps.size()), 256, r.threshold);
        return std::vector<float> (c.getImpulseResponse(), c.getImpulseResponse() + c.getImpulseLength());
    };

    // Both are computed now because the lambda reads the file, which is deleted further down.
    const auto at44 = expected (44100.0f), at96 = expected (96000.0f);

    CabSimulator cab (44100.0f);
    cab.setBlockSize (256);
    cab.setParameter (CabSimulator::modelParameter, 1.0f);
    ASSERT_TRUE (cab.setMetadata (CabSimulator::irPathKey, Variant (value)).ok);

    std::vector<float> block (256, 0.0f);
    // Runs a block first so that a newly loaded convolver is taken into use, then copies the
    // response it holds.
    auto playing = [&]
    {
        cab.processMonoToMono (block.data(), block.data(), 256);
        const auto& c = cab.getIRProcessor().getConvolverInUse();
        return std::vector<float> (c.getImpulseResponse(), c.getImpulseResponse() + c.getImpulseLength());
    };

    EXPECT_EQ (playing(), at44);
    cab.setSampleRate (96000.0f);
    EXPECT_EQ (cab.getIRProcessor().getSampleRate(), 96000.0f);
    EXPECT_EQ (playing(), at96);

    // With the file gone, the next rate change can only work from data the unit has kept. The
    // result must equal the direct 44.1 kHz load exactly, so converting the 96 kHz taps back down
    // would not do.
    std::filesystem::remove (path);
    cab.setSampleRate (44100.0f);
    EXPECT_EQ (playing(), at44);
    EXPECT_EQ (cab.getMetadata (CabSimulator::irPathKey).getString(), value);
}

TEST (CabSimulator, ProcessingBothEnginesAllocatesNothing)
{
    const std::string path = writeResponseFile ("taken.wav", 20000, 44100);
    CabSimulator cab (48000.0f);
    cab.setSampleRate (48000.0f);
    cab.setBlockSize (64);
    std::vector<float> x (64, 0.2f), y (64);

    for (int b = 0; b < 4; ++b)
        cab.processMonoToMono (x.data(), y.data(), 64);

    // Moves, switches and filter changes (parameter handlers) and the blocks around them.
    for (int step = 0; step < 40; ++step)
    {
        // Runs through 0, 1/7 and so on to 6/7 and starts again at step 7. The engine choice
        // changes every five steps, so the switches fall on different positions.
        const float v = float (step % 7) / 7.0f;
        ASSERT_NO_ALLOCATION (cab.setParameter (CabSimulator::micXParameter, v),
                              cab.setParameter (CabSimulator::micZParameter, 1.0f - v),
                              cab.setParameter (CabSimulator::highPassParameter, v),
                              cab.setParameter (CabSimulator::modelParameter, step % 10 < 5 ? 0.0f : 1.0f),
                              cab.processMonoToMono (x.data(), y.data(), 64),
                              cab.processMonoToMono (x.data(), y.data(), 64));
    }

    // A new file and a new built-in cabinet, loaded on this thread, taken by the next blocks.
    ASSERT_TRUE (cab.setMetadata (CabSimulator::irPathKey, Variant (String (path.c_str()))).ok);
    // Loading happens outside the allocation check, as metadata changes may allocate; only the
    // blocks that take up the result may not.
    ASSERT_TRUE (cab.setMetadata (CabSimulator::internalCabinetKey, Variant (String ("Cab 7"))).ok);
    for (const float model : { 1.0f, 0.0f })
    {
        cab.setParameter (CabSimulator::modelParameter, model);
        ASSERT_NO_ALLOCATION (cab.processMonoToMono (x.data(), y.data(), 64), cab.reset(), cab.processMonoToMono (x.data(), y.data(), 64));
    }

    // More than the 64 taps of the default response, so the file really was taken into use.
    EXPECT_EQ (cab.getIRProcessor().getConvolverInUse().getImpulseLength() > 64, true);

    // A block longer than the prepared size runs in slices.
    std::vector<float> longIn (1000, 0.1f), longOut (1000);
    // 1000 is no multiple of the prepared 64: fifteen full slices cover 960 samples and leave 40,
    // so a short last slice is exercised too.
    ASSERT_NO_ALLOCATION (cab.processMonoToMono (longIn.data(), longOut.data(), 1000));
    for (const float v : longOut)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (CabSimulator, ABuiltInCabinetChosenOnTheAudioThreadPlaysFromTheNextBlockAtEveryRate)
{
    // Built at one rate and then moved to another, so the tables must be those of the new rate,
    // not of the constructor's.
    CabSimulator cab (44100.0f);
    cab.setSampleRate (48000.0f);
    cab.setBlockSize (64);
    std::vector<float> x (64, 0.2f), y (64);
    cab.processMonoToMono (x.data(), y.data(), 64);

    const BuiltInCabinetTables* tables = cab.getBuiltInTables();
    ASSERT_NE (tables, nullptr);
    EXPECT_EQ (tables->getSampleRate(), 48000.0f);

    // The choice and the block that plays it, on one thread, without allocating or locking; no
    // cabinet (a number outside 1..20) changes nothing.
    for (const int32 number : { 7, 20, 1, 0, 21 })
    {
        SCOPED_TRACE (number);
        // Worked out before the selection. Read afterwards, the expected number for an invalid
        // choice would simply repeat whatever the unit had done.
        const int32 playing = BuiltInCabinet::number (number).isValid() ? number : cab.getPlayingBuiltInCabinet().getNumber();
        ASSERT_NO_ALLOCATION (cab.selectBuiltInCabinet (BuiltInCabinet::number (number)),
                              cab.processMonoToMono (x.data(), y.data(), 64));
        EXPECT_EQ (cab.getPlayingBuiltInCabinet().getNumber(), playing);

        for (auto* core : { &cab.getRenderer().getActiveCore(), &cab.getRenderer().getStandbyCore() })
            EXPECT_EQ (core->getCabinet().getResponseTable(), tables->getTable (BuiltInCabinet::number (playing)));
    }

    // A rate change keeps the choice, from the set of the new rate, before any block.
    cab.selectBuiltInCabinet (BuiltInCabinet::number (12));
    cab.setSampleRate (96000.0f);
    ASSERT_EQ (cab.getBuiltInTables()->getSampleRate(), 96000.0f);
    EXPECT_EQ (cab.getPlayingBuiltInCabinet(), BuiltInCabinet::number (12));
    EXPECT_EQ (cab.getRenderer().getActiveCore().getCabinet().getResponseTable(),
               cab.getBuiltInTables()->getTable (BuiltInCabinet::number (12)));

    // Every cabinet at one rate shares one set.
    CabSimulator other (96000.0f);
    // Compares addresses: two units at 96 kHz use the same set instead of each building its own.
    EXPECT_EQ (other.getBuiltInTables(), cab.getBuiltInTables());
}

TEST (CabSimulator, APreparedCabinetSoundsAsTheOneLoadedInTheRenderer)
{
    // The same cabinet, prepared ahead or built by the renderer from its response: the same sound.
    const Store& store = Store::getInstance();
    CabSimulator cab (44100.0f);
    cab.setBlockSize (128);
    // Replaces the default cabinet before the first block, so cabinet 9 plays from the first
    // sample, as it does in the reference.
    cab.selectBuiltInCabinet (BuiltInCabinet::number (9));

    Soranth4 reference (store.getCabinetGrid(), 44100.0f);
    reference.setBlockSize (128);
    reference.setParameterUnitValue (Soranth4::levelParameter, -17.0f);
    reference.setParameter (Soranth4::xParameter, 0.3f);
    reference.setParameter (Soranth4::yParameter, 0.5f);
    reference.setParameter (Soranth4::highPassParameter, 0.0f);
    reference.setCabinetIR (store.getRenderedIR (String ("Cab 9")), store.getRenderedLength());

    const auto x = noise (8192, 5);
    // Equality is bit for bit, so the prepared tables and those the renderer builds itself must
    // come from the same arithmetic; a change to one path needs the same change in the other.
    EXPECT_EQ (runMono (cab, x, 128), runMono (reference, x, 128));
}
