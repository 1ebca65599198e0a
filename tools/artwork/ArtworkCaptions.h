#pragma once

#include "plugin/views/AmpPanelControls.h"
#include "plugin/views/CabViewLayout.h"
#include "plugin/views/EffectsViewLayout.h"
#include "plugin/views/FooterLayout.h"
#include "plugin/views/MixerFooterLayout.h"
#include "plugin/views/PedalsViewLayout.h"
#include "tools/artwork/ArtworkManifest.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <span>
#include <string_view>

/*  The words painted into the production backgrounds: a caption beside each control, outlines
    round the controls that belong together (each pedal, delay, reverb, lo-fi, the mixer's chains)
    with their names, and the click areas that have no artwork of their own drawn as what they are.

    Every caption is tied to its control through the table the page places that control from
    (AmpPanelControls.h, PedalsViewLayout.h, ...): it is placed beside the control's drawn bounds,
    so moving a control moves its caption. The generator paints from here, and the whole-editor
    check measures what it painted against the controls the editor shows. */
namespace Vantor::Artwork::Captions
{
    /** JUCE font height (ascent plus descent) of an ordinary caption, and the smallest allowed. */
    inline constexpr float textHeight = 12.0f;
    inline constexpr float minimumTextHeight = 9.0f;

    /** Light warm grey on the dark panels; outlines a fainter white. */
    inline constexpr std::uint32_t textColour = 0xffeee8da;
    inline constexpr std::uint32_t outlineColour = 0x8cffffff;

    /** Text boxes are the text's width plus this on each side. */
    inline constexpr float sidePadding = 2.0f;

    enum class Side { below, above, left, right };

    struct Spot
    {
        int x = 0, y = 0;
    };

    constexpr Spot spotOf (juce::Point<int> p) noexcept { return { p.x, p.y }; }
    constexpr Spot spotOf (AmpPanelControls::Point p) noexcept { return { p.x, p.y }; }

    struct Caption
    {
        /** The words; empty for a control that only belongs to its group's outline. */
        std::string_view text;
        /** Centre and drawn size of the control it names, in page pixels. */
        Spot anchor;
        Spot size;
        Side side = Side::below;
        float height = textHeight;
        /** Pixels between the control's bounds and the text box. */
        int gap = 2;
    };

    /** A group: captions first .. first + count - 1 of its page, outlined together. */
    struct Group
    {
        std::string_view name;
        int first;
        int count;
        Side nameSide = Side::above;
        int margin = 8;
        float height = textHeight;
    };

    /** A click area without artwork of its own, drawn as what it is: a push pad, the pedals
        page's two pedals, the slot a fader's head runs in. */
    enum class PadStyle { pushPad, pedalsPage, faderSlot };

    struct Pad
    {
        Spot centre;
        Spot size;
        PadStyle style;
    };

    struct Page
    {
        std::string_view background;
        std::span<const Caption> captions;
        std::span<const Group> groups = {};
        std::span<const Pad> pads = {};
        /** Top-left corner of the background's own title, drawn 22 pixels high in a 28-pixel row. */
        Spot titleOrigin { 24, 14 };
    };

    inline constexpr float titleHeight = 22.0f;

    /** Drawn size of a control whose artwork is shown at half scale. */
    constexpr Spot halfSizeOf (std::string_view image) noexcept
    {
        const int index = indexOf (image);
        if (index < 0)
            return {};
        const Entry& e = entries[static_cast<std::size_t> (index)];
        return { e.frameWidth / 2, e.frameHeight / 2 };
    }

    //==============================================================================================
    // Geometry, shared by the generator and the check.

    inline juce::Font fontOf (const juce::Typeface::Ptr& face, float height)
    {
        return juce::Font (face).withHeight (height);
    }

    inline juce::Rectangle<float> boundsOf (Spot centre, Spot size)
    {
        return juce::Rectangle<float> (static_cast<float> (size.x), static_cast<float> (size.y))
            .withCentre ({ static_cast<float> (centre.x), static_cast<float> (centre.y) });
    }

    inline juce::Rectangle<float> controlBounds (const Caption& c) { return boundsOf (c.anchor, c.size); }

    inline float textWidth (std::string_view text, const juce::Typeface::Ptr& face, float height)
    {
        return std::ceil (fontOf (face, height).getStringWidthFloat (juce::String (text.data(), text.size()))) + 2.0f * sidePadding;
    }

    /** A box of w x h beside the rectangle r, gap pixels away, on whole pixels. */
    inline juce::Rectangle<float> besideOf (juce::Rectangle<float> r, Side side, float w, float h, float gap)
    {
        float x = 0.0f, y = 0.0f;
        switch (side)
        {
            case Side::below: x = r.getCentreX() - w / 2.0f; y = r.getBottom() + gap; break;
            case Side::above: x = r.getCentreX() - w / 2.0f; y = r.getY() - gap - h; break;
            case Side::left:  x = r.getX() - gap - w;        y = r.getCentreY() - h / 2.0f; break;
            case Side::right: x = r.getRight() + gap;        y = r.getCentreY() - h / 2.0f; break;
        }
        return { std::round (x), std::round (y), w, h };
    }

    /** Where a caption's text goes; empty for a caption without text. */
    inline juce::Rectangle<float> textBounds (const Caption& c, const juce::Typeface::Ptr& face)
    {
        if (c.text.empty())
            return {};
        return besideOf (controlBounds (c), c.side, textWidth (c.text, face, c.height), c.height, static_cast<float> (c.gap));
    }

    /** A group's outline: its members' controls and captions, with the margin round them. */
    inline juce::Rectangle<float> outlineOf (const Page& page, const Group& group, const juce::Typeface::Ptr& face)
    {
        juce::Rectangle<float> area;
        for (int i = group.first; i < group.first + group.count; ++i)
        {
            const Caption& c = page.captions[static_cast<std::size_t> (i)];
            area = area.isEmpty() ? controlBounds (c) : area.getUnion (controlBounds (c));
            if (! c.text.empty())
                area = area.getUnion (textBounds (c, face));
        }
        return area.expanded (static_cast<float> (group.margin));
    }

    /** Where a group's name goes: across the outline's top edge near its left end, or left of it. */
    inline juce::Rectangle<float> nameBounds (const Page& page, const Group& group, const juce::Typeface::Ptr& face)
    {
        const auto outline = outlineOf (page, group, face);
        const float w = textWidth (group.name, face, group.height), h = group.height;
        if (group.nameSide == Side::left)
            return besideOf (outline, Side::left, w, h, 2.0f);
        return { std::round (outline.getX() + 10.0f), std::round (outline.getY() - h / 2.0f), w, h };
    }

    /** The box of the background's title text (empty when it has none). */
    inline juce::Rectangle<float> titleBounds (const Page& page, std::string_view title, const juce::Typeface::Ptr& face)
    {
        if (title.empty())
            return {};
        return { static_cast<float> (page.titleOrigin.x), static_cast<float> (page.titleOrigin.y) + 3.0f,
                 std::ceil (fontOf (face, titleHeight).getStringWidthFloat (juce::String (title.data(), title.size()))), titleHeight };
    }

    //==============================================================================================
    // The amplifier panels: one caption per row of the panel's control table.

    constexpr std::string_view ampCaptionText (const AmpPanelControls::Control& row) noexcept
    {
        using AmpPanelControls::Kind;
        const std::string_view name (row.name);
        switch (row.kind)
        {
            case Kind::powerSwitch:
            case Kind::led:              return {};      // the switch carries its own word
            case Kind::modeIndicator:    return "MODE";
            case Kind::upperModeButton:  return "BRIGHT";
            case Kind::lowerModeButton:  return "NORMAL";
            case Kind::knob:
            case Kind::tubeSelector:     break;
        }
        constexpr std::pair<std::string_view, std::string_view> words[] {
            { "Gain", "GAIN" }, { "Bass", "BASS" }, { "Mids", "MIDDLE" }, { "Treble", "TREBLE" }, { "Resonance", "RESONANCE" },
            { "Presence", "PRESENCE" }, { "Volume", "VOLUME" }, { "Focus", "FOCUS" }, { "Tubes", "TUBES" },
            { "Tone Cut", "TONE CUT" }, { "Tremolo Speed", "SPEED" }, { "Tremolo Depth", "DEPTH" },
        };
        for (const auto& [key, word] : words)
            if (key == name)
                return word;
        return {};
    }

    /** The two mode click areas of the third panel (their size is fixed by the panel). */
    inline constexpr Spot modeAreaSize { 25, 25 };

    template <std::size_t N>
    constexpr std::array<Caption, N> panelCaptions (const std::array<AmpPanelControls::Control, N>& rows, std::string_view knobImage,
                                                    std::string_view powerImage, std::string_view ledImage, float height)
    {
        using AmpPanelControls::Kind;
        std::array<Caption, N> captions {};
        for (std::size_t i = 0; i < N; ++i)
        {
            const auto& row = rows[i];
            Caption c { ampCaptionText (row), spotOf (row.centre), {}, Side::below, height };
            switch (row.kind)
            {
                case Kind::knob:             c.size = halfSizeOf (knobImage); break;
                case Kind::tubeSelector:     c.size = halfSizeOf ("KnobTubeSelector3.png"); break;
                case Kind::powerSwitch:      c.size = halfSizeOf (powerImage); break;
                case Kind::led:              c.size = halfSizeOf (ledImage); break;
                case Kind::modeIndicator:    c.size = halfSizeOf ("IndicatorModeAmp3.png"); break;
                case Kind::upperModeButton:  c.size = modeAreaSize; c.side = Side::above; break;
                case Kind::lowerModeButton:  c.size = modeAreaSize; break;
            }
            captions[i] = c;
        }
        return captions;
    }

    // The second and third panels set their knobs closer: a size smaller keeps their words apart.
    inline constexpr auto amp1Captions = panelCaptions (AmpPanelControls::amp1, "KnobAmp1.png", "ButtonPowerAmp1.png", "LedIndicatorAmp1.png", textHeight);
    inline constexpr auto amp2Captions = panelCaptions (AmpPanelControls::amp2, "KnobAmp2.png", "ButtonPowerAmp2.png", "LedIndicatorAmp2.png", 11.0f);
    inline constexpr auto amp3Captions = panelCaptions (AmpPanelControls::amp3, "KnobAmp3.png", "ButtonPowerAmp3.png", "LedIndicatorAmp3.png", 11.0f);

    /** The row of the third panel's table of that kind. */
    constexpr std::size_t amp3Row (AmpPanelControls::Kind kind) noexcept
    {
        for (std::size_t i = 0; i < AmpPanelControls::amp3.size(); ++i)
            if (AmpPanelControls::amp3[i].kind == kind)
                return i;
        return 0;
    }

    /** The tremolo's two knobs, next to each other in the third panel's table. */
    constexpr int amp3RowNamed (std::string_view name) noexcept
    {
        for (std::size_t i = 0; i < AmpPanelControls::amp3.size(); ++i)
            if (std::string_view (AmpPanelControls::amp3[i].name) == name)
                return static_cast<int> (i);
        return -1;
    }

    inline constexpr std::array<Group, 1> amp3Groups { { { "TREMOLO", amp3RowNamed ("Tremolo Speed"), 2 } } };
    static_assert (amp3RowNamed ("Tremolo Depth") == amp3RowNamed ("Tremolo Speed") + 1, "the tremolo group takes two rows in a row");

    inline constexpr std::array<Pad, 2> amp3Pads { {
        { spotOf (AmpPanelControls::amp3[amp3Row (AmpPanelControls::Kind::upperModeButton)].centre), modeAreaSize, PadStyle::pushPad },
        { spotOf (AmpPanelControls::amp3[amp3Row (AmpPanelControls::Kind::lowerModeButton)].centre), modeAreaSize, PadStyle::pushPad },
    } };

    //==============================================================================================
    // The pedals page.

    namespace Pedals
    {
        using namespace Vantor::PedalsViewLayout;

        constexpr Caption knob (std::string_view text, std::size_t row, Side side)
        {
            return { text, spotOf (knobTable[row].centre), halfSizeOf (knobTable[row].image), side };
        }

        constexpr Caption button (std::string_view text, std::size_t row, Side side = Side::below)
        {
            return { text, spotOf (buttonTable[row].centre), halfSizeOf (buttonTable[row].image), side };
        }

        inline constexpr std::array<Caption, 17> captions { {
            // The overdrive: drive, tone, level, its footswitch and lamp.
            knob ("DRIVE", 0, Side::above), knob ("LEVEL", 2, Side::above), knob ("TONE", 1, Side::below),
            button ("ON/OFF", 0), button ("", 5),
            // The distortion: four knobs in a row over gain and volume, the shape switch, focus and status footswitches.
            knob ("BASS", 4, Side::above), knob ("LO MID", 5, Side::above), knob ("HI MID", 6, Side::above), knob ("TREBLE", 7, Side::above),
            knob ("GAIN", 3, Side::below), knob ("VOLUME", 8, Side::below), button ("SHAPE", 3), button ("FOCUS", 2), button ("ON/OFF", 1),
            // The routing footswitch and its lamps: the whole amplifier, or its power stage alone.
            button ("ROUTING", 4), button ("FULL AMP", 8, Side::right), button ("POWER AMP", 9, Side::right),
        } };

        inline constexpr std::array<Group, 2> groups { { { "OVERDRIVE", 0, 5 }, { "DISTORTION", 5, 9 } } };
    }

    //==============================================================================================
    // The effects page.

    namespace Effects
    {
        using namespace Vantor::EffectsViewLayout;

        constexpr Caption knob (std::string_view text, std::size_t row, Side side, float height = textHeight, int gap = 2)
        {
            return { text, spotOf (knobTable[row].centre), halfSizeOf (knobTable[row].image), side, height, gap };
        }

        constexpr Caption button (std::string_view text, std::size_t row, Side side = Side::below)
        {
            return { text, spotOf (buttonTable[row].centre), halfSizeOf (buttonTable[row].image), side };
        }

        // The delay's upper knobs sit between the tempo switch and tap button above and the second
        // row below: their captions take the 9-pixel gap above them.
        inline constexpr std::array<Caption, 22> captions { {
            // Delay (the time and tempo knobs share a place and one caption).
            knob ("TIME", 2, Side::above, minimumTextHeight, 1), knob ("MIX", 4, Side::above, minimumTextHeight, 1),
            knob ("FEEDBACK", 5, Side::above, minimumTextHeight, 1), knob ("RATE", 6, Side::below), knob ("DEPTH", 7, Side::below),
            button ("PRE/POST", 1), button ("ON/OFF", 4), button ("", 7), button ("", 0),
            { "", spotOf (tapButtonCentre), { tapButtonWidth, tapButtonHeight } },
            // Reverb.
            knob ("WET", 8, Side::below), knob ("PRE-DELAY", 10, Side::below), knob ("TIME", 9, Side::below),
            knob ("LPF", 12, Side::below), knob ("HPF", 11, Side::below), button ("PRE/POST", 2, Side::above), button ("ON/OFF", 5),
            button ("", 8),
            // Lo-fi.
            knob ("FREQUENCY", 1, Side::below), knob ("GAIN", 0, Side::below), button ("ON/OFF", 3), button ("", 6),
        } };

        inline constexpr std::array<Group, 3> groups { { { "DELAY", 0, 10 }, { "REVERB", 10, 8 }, { "LO-FI", 18, 4 } } };
    }

    //==============================================================================================
    // The cabinet page: the five small knobs, named on their left (their read-outs are on the right).

    namespace Cabinet
    {
        constexpr Caption knob (std::string_view text, std::size_t k)
        {
            return { text, spotOf (CabViewLayout::smallKnobCentres[k]), { CabViewLayout::smallKnobSize, CabViewLayout::smallKnobSize }, Side::left };
        }

        inline constexpr std::array<Caption, 5> captions { {
            knob ("DISTANCE", 0), knob ("ANGLE", 1), knob ("RESONANCE", 2), knob ("HPF", 3), knob ("LPF", 4),
        } };
    }

    //==============================================================================================
    // The normal footer.

    namespace Footer
    {
        using namespace Vantor::FooterLayout;

        inline constexpr std::array<Caption, 7> captions { {
            { "INPUT", spotOf (inputKnobCentre), halfSizeOf ("KnobInOut.png"), Side::below },
            { "OUTPUT", spotOf (outputKnobCentre), halfSizeOf ("KnobInOut.png"), Side::left },
            { "THRESHOLD", spotOf (gateKnobCentre), halfSizeOf ("KnobGate.png"), Side::left },
            { "LOCK", spotOf (lockCentre), halfSizeOf ("ButtonLock.png"), Side::below },
            // The three amplifier model buttons.
            { "", spotOf (ampCentres[0]), halfSizeOf ("ButtonAmp1.png") },
            { "", spotOf (ampCentres[1]), halfSizeOf ("ButtonAmp2.png") },
            { "", spotOf (ampCentres[2]), halfSizeOf ("ButtonAmp3.png") },
        } };

        inline constexpr std::array<Group, 1> groups { { { "AMP", 4, 3, Side::above, 6 } } };
    }

    //==============================================================================================
    // The mixer footer.

    namespace Mixer
    {
        using namespace Vantor::MixerFooterLayout;

        constexpr Spot chainB (juce::Point<int> p) noexcept { return { p.x, p.y + chainBOffset }; }

        inline constexpr std::array<Caption, 15> captions { {
            { "INPUT", spotOf (inputKnobCentre), halfSizeOf ("KnobInOut.png"), Side::below },
            { "OUTPUT", spotOf (outputKnobCentre), halfSizeOf ("KnobInOut.png"), Side::left },
            { "THRESHOLD", spotOf (gateKnobCentre), halfSizeOf ("KnobGate.png"), Side::above },
            { "PEDALS", spotOf (pedalsPageCentre), spotOf (pedalsPageSize), Side::above },
            { "A/B MIX", spotOf (faderCentre), spotOf (faderSize), Side::above },
            // Chain A's row, then chain B's: amplifier, cabinet, level, solo, lock. The level's words
            // sit in the gap above its knob, under the read-out shown while it turns.
            { "", spotOf (ampPageCentre), spotOf (ampPageSize) },
            { "", spotOf (cabinetPageCentre), spotOf (cabinetPageSize) },
            { "LEVEL", spotOf (levelKnobCentre), halfSizeOf ("KnobGate.png"), Side::above, 11.0f, 1 },
            { "", spotOf (soloCentre), halfSizeOf ("ButtonSolo.png") },
            { "LOCK", spotOf (lockCentre), halfSizeOf ("ButtonLockMixerMode.png"), Side::below, 11.0f },
            { "", chainB (ampPageCentre), spotOf (ampPageSize) },
            { "", chainB (cabinetPageCentre), spotOf (cabinetPageSize) },
            { "LEVEL", chainB (levelKnobCentre), halfSizeOf ("KnobGate.png"), Side::above, 11.0f, 1 },
            { "", chainB (soloCentre), halfSizeOf ("ButtonSolo.png") },
            { "LOCK", chainB (lockCentre), halfSizeOf ("ButtonLockMixerMode.png"), Side::below, 11.0f },
        } };

        inline constexpr std::array<Group, 2> groups { {
            { "A", 5, 5, Side::left, 3, 16.0f },
            { "B", 10, 5, Side::left, 3, 16.0f },
        } };

        inline constexpr std::array<Pad, 2> pads { {
            { spotOf (pedalsPageCentre), spotOf (pedalsPageSize), PadStyle::pedalsPage },
            { spotOf (faderCentre), spotOf (faderSize), PadStyle::faderSlot },
        } };
    }

    //==============================================================================================
    inline const std::array<Page, 8>& pages()
    {
        static const std::array<Page, 8> all { {
            { "AmpSkin1.png", amp1Captions },
            { "AmpSkin2.png", amp2Captions },
            { "AmpSkin3.png", amp3Captions, amp3Groups, amp3Pads },
            { "PedalsView.png", Pedals::captions, Pedals::groups },
            { "EffectsView.png", Effects::captions, Effects::groups },
            { "CabView.png", Cabinet::captions },
            { "Footer.png", Footer::captions, Footer::groups },
            { "FooterMixer.png", Mixer::captions, Mixer::groups, Mixer::pads, { 44, 14 } },
        } };
        return all;
    }

    /** The captions of a background, or null for an image that has none. */
    inline const Page* pageFor (std::string_view background)
    {
        for (const Page& page : pages())
            if (page.background == background)
                return &page;
        return nullptr;
    }
}
