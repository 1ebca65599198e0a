/*
 * Loads zip archives into memory and decodes images from their bytes on request. A request finds
 * its archive by name under the lock, loading it if it is new, then looks up the entry and passes
 * its bytes to JUCE's image cache. Archives are added and not removed, so references to them and
 * to their blocks remain usable after the lock is released.
 */
#include "plugin/controls/PluginResourceLoader.h"

#include "framework/model/PluginProperties.h"

#include <memory>

namespace Vantor
{
    namespace
    {
        String fromJuce (const juce::String& text)
        {
            return String (text.toRawUTF8());
        }

        juce::String toJuce (const String& text)
        {
            return juce::String::fromUTF8 (text.toUTF8(), static_cast<int> (text.getNumBytes (false)));
        }
    }

    PluginResourceLoader::Archive::Archive (const juce::File& file)
    {
        juce::ZipFile zip (file);

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));

            if (stream == nullptr)
                continue;

            // A broken directory can claim any size: check it before allocating.
            const juce::int64 size = stream->getTotalLength();

            // JUCE reports an unknown length as -1. The upper limit also keeps the casts to int
            // below within range.
            if (size < 0 || size > maximumEntrySize)
                continue;

            auto block = std::make_unique<HeapBlock<unsigned char>> (size);

            // An empty entry skips the read and is still stored. On a short read the unique_ptr
            // frees the block.
            if (size > 0 && stream->read (block->getData(), static_cast<int> (size)) != static_cast<int> (size))
                continue;

            // The blocks array keeps each block, while the map only points to it. A repeated name
            // redirects the map's pointer, and the earlier block stays in the array.
            HeapBlock<unsigned char>* const stored = block.release();
            blocks.add (stored);
            entries.set (fromJuce (zip.getEntry (i)->filename), stored);
        }
    }

    const HeapBlock<unsigned char>* PluginResourceLoader::Archive::findEntry (const String& entryName) const
    {
        const auto* entry = entries.getEntry (entryName);
        return entry != nullptr ? entry->value : nullptr;
    }

    juce::Image PluginResourceLoader::getImage (const juce::String& entryName)
    {
        return getInstance().getArchiveImage (archiveName, entryName);
    }

    juce::Image PluginResourceLoader::getArchiveImage (const juce::String& archiveNameToUse, const juce::String& entryName)
    {
        const Archive& archive = findOrLoadArchive (fromJuce (archiveNameToUse));

        // The archive never changes after its construction: look up and decode without the lock.
        const HeapBlock<unsigned char>* const block = archive.findEntry (fromJuce (entryName));

        // An unknown name and an empty entry both end here as a null image.
        if (block == nullptr || block->getData() == nullptr)
            return {};

        return juce::ImageCache::getFromMemory (block->getData(), static_cast<int> (block->getAllocated()));
    }

    PluginResourceLoader::Archive& PluginResourceLoader::findOrLoadArchive (const String& name)
    {
        // The lock is held through the whole load, so two threads asking for a new name cannot
        // both read it; a request for another archive waits too. The mutex is not recursive, so
        // nothing called from here may take it again, getNumLoadedArchives included.
        const std::lock_guard<std::mutex> guard (lock);

        if (auto* entry = archives.getEntry (name))
            return *entry->value;

        // The first copy along the data search path; none found: an empty archive.
        const File found = PluginProperties::getInstance().findResourceFile (name);
        juce::File file;

        if (! found.getFullPathName().isNullOrEmpty())
            file = juce::File (toJuce (found.getFullPathName()));

        // An archive that was not found is stored like the others, so later requests for its name
        // neither search nor read the disk again.
        auto* archive = new Archive (file);
        ownedArchives.add (archive);
        archives.set (name, archive);
        return *archive;
    }

    int PluginResourceLoader::getNumLoadedArchives()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return archives.size();
    }

    const juce::AffineTransform& PluginResourceLoader::getHalfScaleTransform()
    {
        // Built on the first call, which C++ makes thread-safe for a local static. A frame 96
        // pixels wide is shown 48 wide.
        static const juce::AffineTransform halfScale = juce::AffineTransform::scale (0.5f);
        return halfScale;
    }
}
