#pragma once

#include "framework/core/HashMap.h"
#include "framework/core/HeapBlock.h"
#include "framework/core/OwnedPointersArray.h"
#include "framework/core/Singleton.h"
#include "framework/core/String.h"

#include <juce_graphics/juce_graphics.h>

#include <mutex>

namespace Vantor
{
    /** Every picture of the editor comes from one zip file, the resource archive, read from the
        first resources folder along the data search path that holds it
        (PluginProperties::findResourceFile: the user's data folder, then each system data
        folder; the install goes to getResourcesFolder, one of them). The loader is one per
        process, shared by every editor of every plug-in instance: the first request reads the
        whole archive into memory, once, and later requests only look up the bytes and hand them
        to JUCE's image cache, so pages may ask for their images in paint.

        Missing artwork is never an error: a missing or broken archive, an unknown entry or bytes
        that do not decode give a null image, and an archive that was missing at the first request
        stays empty for the life of the process (installing it later changes nothing).

        Every film strip is stored at twice the size at which it is shown; pages draw them through
        getHalfScaleTransform. */
    class PluginResourceLoader : public Singleton<PluginResourceLoader>
    {
    public:
        /** The editor's archive: this name, a dot and the resource extension, in the resources
            folder. */
        static constexpr const char* archiveName = "QVL Zanthera - Brennick Solvane";

        /** Entries are read at load time; one that claims more than this is left out, never
            allocated. */
        static constexpr juce::int64 maximumEntrySize = 64 * 1024 * 1024;

        /** The bytes of every entry of one zip file, read whole at construction and never changed,
            so their addresses stay put for the life of the process (JUCE's image cache keys a
            decoded image by the address of its bytes). */
        class Archive
        {
        public:
            /** Reads every entry of the file. A missing, unreadable or malformed file gives an
                empty archive. An entry whose size is unknown or above maximumEntrySize, or that
                reads short, is left out; of two entries of one name the later wins. */
            explicit Archive (const juce::File& file);

            /** The bytes stored under exactly that name (case and folder part included), or null.
                An empty entry has a block with null data. */
            const HeapBlock<unsigned char>* findEntry (const String& entryName) const;

            int getNumEntries() const noexcept { return entries.size(); }

        private:
            HashMap<String, HeapBlock<unsigned char>*> entries { 16, 0.75f };
            OwnedPointersArray<HeapBlock<unsigned char>> blocks { 16 };

            JUCE_DECLARE_NON_COPYABLE (Archive)
        };

        /** The image of an entry of the editor's archive, for example "Background.png"; null when
            it is missing or does not decode. */
        static juce::Image getImage (const juce::String& entryName);

        /** The image of one entry of the archive of that name (bare name, no folder, no
            extension): the archive is loaded on the first request for its name, once, however
            many threads ask at the same time. The decoding goes through JUCE's image cache,
            which is meant for the message thread (filling it from several threads at once races
            on its expiry timer); the editor asks from the message thread only. */
        juce::Image getArchiveImage (const juce::String& archiveName, const juce::String& entryName);

        /** A uniform scale by 0.5, shared by every page. */
        static const juce::AffineTransform& getHalfScaleTransform();

        /** How many archives this process has loaded (each name once). */
        int getNumLoadedArchives();

    private:
        friend class Singleton<PluginResourceLoader>;

        PluginResourceLoader() = default;

        Archive& findOrLoadArchive (const String& name);

        HashMap<String, Archive*> archives { 16, 0.75f };
        OwnedPointersArray<Archive> ownedArchives { 16 };
        std::mutex lock;
    };
}
