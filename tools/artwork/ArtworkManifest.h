#pragma once

#include <array>
#include <cstdint>
#include <string_view>

/*  Every image of the editor's resource archive: its entry name, how many frames its strip holds,
    the size of one frame as stored, and how the artwork generator draws it.

    The archive's artwork is our own, drawn by tools/artwork/ArtworkGenerator from this table, so
    the table is the one source of truth for the generator and for the tests that read the
    archive back. Sizes:
    - Film strips (knobs, switches, lamps, meters, note names, the fader head, the small pictures)
      are stored at twice the size at which the pages show them, and every frame edge is a
      multiple of 4, so the half-scale picture lands on whole pixels.
    - Backgrounds and the microphone pointer are drawn stretched over a component of fixed size;
      they are stored at that size.
    The display sizes were chosen from the centres at which the pages place each control, so that
    no two clickable controls overlap and none leaves its page.

    Frame meaning: a two-frame strip shows frame 1 when its state differs from its inverted flag,
    so a strip the editor uses inverted (every button of the footer, for one) shows frame 0 when
    on or pressed. litFrame says which frame is drawn lit, pressed or "on": 1, or 0 for the strips
    used inverted. The levers are positions, not lit or unlit: "ButtonMetalVertical.png" and
    "IndicatorModeAmp3.png" draw the lever up in frame 0 and down in frame 1. Knob strips run from the
    minimum (frame 0) to the maximum; "MeterIO.png" frame k lights k of 11 segments;
    "MeterTuner.png" frame 34 is the needle straight up; "TunerMarksGradient.png" frame 9 is the
    flat edge; "KnobMicrophone.png" frame 15 faces the speaker straight on. */
namespace Vantor::Artwork
{
    enum class Recipe : std::uint8_t
    {
        background,     // a captioned panel
        picture,        // a small captioned picture (amplifier, cabinet)
        knob,           // a round knob, pointer sweeping 270 degrees over the frames
        selector,       // a chicken-head selector with few positions
        microphone,     // a microphone seen from the side, turning towards the speaker
        button,         // a captioned push button: frame 1 lit
        footswitch,     // a metal footswitch: frame 1 pressed
        lamp,           // a round lamp: frame 1 lit
        lever,          // a vertical toggle lever: frame 0 up, frame 1 down
        plate,          // a captioned name plate: frame 1 lit
        segmentMeter,   // eleven segments: frame k lights k of them
        needleMeter,    // a needle sweeping an arc
        tunerMarks,     // a ring around the note name, transparent in the middle
        note,           // a note name
        faderHead,      // the mixer's fader cap
        pointer         // the microphone's position mark on the speaker
    };

    struct Entry
    {
        std::string_view name;      // entry file name in the archive
        int numFrames;
        int frameWidth;             // stored pixels
        int frameHeight;            // stored pixels
        Recipe recipe;
        std::uint32_t colour;       // ARGB of the production face
        std::string_view caption;   // text of the production face ("" for none)
        int litFrame = 1;           // two-frame buttons, footswitches, lamps, plates: the lit frame

        constexpr int getStripHeight() const noexcept { return numFrames * frameHeight; }
    };

    inline constexpr std::array<Entry, 81> entries {{
        { "Amp1Small.png",               1, 160,  96, Recipe::picture,      0xff8a5a2b, "AMP 1" },
        { "Amp2Small.png",               1, 160,  96, Recipe::picture,      0xff303030, "AMP 2" },
        { "Amp3Small.png",               1, 160,  96, Recipe::picture,      0xff7b1f1f, "AMP 3" },
        { "AmpSkin1.png",                1, 949, 338, Recipe::background,   0xff5b3d22, "AMP 1" },
        { "AmpSkin2.png",                1, 949, 338, Recipe::background,   0xff262626, "AMP 2" },
        { "AmpSkin3.png",                1, 949, 338, Recipe::background,   0xff5e1717, "AMP 3" },
        { "Background.png",              1, 975, 600, Recipe::background,   0xff1c1f24, "" },
        { "ButtonAmp1.png",              2,  64,  64, Recipe::button,       0xffd08a30, "1", 0 },
        { "ButtonAmp2.png",              2,  64,  64, Recipe::button,       0xffd08a30, "2", 0 },
        { "ButtonAmp3.png",              2,  64,  64, Recipe::button,       0xffd08a30, "3", 0 },
        { "ButtonAmpModule.png",         2, 112,  72, Recipe::button,       0xff4fa3e0, "AMPS", 0 },
        { "ButtonBack.png",              2,  32,  32, Recipe::button,       0xffb0b0b0, "<" },
        { "ButtonCabModule.png",         2, 112,  72, Recipe::button,       0xff4fa3e0, "CABS", 0 },
        { "ButtonDelayBpm.png",          2,  48,  32, Recipe::button,       0xff40c060, "BPM", 0 },
        { "ButtonFootswitch.png",        2,  80,  80, Recipe::footswitch,   0xffc8c8c8, "" },
        { "ButtonFootswitchDelay.png",   2,  80,  80, Recipe::footswitch,   0xffc8c8c8, "" },
        { "ButtonFootswitchMordane.png", 2,  80,  80, Recipe::footswitch,   0xffc8c8c8, "" },
        { "ButtonFootswitchReverb.png",  2,  80,  80, Recipe::footswitch,   0xffc8c8c8, "", 0 },
        { "ButtonForward.png",           2,  32,  32, Recipe::button,       0xffb0b0b0, ">" },
        { "ButtonFxModule.png",          2, 112,  72, Recipe::button,       0xff4fa3e0, "FX", 0 },
        { "ButtonLabelReverb.png",       2, 128,  40, Recipe::plate,        0xffe0c060, "REVERB", 0 },
        { "ButtonLock.png",              2,  48,  48, Recipe::button,       0xffe05040, "L", 0 },
        { "ButtonLockMixerMode.png",     2,  32,  32, Recipe::button,       0xffe05040, "L" },
        { "ButtonMetalVertical.png",     2,  32,  80, Recipe::lever,        0xffd0d0d0, "" },
        { "ButtonMixerMode.png",         2, 112,  56, Recipe::button,       0xff4fa3e0, "MIXER" },
        { "ButtonNoiseGate.png",         2,  64,  40, Recipe::button,       0xff40c060, "GATE", 0 },
        { "ButtonNormalMode.png",        2, 112,  56, Recipe::button,       0xff4fa3e0, "NORMAL" },
        { "ButtonOnOffLarge.png",        2,  80,  48, Recipe::button,       0xff40c060, "ON", 0 },
        { "ButtonOnOffSmall.png",        2,  48,  48, Recipe::button,       0xff40c060, "ON", 0 },
        { "ButtonPower.png",             2,  32,  32, Recipe::button,       0xff40c060, "I" },
        { "ButtonPowerAmp1.png",         2,  72,  72, Recipe::button,       0xffe0e0e0, "POWER", 0 },
        { "ButtonPowerAmp2.png",         2,  72,  72, Recipe::button,       0xffe0e0e0, "POWER" },
        { "ButtonPowerAmp3.png",         2,  56,  56, Recipe::button,       0xffe0e0e0, "ON" },
        { "ButtonSolo.png",              2,  32,  32, Recipe::button,       0xffe0c040, "S" },
        { "ButtonStompModule.png",       2, 112,  72, Recipe::button,       0xff4fa3e0, "STOMPS", 0 },
        { "ButtonTuner.png",             2,  64,  40, Recipe::button,       0xff40c060, "TUNER", 0 },
        { "ButtonTunerSmall.png",        2,  48,  32, Recipe::button,       0xff40c060, "TUNE", 0 },
        { "Cab1Small.png",               1,  96,  96, Recipe::picture,      0xff403428, "CAB" },
        { "CabView.png",                 1, 949, 338, Recipe::background,   0xff2a2622, "CABINET" },
        { "EffectsView.png",             1, 949, 338, Recipe::background,   0xff1f2a33, "EFFECTS" },
        { "FaderHead.png",               1,  64,  32, Recipe::faderHead,    0xffd8d8d8, "" },
        { "Footer.png",                  1, 949, 174, Recipe::background,   0xff24272c, "" },
        { "FooterMixer.png",             1, 949, 174, Recipe::background,   0xff24272c, "MIXER" },
        { "IndicatorModeAmp3.png",       2,  48,  72, Recipe::lever,        0xffd0d0d0, "" },
        { "KnobAmp1.png",              128, 104, 104, Recipe::knob,         0xfff0e6d0, "" },
        { "KnobAmp2.png",              128, 104, 104, Recipe::knob,         0xff202020, "" },
        { "KnobAmp3.png",              128,  88,  88, Recipe::knob,         0xffe8e8e8, "" },
        { "KnobDelay.png",             128,  80,  80, Recipe::knob,         0xff3a7bd5, "" },
        { "KnobGate.png",              129,  64,  64, Recipe::knob,         0xff505860, "" },
        { "KnobInOut.png",             129,  64,  64, Recipe::knob,         0xff505860, "" },
        { "KnobLoFi.png",              128,  96,  96, Recipe::knob,         0xffc05030, "" },
        { "KnobMicrophone.png",         16,  48,  64, Recipe::microphone,   0xffa0a0a0, "" },
        { "KnobMordane.png",           128,  64,  64, Recipe::knob,         0xff181818, "" },
        { "KnobOdBig.png",             128,  96,  96, Recipe::knob,         0xff2d8a3e, "" },
        { "KnobOdSmall.png",           128,  64,  64, Recipe::knob,         0xff2d8a3e, "" },
        { "KnobReverb.png",            128,  80,  80, Recipe::knob,         0xff8a4fc0, "" },
        { "KnobTubeSelector3.png",       3,  96,  96, Recipe::selector,     0xff202020, "" },
        { "LedIndicatorAmp1.png",        2,  32,  32, Recipe::lamp,         0xffff3020, "" },
        { "LedIndicatorAmp2.png",        2,  32,  32, Recipe::lamp,         0xffff3020, "", 0 },
        { "LedIndicatorAmp3.png",        2,  32,  32, Recipe::lamp,         0xffff3020, "", 0 },
        { "LedIndicatorDelay.png",       2,  24,  24, Recipe::lamp,         0xff30ff40, "", 0 },
        { "LedIndicatorLoFi.png",        2,  24,  24, Recipe::lamp,         0xff30ff40, "" },
        { "LedIndicatorMordane.png",     2,  24,  24, Recipe::lamp,         0xffff3020, "" },
        { "LedIndicatorOd.png",          2,  24,  24, Recipe::lamp,         0xffff3020, "", 0 },
        { "MeterIO.png",                12,  16,  96, Recipe::segmentMeter, 0xff30e040, "" },
        { "MeterTuner.png",             69,  80,  48, Recipe::needleMeter,  0xffff5020, "" },
        { "NoteA.png",                   1,  32,  32, Recipe::note,         0xffffffff, "A" },
        { "NoteAs.png",                  1,  32,  32, Recipe::note,         0xffffffff, "A#" },
        { "NoteB.png",                   1,  32,  32, Recipe::note,         0xffffffff, "B" },
        { "NoteC.png",                   1,  32,  32, Recipe::note,         0xffffffff, "C" },
        { "NoteCs.png",                  1,  32,  32, Recipe::note,         0xffffffff, "C#" },
        { "NoteD.png",                   1,  32,  32, Recipe::note,         0xffffffff, "D" },
        { "NoteDs.png",                  1,  32,  32, Recipe::note,         0xffffffff, "D#" },
        { "NoteE.png",                   1,  32,  32, Recipe::note,         0xffffffff, "E" },
        { "NoteF.png",                   1,  32,  32, Recipe::note,         0xffffffff, "F" },
        { "NoteFs.png",                  1,  32,  32, Recipe::note,         0xffffffff, "F#" },
        { "NoteG.png",                   1,  32,  32, Recipe::note,         0xffffffff, "G" },
        { "NoteGs.png",                  1,  32,  32, Recipe::note,         0xffffffff, "G#" },
        { "PedalsView.png",              1, 949, 338, Recipe::background,   0xff2b2620, "PEDALS" },
        { "PointerMicrophone.png",       1,  80,  80, Recipe::pointer,      0xffffd040, "" },
        { "TunerMarksGradient.png",     10,  32,  32, Recipe::tunerMarks,   0xff30e040, "" },
    }};

    /** The index of the entry of that name, or -1. */
    constexpr int indexOf (std::string_view name) noexcept
    {
        for (int i = 0; i < static_cast<int> (entries.size()); ++i)
            if (entries[static_cast<std::size_t> (i)].name == name)
                return i;

        return -1;
    }

    /*  Probe artwork, for tests: every frame is one solid colour that says which entry and which
        frame it is, so a single pixel read from a snapshot of a control tells what was drawn.
        red = 0x40 + entry index, green = frame index, blue = a check byte of both; opaque. The
        tuner marks sit over the note names, so their middle stays transparent and they carry their
        colour in a border (probeBorder pixels wide, inside the checker ring). */
    inline constexpr int probeBorder = 4;

    struct ProbeCode
    {
        int entry = -1;
        int frame = -1;

        constexpr bool isValid() const noexcept { return entry >= 0; }
        constexpr bool operator== (const ProbeCode&) const noexcept = default;
    };

    constexpr std::uint8_t probeCheck (int entry, int frame) noexcept
    {
        return static_cast<std::uint8_t> ((entry * 37 + frame * 11 + 0x5a) & 0xff);
    }

    constexpr std::uint32_t probeColour (int entry, int frame) noexcept
    {
        return 0xff000000u
             | (static_cast<std::uint32_t> (0x40 + entry) << 16)
             | (static_cast<std::uint32_t> (frame) << 8)
             | probeCheck (entry, frame);
    }

    /** What an opaque pixel of probe artwork says; an invalid code for any other colour. */
    constexpr ProbeCode decodeProbeColour (std::uint32_t argb) noexcept
    {
        if ((argb >> 24) != 0xff)
            return {};

        const int entry = static_cast<int> ((argb >> 16) & 0xff) - 0x40;
        const int frame = static_cast<int> ((argb >> 8) & 0xff);

        if (entry < 0 || entry >= static_cast<int> (entries.size())
            || frame >= entries[static_cast<std::size_t> (entry)].numFrames
            || probeCheck (entry, frame) != (argb & 0xff))
            return {};

        return { entry, frame };
    }
}
