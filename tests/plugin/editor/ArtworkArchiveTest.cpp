/*
 * Checks the artwork archives and the generator that makes them against the manifest table
 * Artwork::entries. The manifest's own sizes come first, then the names and image sizes stored in
 * the built archives, then the pixels of the probe pictures, read through PluginResourceLoader.
 * The last tests start the generator as a child process, to compare the bytes of its runs and to
 * ask which archive the plug-in reads.
 */
#include "support/EditorTestSupport.h"

#include <set>
#include <string>

namespace Artwork = Vantor::Artwork;
using Vantor::PluginResourceLoader;
using Vantor::Testing::probeAt;

namespace
{
    /** Runs the generator into a fresh file and returns the bytes. */
    juce::MemoryBlock generate (const juce::String& style)
    {
        const juce::TemporaryFile output (".rsc");
        juce::ChildProcess process;
        juce::MemoryBlock bytes;

        if (! process.start (juce::StringArray { VANTOR_ARTWORK_GENERATOR, style, output.getFile().getFullPathName() }))
            return bytes;

        // Reading the output to its end waits for the generator to finish, so the exit code and
        // the file's contents are final afterwards.
        const juce::String messages = process.readAllProcessOutput();
        EXPECT_EQ (process.getExitCode(), 0u) << messages;
        output.getFile().loadFileAsData (bytes);
        return bytes;
    }

    juce::MemoryBlock built (const char* path)
    {
        juce::MemoryBlock bytes;
        juce::File (path).loadFileAsData (bytes);
        return bytes;
    }

    bool isFilmStrip (const Artwork::Entry& entry)
    {
        return entry.recipe != Artwork::Recipe::background && entry.recipe != Artwork::Recipe::pointer;
    }
}

TEST (ArtworkManifest, StripsHaveWholeHalfScaleEdges)
{
    for (const auto& entry : Artwork::entries)
    {
        EXPECT_GE (entry.numFrames, 1) << entry.name;

        if (isFilmStrip (entry))
        {
            // Half of a multiple of four is even, so at half scale a frame's edges and its centre
            // both fall on whole pixels: 100 becomes 50, with the centre at 25.
            EXPECT_EQ (entry.frameWidth % 4, 0) << entry.name;
            EXPECT_EQ (entry.frameHeight % 4, 0) << entry.name;
        }
    }
}

TEST (ArtworkArchive, HoldsExactlyTheManifestsEntriesAndItsRecipe)
{
    juce::ZipFile zip { juce::File (VANTOR_PROBE_ARCHIVE) };
    std::set<std::string> stored, expected { "README.txt" };

    for (int i = 0; i < zip.getNumEntries(); ++i)
        EXPECT_TRUE (stored.insert (zip.getEntry (i)->filename.toStdString()).second) << "twice: " << zip.getEntry (i)->filename;

    for (const auto& entry : Artwork::entries)
        expected.insert (std::string (entry.name));

    // 82 is the README plus 81 manifest names. This number has to be changed with the manifest,
    // while the set comparison below follows it by itself.
    EXPECT_EQ (stored.size(), 82u);
    EXPECT_EQ (stored, expected);
}

TEST (ArtworkArchive, EachStripIsItsFramesStacked)
{
    for (const char* path : { VANTOR_PROBE_ARCHIVE, VANTOR_PRODUCTION_ARCHIVE })
    {
        juce::ZipFile zip { juce::File (path) };

        for (const auto& entry : Artwork::entries)
        {
            // A name missing from the archive gives index -1, for which the zip file returns no
            // stream; the assertion then ends the test before the null pointer is used.
            const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (zip.getIndexOfFileName (juce::String (std::string (entry.name)))));
            ASSERT_NE (stream, nullptr) << path << ": " << entry.name;
            const juce::Image image = juce::ImageFileFormat::loadFrom (*stream);
            EXPECT_EQ (image.getWidth(), entry.frameWidth) << entry.name;
            EXPECT_EQ (image.getHeight(), entry.getStripHeight()) << entry.name;
        }
    }
}

TEST (ArtworkArchive, EveryProbeFrameReadsBackAsItsEntryAndIndex)
{
    for (int index = 0; index < static_cast<int> (Artwork::entries.size()); ++index)
    {
        const auto& entry = Artwork::entries[static_cast<size_t> (index)];
        const juce::Image strip = PluginResourceLoader::getImage (juce::String (std::string (entry.name)));
        ASSERT_TRUE (strip.isValid()) << entry.name;
        ASSERT_EQ (strip.getHeight(), entry.getStripHeight()) << entry.name;

        for (int frame = 0; frame < entry.numFrames; ++frame)
        {
            // Frames are stacked downwards: with a frame height of 40, frame 3 starts at row 120
            // and has its middle at row 140.
            const int top = frame * entry.frameHeight;
            const int cx = entry.frameWidth / 2, cy = top + entry.frameHeight / 2;
            const bool bordered = entry.recipe == Artwork::Recipe::tunerMarks;
            // The code holds the entry's place in the manifest and the frame number, so swapped
            // pictures are noticed even where their sizes agree.
            const Artwork::ProbeCode expected { index, frame };

            if (bordered)
            {
                // The middle of these frames is transparent, so the code is read from the border,
                // two pixels below the frame's top.
                EXPECT_EQ (probeAt (strip, cx, top + 2), expected) << entry.name << " frame " << frame;
                EXPECT_EQ (strip.getPixelAt (cx, cy).getAlpha(), 0) << entry.name << ": the note below shows through";
            }
            else
            {
                EXPECT_EQ (probeAt (strip, cx, cy), expected) << entry.name << " frame " << frame;
            }

            // The checker ring along the frame's edge.
            EXPECT_EQ (strip.getPixelAt (0, top), juce::Colours::black) << entry.name;
            EXPECT_EQ (strip.getPixelAt (1, top), juce::Colours::white) << entry.name;
        }
    }
}

TEST (ArtworkGenerator, RunsGiveIdenticalBytes)
{
    for (const auto& [style, path] : { std::pair { "probe", VANTOR_PROBE_ARCHIVE } })
    {
        const juce::MemoryBlock again = generate (style);
        // generate() returns an empty block when the process cannot be started.
        EXPECT_GT (again.getSize(), 0u);
        EXPECT_TRUE (again == built (path)) << style;
    }

    EXPECT_TRUE (generate ("production") == generate ("production"));
}

// The tool answers by the plug-in's rule: here, under this process's special-folder root (which
// the child inherits), the archive the test environment installed.
TEST (ArtworkGenerator, WhereNamesTheArchiveThePluginReads)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { VANTOR_ARTWORK_GENERATOR, "where" }));
    const juce::String output = process.readAllProcessOutput().trim();
    EXPECT_EQ (process.getExitCode(), 0u) << output;

    const auto found = Vantor::PluginProperties::getInstance().findResourceFile (PluginResourceLoader::archiveName);
    EXPECT_EQ (output, Vantor::Testing::toJuce (found.getFullPathName()));
    EXPECT_EQ (output, Vantor::Testing::archiveFileFor (PluginResourceLoader::archiveName).getFullPathName());
}
