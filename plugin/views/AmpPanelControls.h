#pragma once

#include <array>
#include <span>

namespace Vantor::AmpPanelControls
{
    /** What a row of a panel's control table places. */
    enum class Kind
    {
        powerSwitch,
        led,
        knob,
        tubeSelector,
        modeIndicator,
        upperModeButton,
        lowerModeButton
    };

    struct Point
    {
        int x, y;
        constexpr bool operator== (const Point&) const noexcept = default;
    };

    /** One control of an amplifier panel. The panel binds controlIndex to hostA on chain A and to
        hostB on chain B. Centres are panel pixels of the drawn (scaled) control; a knob's value
        label is centred at labelCentre. Dimmed controls fade while the pedals sit behind the
        amplifiers and the pedals are on. name completes the host parameter's name after
        "Amp <n><chain> ". */
    struct Control
    {
        Kind kind;
        int controlIndex;
        int hostA;
        int hostB;
        Point centre;
        Point labelCentre;
        bool dimmed;
        const char* name;
        double doubleClickValue = 5.0;
    };

    /** Host parameters every panel reads for its dimming, the same on both chains. */
    inline constexpr int pedalsRoutingModeIndex = 48;
    inline constexpr int stompsStatusIndex = 4;
    inline constexpr float dimmedAlpha = 0.4f;

    /** The chains' amplifier model selectors. */
    inline constexpr int ampAModelIndex = 34;
    inline constexpr int ampBModelIndex = 36;

    inline constexpr Point noLabel { 0, 0 };

    inline constexpr std::array<Control, 10> amp1
    {{
        { Kind::powerSwitch,  0, 49, 77, { 866, 256 }, noLabel,      false, "Status" },
        { Kind::led,          0, 49, 77, { 816, 254 }, noLabel,      false, "Status" },
        { Kind::knob,         1, 50, 78, { 245, 265 }, { 245, 216 }, true,  "Gain" },
        { Kind::knob,         2, 51, 79, { 327, 265 }, { 327, 216 }, true,  "Bass" },
        { Kind::knob,         3, 52, 80, { 409, 265 }, { 409, 216 }, true,  "Mids" },
        { Kind::knob,         4, 53, 81, { 491, 265 }, { 491, 216 }, true,  "Treble" },
        { Kind::knob,         5, 54, 82, { 654, 265 }, { 654, 216 }, false, "Resonance" },
        { Kind::knob,         6, 55, 83, { 736, 265 }, { 736, 216 }, false, "Presence" },
        { Kind::knob,         7, 56, 84, { 572, 265 }, { 572, 216 }, true,  "Volume" },
        { Kind::tubeSelector, 8, 57, 85, { 136, 257 }, noLabel,      false, "Tubes", 0.5 },
    }};

    inline constexpr std::array<Control, 11> amp2
    {{
        { Kind::powerSwitch,  0, 58, 86, { 854, 261 }, noLabel,      false, "Status" },
        { Kind::led,          0, 58, 86, { 856, 220 }, noLabel,      false, "Status" },
        { Kind::knob,         1, 59, 87, { 267, 266 }, { 267, 214 }, true,  "Gain" },
        { Kind::knob,         2, 60, 88, { 336, 266 }, { 336, 214 }, true,  "Bass" },
        { Kind::knob,         3, 61, 89, { 405, 266 }, { 405, 214 }, true,  "Mids" },
        { Kind::knob,         4, 62, 90, { 474, 266 }, { 474, 214 }, true,  "Treble" },
        { Kind::knob,         5, 63, 91, { 751, 266 }, { 751, 214 }, true,  "Focus" },
        { Kind::knob,         6, 64, 92, { 613, 266 }, { 613, 214 }, false, "Resonance" },
        { Kind::knob,         7, 65, 93, { 682, 266 }, { 682, 214 }, false, "Presence" },
        { Kind::knob,         8, 66, 94, { 544, 266 }, { 544, 214 }, true,  "Volume" },
        { Kind::tubeSelector, 9, 67, 95, { 146, 256 }, noLabel,      false, "Tubes", 0.5 },
    }};

    // Volume is control 5 and Tone Cut control 6, bound against the host list's order (Tone Cut
    // comes first there): stored programs and host automation rely on this pairing.
    inline constexpr std::array<Control, 12> amp3
    {{
        { Kind::powerSwitch,     0, 68,  96, { 758, 241 }, noLabel,      false, "Status" },
        { Kind::led,             0, 68,  96, { 758, 272 }, noLabel,      false, "Status" },
        { Kind::modeIndicator,   1, 69,  97, { 203, 277 }, noLabel,      true,  "Mode" },
        { Kind::upperModeButton, 1, 69,  97, { 257, 225 }, noLabel,      false, "Mode" },
        { Kind::lowerModeButton, 1, 69,  97, { 257, 263 }, noLabel,      false, "Mode" },
        { Kind::knob,            2, 70,  98, { 325, 252 }, { 325, 194 }, true,  "Gain" },
        { Kind::knob,            3, 71,  99, { 430, 252 }, { 430, 194 }, true,  "Bass" },
        { Kind::knob,            4, 72, 100, { 378, 252 }, { 378, 194 }, true,  "Treble" },
        { Kind::knob,            5, 74, 102, { 682, 252 }, { 679, 194 }, false, "Volume" },
        { Kind::knob,            6, 73, 101, { 629, 252 }, { 630, 194 }, false, "Tone Cut" },
        { Kind::knob,            7, 75, 103, { 506, 252 }, { 506, 194 }, true,  "Tremolo Speed" },
        { Kind::knob,            8, 76, 104, { 558, 252 }, { 558, 194 }, true,  "Tremolo Depth", 0.0 },
    }};

    /** The three panels' tables, index = amplifier model. */
    inline constexpr std::array<std::span<const Control>, 3> panels { amp1, amp2, amp3 };

    /** The host index of a row on chain A (chain 0) or chain B (chain 1). */
    constexpr int hostIndexOf (const Control& control, int chain) noexcept
    {
        return chain == 0 ? control.hostA : control.hostB;
    }
}
