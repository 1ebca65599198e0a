// The words of the production backgrounds, measured against the editor as it shows them: on every
// page of both views, every control the user can click is named, and every caption, group name and
// title stays on its page, clear of every control and of every other word, big enough and light
// enough against the background under it to read.

#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/editor/QVLLookAndFeel.h"
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "support/EditorControlMap.h"
#include "support/EditorTestSupport.h"
#include "support/ScriptedEditorServices.h"
#include "tools/artwork/ArtworkCaptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    using namespace Vantor::Testing::EditorMap;
    namespace Captions = Vantor::Artwork::Captions;

    /** Relative luminance of an sRGB colour. */
    double luminance (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v)
        {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    double contrast (double a, double b)
    {
        return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05);
    }

    /** One word of a background: where it is and how high its font is. */
    struct Word
    {
        juce::String what;
        juce::Rectangle<float> box;
        float height;
        bool checkContrast = true;
    };

    /** Every word painted into a background: captions, group names, the title. */
    std::vector<Word> wordsOf (const Captions::Page& page, const juce::Typeface::Ptr& face)
    {
        std::vector<Word> words;
        for (const auto& c : page.captions)
            if (! c.text.empty())
                words.push_back ({ juce::String (std::string (c.text)), Captions::textBounds (c, face), c.height });
        for (const auto& g : page.groups)
            words.push_back ({ "group " + juce::String (std::string (g.name)), Captions::nameBounds (page, g, face), g.height });

        // The title is drawn faint on purpose, as a watermark, not a control's name.
        const auto& entry = Vantor::Testing::artworkEntry (page.background);
        if (! entry.caption.empty())
            words.push_back ({ "title " + juce::String (std::string (entry.caption)), Captions::titleBounds (page, entry.caption, face),
                               Captions::titleHeight, false });
        return words;
    }

    /** Visible controls under a page or footer, in its pixels: everything drawn over the
        background (knobs, switches, lamps, meters, pictures, read-outs), not the panels that hold
        them. */
    void collectShown (juce::Component& area, juce::Component& component, std::vector<std::pair<juce::Component*, juce::Rectangle<int>>>& out)
    {
        for (auto* child : component.getChildren())
        {
            if (! child->isVisible())
                continue;
            const bool holder = child->getNumChildComponents() > 0 && dynamic_cast<juce::Slider*> (child) == nullptr
                             && dynamic_cast<juce::Button*> (child) == nullptr && dynamic_cast<juce::ComboBox*> (child) == nullptr
                             && dynamic_cast<juce::Label*> (child) == nullptr;
            if (holder)
                collectShown (area, *child, out);
            else
                out.push_back ({ child, area.getLocalArea (child, child->getLocalBounds()) });
        }
    }

    struct Rig
    {
        QVLZantheraKVAudioProcessor processor;
        Editor editor { processor, { std::make_shared<Vantor::Testing::ScriptedDialogService>(),
                                     std::make_shared<Vantor::Testing::ScriptedFileChooser>(),
                                     std::make_shared<Vantor::Testing::RecordingDocumentOpener>() } };

        State show (bool mixer, int mode, int model)
        {
            processor.getParameters()[Vantor::hostParameterIndex ("Mixer Mode")]->setValueNotifyingHost (mixer ? 1.0f : 0.0f);
            if (model >= 0)
                processor.getParameters()[mode == 3 ? Vantor::hostParameterIndex ("Amp B Model") : Vantor::hostParameterIndex ("Amp A Model")]->setValueNotifyingHost (static_cast<float> (model) / 3.0f + 1.0f / 6.0f);
            editor.setViewMode (mode);
            editor.timerCallback();
            editor.timerCallback();
            return State { processor, mode };
        }

        juce::Component& pageComponent (int mode)
        {
            juce::Component* const pages[] { &editor.pedalsView, &editor.ampAView, &editor.cabinetView1, &editor.ampBView,
                                             &editor.cabinetView2, &editor.effectsView };
            return *pages[mode];
        }
    };

    struct View
    {
        bool mixer;
        int mode;
        int model;
    };

    const View views[] {
        { false, 0, -1 }, { false, 1, 0 }, { false, 1, 1 }, { false, 1, 2 }, { false, 2, -1 }, { false, 5, -1 },
        { true, 0, -1 },  { true, 1, 0 },  { true, 1, 1 },  { true, 1, 2 },  { true, 2, -1 },  { true, 3, 0 },
        { true, 3, 1 },   { true, 3, 2 },  { true, 4, -1 }, { true, 5, -1 },
    };

    /** The rows of one area, with the bounds their controls have in the editor now. */
    struct Placed
    {
        const Row* row;
        juce::Rectangle<int> bounds;
    };

    std::vector<Placed> placedRows (Editor& editor, const std::vector<Row>& rows, Area area, const State& state)
    {
        std::vector<Placed> placed;
        for (const auto& row : rows)
        {
            if (row.area != area || ! row.shown (state).visible)
                continue;
            const auto bounds = row.control != nullptr ? editor.getLocalArea (row.control, row.control->getLocalBounds()) - originOf (area)
                                                       : row.drawnBounds().toNearestInt();
            placed.push_back ({ &row, bounds });
        }
        return placed;
    }

    /** The checks of one background over one area of the editor. */
    void checkArea (Editor& editor, juce::Component& areaComponent, const std::vector<Row>& rows, Area area, const State& state,
                    std::string_view background, const juce::Typeface::Ptr& face)
    {
        SCOPED_TRACE (std::string (background));
        const Captions::Page* page = Captions::pageFor (background);
        ASSERT_NE (page, nullptr) << "no captions for " << background;

        const juce::Image image = Vantor::PluginResourceLoader::getImage (juce::String (std::string (background)));
        ASSERT_TRUE (image.isValid());
        const auto areaBounds = boundsOf (area);
        ASSERT_EQ (image.getBounds(), areaBounds);

        const auto words = wordsOf (*page, face);
        const auto placed = placedRows (editor, rows, area, state);
        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> shown;
        collectShown (areaComponent, areaComponent, shown);

        const double textLuminance = luminance (juce::Colour (Captions::textColour));

        for (size_t i = 0; i < words.size(); ++i)
        {
            const Word& word = words[i];
            SCOPED_TRACE (word.what + " at " + word.box.toString());

            EXPECT_TRUE (areaBounds.toFloat().contains (word.box)) << "leaves its page";
            EXPECT_GE (word.height, Captions::minimumTextHeight);

            for (size_t j = i + 1; j < words.size(); ++j)
                EXPECT_FALSE (word.box.intersects (words[j].box)) << "overlaps " << words[j].what;

            for (const auto& [component, bounds] : shown)
                EXPECT_FALSE (word.box.intersects (bounds.toFloat()))
                    << "overlaps " << component->getName() << " " << typeid (*component).name() << " at " << bounds.toString();
            for (const auto& p : placed)
                EXPECT_FALSE (word.box.intersects (p.bounds.toFloat())) << "overlaps " << p.row->name << " at " << p.bounds.toString();

            if (! word.checkContrast)
                continue;

            // The text is painted: bright pixels on at least half the font's height of rows.
            const auto box = word.box.toNearestInt();
            int inkedRows = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
            {
                bool inked = false;
                for (int x = box.getX(); x < box.getRight() && ! inked; ++x)
                    inked = luminance (image.getPixelAt (x, y)) >= 0.5 * textLuminance;
                inkedRows += inked ? 1 : 0;
            }
            EXPECT_GE (inkedRows, word.height / 2.0f) << "no text painted there";

            // What lies under the text: the ring of pixels round its box, which the letters never
            // reach (a tail such as Q's may touch the box's last row).
            const auto ring = box.expanded (1).getIntersection (image.getBounds());
            double brightest = 0.0;
            for (int x = ring.getX(); x < ring.getRight(); ++x)
                brightest = std::max ({ brightest, luminance (image.getPixelAt (x, ring.getY())),
                                        luminance (image.getPixelAt (x, ring.getBottom() - 1)) });
            for (int y = ring.getY(); y < ring.getBottom(); ++y)
                brightest = std::max ({ brightest, luminance (image.getPixelAt (ring.getX(), y)),
                                        luminance (image.getPixelAt (ring.getRight() - 1, y)) });
            EXPECT_GE (contrast (textLuminance, brightest), 4.5);
        }

        // Every caption names a control that is there (a moved control leaves its caption behind).
        for (const auto& c : page->captions)
        {
            if (c.text.empty())
                continue;
            const juce::Point<int> anchor (c.anchor.x, c.anchor.y);
            const bool found = std::any_of (placed.begin(), placed.end(), [&] (const Placed& p) { return p.bounds.contains (anchor); });
            EXPECT_TRUE (found) << std::string (c.text) << ": no control at " << anchor.toString();
        }

        // Every control the user can click now has a name: its caption, or words of its own.
        for (const auto& p : placed)
        {
            if (! p.row->clickable || p.row->control == nullptr || ! p.row->control->isEnabled())
                continue;

            const auto named = [&]
            {
                if (const auto* entry = p.row->entry(); entry != nullptr && ! entry->caption.empty())
                    return true;
                if (auto* button = dynamic_cast<juce::Button*> (p.row->control); button != nullptr && button->getButtonText().isNotEmpty())
                    return true;
                if (dynamic_cast<juce::ComboBox*> (p.row->control) != nullptr)
                    return true;
                for (const auto& c : page->captions)
                    if (! c.text.empty() && p.bounds.contains (juce::Point<int> (c.anchor.x, c.anchor.y)))
                        return true;
                // A page area shows a picture that names it.
                for (const auto& q : placed)
                    if (q.row != p.row && q.row->entry() != nullptr && ! q.row->entry()->caption.empty() && p.bounds.contains (q.bounds))
                        return true;
                return false;
            };
            EXPECT_TRUE (named()) << p.row->name << " has no caption";
        }
    }
}

TEST (EditorCaptions, EveryPageOfBothViewsNamesItsControlsReadably)
{
    ASSERT_TRUE (Vantor::PluginResourceLoader::getImage ("Background.png").isValid()) << "no production archive";
    const auto face = QVLLookAndFeel::getEmbeddedTypeface();
    Rig rig;

    for (const auto& view : views)
    {
        SCOPED_TRACE (juce::String (view.mixer ? "mixer view, mode " : "normal view, mode ") + juce::String (view.mode) + ", model "
                      + juce::String (view.model));
        const State state = rig.show (view.mixer, view.mode, view.model);
        const auto rows = editorRows (rig.editor, view.mode, state);

        checkArea (rig.editor, rig.pageComponent (view.mode), rows, Area::page, state, pageBackground (view.mode, state), face);
        checkArea (rig.editor, view.mixer ? static_cast<juce::Component&> (rig.editor.footerMixer) : rig.editor.footer, rows, Area::footer,
                   state, view.mixer ? "FooterMixer.png" : "Footer.png", face);
    }
}

// Both positions of the third panel's mode switch are named whichever one takes clicks.
TEST (EditorCaptions, BothModeAreasOfTheThirdPanelAreNamed)
{
    const auto face = QVLLookAndFeel::getEmbeddedTypeface();
    const Captions::Page* page = Captions::pageFor ("AmpSkin3.png");
    ASSERT_NE (page, nullptr);
    Rig rig;

    for (float mode : { 0.0f, 1.0f })
    {
        rig.processor.getParameters()[Vantor::hostParameterIndex ("Amp 3A Mode")]->setValueNotifyingHost (mode);
        const State state = rig.show (false, 1, 2);
        const auto rows = editorRows (rig.editor, 1, state);
        checkArea (rig.editor, rig.pageComponent (1), rows, Area::page, state, "AmpSkin3.png", face);
    }

    std::vector<juce::String> names;
    for (const auto& c : page->captions)
        if (c.size.x == Captions::modeAreaSize.x && c.size.y == Captions::modeAreaSize.y)
            names.push_back (juce::String (std::string (c.text)));
    EXPECT_EQ (names, (std::vector<juce::String> { "BRIGHT", "NORMAL" }));
}
