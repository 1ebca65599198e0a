/*
 * Builds small zip archives on disk and checks how the process-wide resource loader reads images
 * out of them. The helpers make PNG bytes, write them as an archive in the folder the loader
 * searches, and can falsify the sizes in the zip directory. Because the loader is a singleton that
 * reads an archive once per process, a test has to finish its file before the first request for
 * it, and the tests that write archives use different names. The last test races several threads
 * for one first load.
 */
#include "support/EditorTestSupport.h"

#include <latch>
#include <thread>
#include <vector>

using Vantor::PluginResourceLoader;
using Vantor::Testing::archiveFileFor;

namespace
{
    juce::MemoryBlock pngOf (juce::Colour colour, int width = 8, int height = 6)
    {
        // The pixels start out uninitialised (the false argument), so the clear below has to cover
        // the whole image. PNG is lossless, which lets the tests compare the decoded colours
        // exactly.
        juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    struct ZipItem
    {
        juce::String name;
        juce::MemoryBlock bytes;
        int compression = 9;    // 0 stores the bytes as they are
    };

    /** Writes an archive under its own name into the resources folder, where the loader looks. */
    juce::File writeArchive (const juce::String& archiveName, const std::vector<ZipItem>& items)
    {
        juce::ZipFile::Builder builder;

        // (JUCE copies an empty block with memcpy from null: give empty entries no block.)
        for (const auto& item : items)
            builder.addEntry (item.bytes.isEmpty() ? new juce::MemoryInputStream (nullptr, 0, false)
                                                   : new juce::MemoryInputStream (item.bytes, true),
                              item.compression, item.name, juce::Time (0));

        const juce::File file = archiveFileFor (archiveName);
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        // A juce::FileOutputStream on an existing file starts at its end. Without the rewind and
        // truncate, an archive left by an earlier run would stay in front of the new one.
        out.setPosition (0);
        out.truncate();
        builder.writeToStream (out, nullptr);
        return file;
    }

    /** Rewrites both sizes that the zip directory records for one entry. */
    void patchDirectorySizes (const juce::File& file, const juce::String& entryName, juce::uint32 size)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        auto* data = static_cast<unsigned char*> (bytes.getData());
        bool patched = false;

        // Walks the file byte by byte looking for central directory records, whose fixed part is
        // 46 bytes long; the bound keeps the fixed fields inside the block. The scan goes on after
        // a match, so repeated entries of one name are all patched. Local headers carry another
        // signature and keep their true sizes.
        for (size_t i = 0; i + 46 <= bytes.getSize(); ++i)
        {
            if (juce::ByteOrder::littleEndianInt (data + i) != 0x02014b50)
                continue;

            const int nameLength = juce::ByteOrder::littleEndianShort (data + i + 28);

            if (juce::String::fromUTF8 (reinterpret_cast<const char*> (data + i + 46), nameLength) != entryName)
                continue;

            // Offsets 20 and 24 hold the compressed and uncompressed sizes, lowest byte first:
            // 0xfffffff0 is written as f0 ff ff ff.
            for (size_t field : { size_t (20), size_t (24) })
                for (size_t b = 0; b < 4; ++b)
                    data[i + field + b] = static_cast<unsigned char> (size >> (8 * b));

            patched = true;
        }

        ASSERT_TRUE (patched) << entryName;
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    juce::Image request (const juce::String& archiveName, const juce::String& entryName)
    {
        return PluginResourceLoader::getInstance().getArchiveImage (archiveName, entryName);
    }
}

TEST (PluginResourceLoader, FindsEntriesByTheirExactStoredName)
{
    writeArchive ("Lookup", { { "KnobGate.png", pngOf (juce::Colours::red) },
                              { "img/Footer.png", pngOf (juce::Colours::green) },
                              { "Empty.png", {} },
                              { "Junk.png", juce::MemoryBlock ("not an image", 12) },
                              { "Twice.png", pngOf (juce::Colours::blue) },
                              { "Twice.png", pngOf (juce::Colours::yellow) } });

    struct Case { const char* name; bool found; };
    const Case cases[] = {
        { "KnobGate.png", true },
        { "knobgate.png", false },      // names are case-sensitive
        { "Footer.png", false },        // the folder is part of the stored name
        { "img/Footer.png", true },
        { "Empty.png", false },
        { "Junk.png", false },
        { "Missing.png", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (request ("Lookup", c.name).isValid(), c.found) << c.name;

    // 8 by 6 is the default size in pngOf, so this shows that the picture was really decoded.
    EXPECT_EQ (request ("Lookup", "KnobGate.png").getBounds(), juce::Rectangle<int> (0, 0, 8, 6));
    EXPECT_EQ (request ("Lookup", "Twice.png").getPixelAt (3, 3), juce::Colours::yellow) << "the later entry of a name wins";
}

TEST (PluginResourceLoader, RepeatedRequestsShareDecodedPixels)
{
    writeArchive ("Shared", { { "KnobGate.png", pngOf (juce::Colours::red) } });

    const juce::Image first = request ("Shared", "KnobGate.png");
    const juce::Image second = request ("Shared", "KnobGate.png");

    // Two invalid images would both have null pixel data and compare equal below, so validity has
    // to be settled first.
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getPixelData(), second.getPixelData());
}

TEST (PluginResourceLoader, AMissingArchiveStaysEmptyForTheProcess)
{
    auto& loader = PluginResourceLoader::getInstance();
    // Removes the file that an earlier run of this test left behind; otherwise the first request
    // would succeed.
    archiveFileFor ("Late").deleteFile();

    EXPECT_FALSE (request ("Late", "KnobGate.png").isValid());
    // Counted after the failed request, so the comparison at the end holds whether or not a
    // missing archive counts as loaded.
    const int loaded = loader.getNumLoadedArchives();

    writeArchive ("Late", { { "KnobGate.png", pngOf (juce::Colours::red) } });

    EXPECT_FALSE (request ("Late", "KnobGate.png").isValid()) << "the archive is read once per process";
    EXPECT_EQ (loader.getNumLoadedArchives(), loaded);
}

TEST (PluginResourceLoader, AMalformedArchiveIsEmpty)
{
    // The write is asserted because a missing file would also give an invalid image, and the test
    // would pass without reading any malformed data.
    ASSERT_TRUE (archiveFileFor ("Malformed").replaceWithText ("PK this is no zip file"));
    EXPECT_FALSE (request ("Malformed", "KnobGate.png").isValid());
}

TEST (PluginResourceLoader, EntriesOfImpossibleSizeAreLeftOut)
{
    // Stored entries, so the directory's size is the size of the stream the loader reads.
    const juce::File file = writeArchive ("Sizes", { { "Good.png", pngOf (juce::Colours::red), 0 },
                                                     { "Huge.png", pngOf (juce::Colours::green), 0 },
                                                     { "Short.png", pngOf (juce::Colours::blue), 0 } });
    patchDirectorySizes (file, "Huge.png", 0xfffffff0u);                   // far above 64 MB
    // 32 MB is below the 64 MB mentioned above, so this entry tests the comparison with the file's
    // real length and not the fixed limit.
    patchDirectorySizes (file, "Short.png", 32u * 1024u * 1024u);           // more than the file holds

    // One bad entry must not cost the archive its good ones.
    EXPECT_TRUE (request ("Sizes", "Good.png").isValid());
    EXPECT_FALSE (request ("Sizes", "Huge.png").isValid());
    EXPECT_FALSE (request ("Sizes", "Short.png").isValid());
}

TEST (PluginResourceLoader, HalfScaleTransformHalvesPoints)
{
    juce::Point<float> point (100.0f, 60.0f);
    point.applyTransform (PluginResourceLoader::getHalfScaleTransform());
    EXPECT_EQ (point, juce::Point<float> (50.0f, 30.0f));
    // Compares addresses: both calls have to return the same object, not merely equal transforms.
    EXPECT_EQ (&PluginResourceLoader::getHalfScaleTransform(), &PluginResourceLoader::getHalfScaleTransform());
}

TEST (PluginResourceLoader, TheEditorsImagesComeFromTheInstalledArchive)
{
    const juce::Image background = PluginResourceLoader::getImage ("Background.png");
    const auto& entry = Vantor::Testing::artworkEntry ("Background.png");

    ASSERT_TRUE (background.isValid());
    EXPECT_EQ (background.getWidth(), entry.frameWidth);
    EXPECT_EQ (background.getHeight(), entry.frameHeight);
}

TEST (PluginResourceLoaderStress, ConcurrentFirstRequestsLoadOneArchive)
{
    // A name of its own on every run, so that a repeated run races for a first load too.
    static int run = 0;
    const juce::String archiveName = "Racing" + juce::String (++run);
    writeArchive (archiveName, { { "KnobGate.png", pngOf (juce::Colours::red) } });
    auto& loader = PluginResourceLoader::getInstance();
    // A baseline is needed because other tests in this process may already have loaded archives.
    const int loadedBefore = loader.getNumLoadedArchives();

    // The threads ask for an entry the archive lacks: loading is what races here, not JUCE's
    // image cache, which belongs to the message thread.
    constexpr int numThreads = 8;
    // Holds each thread until all eight have arrived, so that their requests start as close
    // together as possible.
    std::latch start (numThreads);
    // Each thread writes only its own element, so no lock is needed. The -1 tells a thread that
    // stored no result from one that found no image (0).
    std::vector<int> found (numThreads, -1);
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&, i]
        {
            start.arrive_and_wait();
            found[static_cast<size_t> (i)] = loader.getArchiveImage (archiveName, "Absent.png").isValid() ? 1 : 0;
        });

    // Joining makes the threads' writes to found visible here and ends their use of the captured
    // locals.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (loader.getNumLoadedArchives(), loadedBefore + 1);
    EXPECT_EQ (found, std::vector<int> (numThreads, 0));
    // Asked on the test's own thread after the joins, this shows that the archive loaded during
    // the race is usable.
    EXPECT_EQ (loader.getArchiveImage (archiveName, "KnobGate.png").getPixelAt (1, 1), juce::Colours::red);
}
