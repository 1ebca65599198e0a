/*
 * Paints a text panel for use in place of the editor's pages when the background picture does not
 * load. The message is built once, at construction, from the data folders searched, so a notice
 * already open keeps its text.
 */
#include "plugin/editor/MissingArtworkNotice.h"

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/editor/QVLLookAndFeel.h"

#include "framework/core/Platform.h"

namespace Vantor
{
    namespace
    {
        juce::String toJuce (const String& text)
        {
            return juce::String::fromUTF8 (text.toUTF8(), static_cast<int> (text.getNumBytes (false)));
        }
    }

    MissingArtworkNotice::MissingArtworkNotice()
        : text (describeMissingArtwork())
    {
        setInterceptsMouseClicks (false, false);
        // Holds only while paint fills the whole area, since nothing behind an opaque component is
        // drawn.
        setOpaque (true);
    }

    MissingArtworkNotice::~MissingArtworkNotice() = default;

    bool MissingArtworkNotice::isArtworkMissing()
    {
        return ! PluginResourceLoader::getImage ("Background.png").isValid();
    }

    juce::String MissingArtworkNotice::describeMissingArtwork()
    {
        const Platform::FolderEnvironment environment = Platform::getFolderEnvironment();
        const juce::String home = environment.home.isNullOrEmpty() ? juce::String() : toJuce (environment.home);
        juce::StringArray folders;

        for (const String& folder : Platform::findDataFolders (environment))
        {
            const juce::String path = toJuce (folder);
            // The slash keeps out folders that merely start alike: with home /home/sam,
            // /home/sam/data becomes ~/data but /home/samuel stays whole. Without a known home,
            // paths are not shortened.
            folders.add (home.isNotEmpty() && (path == home || path.startsWith (home + "/")) ? "~" + path.substring (home.length()) : path);
        }

        return juce::String ("Artwork missing: \"") + PluginResourceLoader::archiveName
             + ".rsc\" is in no QVL/Zanthera/Brennick Solvane/Resources folder under " + folders.joinIntoString (", ")
             + ". Install it with scripts/setup.sh; the plug-in plays on without it.";
    }

    void MissingArtworkNotice::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff1c1f24));
        g.setColour (juce::Colour (0xffe8e8e8));
        g.setFont (juce::Font (QVLLookAndFeel::getEmbeddedTypeface()).withHeight (14.0f));
        // Allows at most three lines, and the minimum scale of 1 keeps the letters from being
        // squeezed.
        g.drawFittedText (text, getLocalBounds().reduced (24, 0), juce::Justification::centred, 3, 1.0f);
    }
}
