/*
 * Checks how Soranth4CabinetHandler turns a zip archive of WAV responses plus a "Config.json" into
 * a grid of float samples, and how it reports failure. Two tests run on the embedded archive; the
 * failure and skipping tests build small archives in memory with ZipWriter, wrap the bytes in a
 * ZipFile and hand that to the handler. The handler loads during construction, so status, load
 * values and grid can be read straight afterwards. Small responses carry a marker in their first
 * sample, which lets a test tell which member ended up in a slot. The two file name parsers are
 * also called directly.
 */
#include "dsp/cabinet/EmbeddedCabinetData.h"
#include "dsp/cabinet/Soranth4CabinetHandler.h"
#include "tools/cabinet-data/CabinetDataModel.h"
#include "tools/cabinet-data/ZipWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Vantor;
using CabinetDataTool::ZipWriter;

namespace
{
    // Returned through a unique_ptr so that a test can destroy the archive at a moment of its
    // choosing, while the handler lives on.
    std::unique_ptr<ZipFile> openEmbeddedArchive()
    {
        return std::make_unique<ZipFile> (EmbeddedCabinetData::getArchiveData(), EmbeddedCabinetData::getArchiveSize());
    }

    std::vector<std::uint8_t> bytesOf (const std::string& text)
    {
        return { text.begin(), text.end() };
    }

    /** A configuration with the given "IRs" text (the part between the braces). */
    std::string config (const std::string& irs, bool withRender = true)
    {
        // L3 is deliberately a string and most load keys are absent, so one configuration covers
        // numbers, a missing key and a wrongly typed value.
        std::string text = "{ \"IRs\": { " + irs + " }, \"Load\": { \"R0\": 1, \"R1\": 2.5, \"L3\": \"x\" }";

        if (withRender)
            text += ", \"Render\": { \"sdd\": true, \"zmin\": 0.5, \"zmax\": 2, \"rgl\": -1.5, \"zgl\": 1, \"wgl\": 0.25 }";

        return text + " }";
    }

    // Gives 2 * 2 * 2 * 2 = 16 slots. The 64 samples per response are the smallest "ns" the
    // handler accepts; 63 is rejected in the configuration table below.
    const std::string smallCounts = "\"nc\": 2, \"na\": 2, \"nd\": 2, \"nr\": 2, \"ns\": 64, \"sr\": 48000";

    /** A response of 64 frames whose first sample tells which file it came from. */
    std::vector<std::uint8_t> smallWave (int marker, int frames = 64)
    {
        // The writes below reach index 2, so frames must be at least 3. The default of 64 matches
        // "ns" in smallCounts; a shorter response makes the load fail.
        std::vector<std::int32_t> samples (size_t (frames), 0);
        // Decoding divides by 8388608, so a marker reads back as marker / 128: marker 22 becomes
        // 0.171875, which a float holds exactly and can be compared with ==. Markers must stay
        // below 128 to fit in 24 bits.
        samples[0] = marker * 65536;
        samples[2] = 8388607;
        return CabinetDataTool::makeWave24 (samples, frames, 48000);
    }

    /** Every file of the small grid (2 radius steps, 2 sides, 2 Z, 2 W): 4 centre and 8 edge files. */
    void addSmallGrid (ZipWriter& zip)
    {
        // Markers run 1 to 4 for the centre, 10 to 13 for side 0 and 20 to 23 for side 1, so no
        // two files share one. The 12 files fill 16 slots because each centre file serves both
        // sides.
        for (int z = 0; z < 2; ++z)
            for (int w = 0; w < 2; ++w)
            {
                zip.add (CabinetDataTool::gridFileName (0, 0, z, w), smallWave (1 + z * 2 + w));
                zip.add (CabinetDataTool::gridFileName (1, 0, z, w), smallWave (10 + z * 2 + w));
                zip.add (CabinetDataTool::gridFileName (1, 1, z, w), smallWave (20 + z * 2 + w));
            }
    }

    // Members are destroyed in reverse order, so the handler goes before the ZipFile it was
    // constructed from. Keep zip declared first.
    struct Loaded
    {
        std::unique_ptr<ZipFile> zip;
        std::unique_ptr<Soranth4CabinetHandler> handler;
    };

    Loaded load (const ZipWriter& writer)
    {
        const auto bytes = writer.finish();
        Loaded loaded;
        loaded.zip = std::make_unique<ZipFile> (reinterpret_cast<const char*> (bytes.data()), bytes.size());
        loaded.handler = std::make_unique<Soranth4CabinetHandler> (*loaded.zip);
        return loaded;
    }

    std::string message (const Soranth4CabinetHandler& handler)
    {
        return handler.getStatus().message.toByteString();
    }
}

TEST (Soranth4CabinetHandlerTest, EmbeddedArchiveFillsTheWholeGrid)
{
    auto zip = openEmbeddedArchive();
    // One configuration plus 117 responses: 3 * 3 = 9 centre files, and 6 outer radii * 2 sides *
    // 3 z * 3 w = 108 others.
    ASSERT_EQ (zip->getNumEntries(), 118);
    EXPECT_EQ (zip->getEntry (0)->name.toByteString(), "Config.json");
    EXPECT_EQ (zip->getEntry (0)->uncompressedSize, 408u);

    Soranth4CabinetHandler handler (*zip);
    zip.reset();  // the grid must not depend on the archive staying alive

    // A successful load leaves the text "Not initialized" in place, so only the ok flag tells
    // success from failure, not the message.
    EXPECT_TRUE (handler.getStatus().ok);
    EXPECT_EQ (handler.getStatus().code, 0);
    EXPECT_EQ (message (handler), "Not initialized");

    const auto* grid = handler.getGrid();
    ASSERT_NE (grid, nullptr);
    EXPECT_EQ (grid->nc, 7);
    EXPECT_EQ (grid->na, 2);
    EXPECT_EQ (grid->nd, 3);
    EXPECT_EQ (grid->nr, 3);
    EXPECT_EQ (grid->ns, 2048);
    EXPECT_EQ (grid->sr, 44100.0f);
    // 7 * 2 * 3 * 3 slots, 9 more than there are response files, since the 9 centre files are each
    // entered under both sides.
    EXPECT_EQ (grid->getNumSlots(), 126);
    EXPECT_TRUE (grid->sdd);
    EXPECT_FLOAT_EQ (grid->zmin, 0.0f);
    EXPECT_FLOAT_EQ (grid->zmax, 0.04f);
    EXPECT_EQ (grid->rgl, 0.0f);

    // Listed in the handler's own index order. The loop runs to numLoadValues, so this list has to
    // grow together with that constant.
    const double expectedLoad[] = { 32, 0.9425, 64.32, 21.3, 3.79, 14525.8, 0.0103, 0.00042, 0.0004875, 0.0095, 0.0067 };
    for (int i = 0; i < Soranth4CabinetHandler::numLoadValues; ++i)
        EXPECT_DOUBLE_EQ (handler.getLoadValues()[i], expectedLoad[i]) << i;

    // The largest positive 24-bit sample after scaling. It equals 1 - 2^-23, which a float
    // represents exactly, so the peak can be tested for equality.
    const float fullScale = 8388607.0f / 8388608.0f;

    for (int64 slot = 0; slot < grid->getNumSlots(); ++slot)
    {
        const float* ir = grid->irs[size_t (slot)];
        ASSERT_NE (ir, nullptr) << slot;

        // The strict comparison keeps the earliest sample when several share the largest
        // magnitude, so the position range below applies to the first peak.
        int peak = 0;
        for (int i = 0; i < grid->ns; ++i)
            if (std::abs (ir[i]) > std::abs (ir[peak]))
                peak = i;

        EXPECT_GE (peak, 2) << slot;
        EXPECT_LE (peak, 4) << slot;
        EXPECT_EQ (ir[peak], fullScale) << slot;
    }

    // The centre of each z and w is one file, shared by both sides.
    for (int z = 0; z < 3; ++z)
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ (grid->irs[size_t (grid->slotIndex (0, 0, z, w))], grid->irs[size_t (grid->slotIndex (0, 1, z, w))]);
}

TEST (Soranth4CabinetHandlerTest, GridFilesLandInTheirSlots)
{
    auto zip = openEmbeddedArchive();
    Soranth4CabinetHandler handler (*zip);
    const auto* grid = handler.getGrid();
    ASSERT_NE (grid, nullptr);

    // Slots are laid out as ((r * na + s) * nd + z) * nr + w, with w varying fastest. With na 2,
    // nd 3 and nr 3, the first case gives ((3 * 2 + 1) * 3 + 1) * 3 + 2 = 68; the same position on
    // side 0 is 9 lower, at 59. In the names, XR and XC mean side 0 and XL means side 1.
    struct Case { const char* name; int r, s, z, w; int64 slot; };
    const Case cases[] = {
        { "P_Z01_XL03_W02.wav", 3, 1, 1, 2, 68 },
        { "P_Z01_XR03_W02.wav", 3, 0, 1, 2, 59 },
        { "P_Z00_XC00_W00.wav", 0, 0, 0, 0, 0 },
        { "P_Z02_XR06_W00.wav", 6, 0, 2, 0, 114 },
        { "P_Z02_XL06_W02.wav", 6, 1, 2, 2, 125 },
    };

    for (const auto& c : cases)
    {
        // No case expects -1, so an index the parser failed to write shows up as a mismatch.
        int r = -1, s = -1, z = -1, w = -1;
        parseGridFileName (c.name, r, s, z, w);
        EXPECT_EQ (r, c.r) << c.name;
        EXPECT_EQ (s, c.s) << c.name;
        EXPECT_EQ (z, c.z) << c.name;
        EXPECT_EQ (w, c.w) << c.name;
        EXPECT_EQ (grid->slotIndex (r, s, z, w), c.slot) << c.name;

        // The slot holds exactly that file's decoded samples.
        const auto frames = CabinetDataTool::makeGridResponse (c.r, c.s, c.z, c.w);
        const float* ir = grid->irs[size_t (c.slot)];

        // Equality is exact because a 24-bit integer fits a float's mantissa and dividing by a
        // power of two loses nothing. ASSERT ends the test at the first wrong sample instead of
        // reporting up to 2048 of them.
        for (int i = 0; i < grid->ns; ++i)
            ASSERT_EQ (ir[i], float (frames[size_t (i)]) / 8388608.0f) << c.name << " sample " << i;
    }
}

TEST (Soranth4CabinetHandlerTest, TwoDigitNumbersReadLikeAStreamExtraction)
{
    // Leading whitespace is skipped, a sign is accepted and reading stops at the first non-digit,
    // so "7x" gives 7. Text without a number gives 0 rather than an error, and "-1" really yields
    // -1, so whoever uses the result as a grid index has to check the lower bound too.
    struct Case { const char* text; int value; };
    const Case cases[] = {
        { "03", 3 }, { "12", 12 }, { "00", 0 }, { "7x", 7 }, { " 7", 7 }, { "-1", -1 }, { "+5", 5 },
        { "x1", 0 }, { "--", 0 }, { "  ", 0 }, { "-x", 0 }, { "\t9", 9 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseTwoDigitNumber (c.text), c.value) << '"' << c.text << '"';
}

TEST (Soranth4CabinetHandlerTest, ConfigurationFailuresGiveTheirMessages)
{
    struct Case
    {
        const char* what;
        std::string config;   // empty: no "Config.json" member
        bool ok;
        const char* message;
        bool gridExpected;
    };

    // The messages separate three stages: fetching the member, parsing and range checking, and
    // finding the mandatory sections. Counts must be JSON integers (2.0 is refused), while "sr"
    // may be a real. The slot limit applies to the product: 64 * 2 * 8 * 5 = 5120 exceeds 4096. In
    // the last row the product is near 2^124, beyond 64 bits, so the limit has to hold where a
    // plain multiplication would overflow.
    const Case cases[] = {
        { "complete", config (smallCounts), true, "Not initialized", true },
        { "no config member", "", false, "Error retrieving Cabinet config file, content may be corrupted", false },
        { "not JSON", "IRs = 7", false, "Error parsing Cabinet config file", false },
        { "root is an array", "[ 1, 2 ]", false, "Error parsing Cabinet config file", false },
        { "Render missing", config (smallCounts, false), false, "Cabinet config file is missing mandatory data", false },
        { "IRs missing", "{ \"Load\": {}, \"Render\": {} }", false, "Cabinet config file is missing mandatory data", false },
        { "sr as a real", config ("\"nc\": 2, \"na\": 2, \"nd\": 2, \"nr\": 2, \"ns\": 64, \"sr\": 48000.0"), true, "Not initialized", true },
        { "sr as a string", config ("\"nc\": 2, \"na\": 2, \"nd\": 2, \"nr\": 2, \"ns\": 64, \"sr\": \"48000\""), false, "Error parsing Cabinet config file", false },
        { "count as a real", config ("\"nc\": 2.0, \"na\": 2, \"nd\": 2, \"nr\": 2, \"ns\": 64, \"sr\": 48000"), false, "Error parsing Cabinet config file", false },
        { "nc below 2", config ("\"nc\": 1, \"na\": 2, \"nd\": 2, \"nr\": 2, \"ns\": 64, \"sr\": 48000"), false, "Error parsing Cabinet config file", false },
        { "na below 1", config ("\"nc\": 2, \"na\": 0, \"nd\": 2, \"nr\": 2, \"ns\": 64, \"sr\": 48000"), false, "Error parsing Cabinet config file", false },
        { "nd below 2", config ("\"nc\": 2, \"na\": 2, \"nd\": 1, \"nr\": 2, \"ns\": 64, \"sr\": 48000"), false, "Error parsing Cabinet config file", false },
        { "nr negative", config ("\"nc\": 2, \"na\": 2, \"nd\": 2, \"nr\": -2, \"ns\": 64, \"sr\": 48000"), false, "Error parsing Cabinet config file", false },
        { "ns below 64", config ("\"nc\": 2, \"na\": 2, \"nd\": 2, \"nr\": 2, \"ns\": 63, \"sr\": 48000"), false, "Error parsing Cabinet config file", false },
        { "ns above 16384", config ("\"nc\": 2, \"na\": 2, \"nd\": 2, \"nr\": 2, \"ns\": 16385, \"sr\": 48000"), false, "Error parsing Cabinet config file", false },
        { "sr below 8 kHz", config ("\"nc\": 2, \"na\": 2, \"nd\": 2, \"nr\": 2, \"ns\": 64, \"sr\": 7999.9"), false, "Error parsing Cabinet config file", false },
        { "sr above 768 kHz", config ("\"nc\": 2, \"na\": 2, \"nd\": 2, \"nr\": 2, \"ns\": 64, \"sr\": 768001"), false, "Error parsing Cabinet config file", false },
        { "more than 4096 slots", config ("\"nc\": 64, \"na\": 2, \"nd\": 8, \"nr\": 5, \"ns\": 64, \"sr\": 48000"), false, "Error parsing Cabinet config file", false },
        { "huge counts", config ("\"nc\": 2147483647, \"na\": 2147483647, \"nd\": 2147483647, \"nr\": 2147483647, \"ns\": 64, \"sr\": 48000"), false, "Error parsing Cabinet config file", false },
    };

    for (const auto& c : cases)
    {
        ZipWriter zip;
        if (! c.config.empty())
            zip.add ("Config.json", bytesOf (c.config));
        // The responses are valid and complete for smallCounts in every row, so a failure here
        // comes from the configuration alone.
        addSmallGrid (zip);

        const auto loaded = load (zip);
        const auto& handler = *loaded.handler;
        EXPECT_EQ (handler.getStatus().ok, c.ok) << c.what;
        // The code is 0 for failures as well, so it cannot be used to detect them.
        EXPECT_EQ (handler.getStatus().code, 0) << c.what;
        EXPECT_EQ (message (handler), c.message) << c.what;
        EXPECT_EQ (handler.getGrid() != nullptr, c.gridExpected) << c.what;

        // The load's own result is the status.
        Soranth4CabinetHandler::IRHandler* grid = handler.getGrid();

        if (grid != nullptr && c.ok)
        {
            EXPECT_EQ (grid->sr, 48000.0f) << c.what;
            EXPECT_TRUE (grid->sdd) << c.what;
            EXPECT_EQ (grid->zmax, 2.0f) << c.what;
            EXPECT_EQ (grid->rgl, -1.5f) << c.what;
            // R0 and R1 sit at indices 0 and 1, and L3 is the last of the eleven values, at index
            // 10.
            EXPECT_EQ (handler.getLoadValues()[0], 1.0) << c.what;
            EXPECT_EQ (handler.getLoadValues()[1], 2.5) << c.what;
            EXPECT_EQ (handler.getLoadValues()[2], 0.0) << c.what << ": missing keys read as 0";
            EXPECT_EQ (handler.getLoadValues()[10], 0.0) << c.what << ": a string reads as 0";

            for (int64 slot = 0; slot < grid->getNumSlots(); ++slot)
                EXPECT_NE (grid->irs[size_t (slot)], nullptr) << c.what << " slot " << slot;

            // Side 1 of radius 1, z 1, w 0 is the file marked 20 + 2.
            EXPECT_EQ (grid->irs[size_t (grid->slotIndex (1, 1, 1, 0))][0], 22.0f * 65536.0f / 8388608.0f) << c.what;
        }
    }
}

TEST (Soranth4CabinetHandlerTest, ConfigurationThatCannotBeExtractedFails)
{
    ZipWriter zip;
    // The last argument stores a wrong checksum. The member is found but cannot be extracted,
    // which gives "KO" instead of the retrieval message used when the member is absent.
    zip.add ("Config.json", bytesOf (config (smallCounts)), ZipWriter::Method::deflated, true);
    addSmallGrid (zip);

    const auto bytes = zip.finish();
    ZipFile archive (reinterpret_cast<const char*> (bytes.data()), bytes.size());
    Soranth4CabinetHandler handler (archive);

    EXPECT_FALSE (handler.getStatus().ok);
    EXPECT_EQ (message (handler), "KO");
    EXPECT_EQ (handler.getGrid(), nullptr);

    // Loading again on the same handler returns the failure directly, with the same message that
    // the constructor left in the status.
    const Result again = handler.load (archive);
    EXPECT_FALSE (again.ok);
    EXPECT_EQ (again.message.toByteString(), "KO");
}

TEST (Soranth4CabinetHandlerTest, DamagedGridMembersStopTheLoad)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> member;
        bool wrongChecksum;
        const char* message;
    };

    // A wrong checksum fails at extraction, even though the WAV itself is good. The other rows
    // extract correctly and fail at decoding, hence the different message. The last one is a
    // well-formed response of 63 frames, one short of "ns".
    const Case cases[] = {
        { "checksum", smallWave (30), true, "Error extracting IR, data may be corrupted" },
        { "not a WAV", bytesOf ("RIFF\x10\0\0\0WAVEjunkjunkjunk"), false, "Error loading IR, data may be corrupted" },
        { "empty", {}, false, "Error loading IR, data may be corrupted" },
        { "fewer frames than ns", smallWave (30, 63), false, "Error loading IR, data may be corrupted" },
    };

    for (const auto& c : cases)
    {
        ZipWriter zip;
        zip.add ("Config.json", bytesOf (config (smallCounts)));
        // The order of these three members matters: a good one, the damaged one, then another good
        // one that must no longer be read.
        zip.add (CabinetDataTool::gridFileName (0, 0, 0, 0), smallWave (1));
        zip.add (CabinetDataTool::gridFileName (1, 1, 1, 1), c.member, ZipWriter::Method::deflated, c.wrongChecksum);
        zip.add (CabinetDataTool::gridFileName (1, 0, 1, 1), smallWave (2));

        const auto loaded = load (zip);
        const auto& handler = *loaded.handler;
        EXPECT_FALSE (handler.getStatus().ok) << c.what;
        EXPECT_EQ (message (handler), c.message) << c.what;

        // The grid exists with what was filled before the failure, without the render settings.
        const auto* grid = handler.getGrid();
        ASSERT_NE (grid, nullptr) << c.what;
        // The centre file was read for side 0, yet side 1 is filled too, because the handler
        // enters it under both sides.
        EXPECT_NE (grid->irs[size_t (grid->slotIndex (0, 1, 0, 0))], nullptr) << c.what;
        EXPECT_EQ (grid->irs[size_t (grid->slotIndex (1, 1, 1, 1))], nullptr) << c.what;
        // This is slot 11, below the damaged slot 15, and still empty: members are taken in
        // archive order, not slot order, and nothing after the failure is loaded.
        EXPECT_EQ (grid->irs[size_t (grid->slotIndex (1, 0, 1, 1))], nullptr) << c.what;
        // Render settings are applied only after the responses, so the configured true and 2 have
        // not replaced the defaults.
        EXPECT_FALSE (grid->sdd) << c.what;
        EXPECT_EQ (grid->zmax, 0.0f) << c.what;
    }
}

TEST (Soranth4CabinetHandlerTest, MembersThatAreNoGridFileAreSkipped)
{
    // Garbage content: were any of these read, decoding would fail the load.
    const char* names[] = {
        "P.wav",                        // too short to hold the indices
        "P_Z00_XR01.wav",
        "P_Z00_XR01_W00.wav.wav",
        "P_Z00_XR01_W00x.wav",
        "P_Z00-XR01_W00.wav",
        "Pz_Z00_XR01_W00.wav",
        "P_Z02_XR01_W00.wav",           // z outside nd
        "P_Z00_XR02_W00.wav",           // r outside nc
        "P_Z00_XR01_W09.wav",           // w outside nr
        "P_Z-1_XR01_W00.wav",           // negative z
        "P_Z00_XR-1_W00.wav",           // negative r
        "P_Z00_XL01_W00.wav",           // side 1, but the grid has one side
        "Q_Z00_XR01_W00.wav",
        "P_Z00_XR01_W00.WAV",
        "readme.txt",
    };

    ZipWriter zip;
    // With "na" at 1, side 1 is out of range, which is what makes the XL name in the list invalid.
    // The other counts stay at 2.
    zip.add ("Config.json", bytesOf (config ("\"nc\": 2, \"na\": 1, \"nd\": 2, \"nr\": 2, \"ns\": 64, \"sr\": 48000")));

    // These go in ahead of the valid responses, so a name wrongly accepted would stop the load and
    // leave later slots empty.
    for (const char* name : names)
        zip.add (name, bytesOf ("garbage"));

    for (int z = 0; z < 2; ++z)
        for (int w = 0; w < 2; ++w)
        {
            zip.add (CabinetDataTool::gridFileName (0, 0, z, w), smallWave (1));
            zip.add (CabinetDataTool::gridFileName (1, 0, z, w), smallWave (2));
        }

    const auto loaded = load (zip);
    EXPECT_TRUE (loaded.handler->getStatus().ok) << message (*loaded.handler);
    EXPECT_EQ (message (*loaded.handler), "Not initialized");

    const auto* grid = loaded.handler->getGrid();
    ASSERT_NE (grid, nullptr);
    // 2 * 1 * 2 * 2 slots, matched one to one by the 8 valid files, since a single side leaves no
    // centre file to share.
    EXPECT_EQ (grid->getNumSlots(), 8);
    for (int64 slot = 0; slot < grid->getNumSlots(); ++slot)
        EXPECT_NE (grid->irs[size_t (slot)], nullptr) << slot;
}
