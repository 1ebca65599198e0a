#pragma once

#include "plugin/processor/HostParameterTable.h"

#include <array>
#include <span>
#include <string_view>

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
        "Amp <n><chain> "; hostA and hostB are looked up by that name (see boundToHost). */
    struct Control
    {
        Kind kind;
        int controlIndex;
        Point centre;
        Point labelCentre;
        bool dimmed;
        const char* name;
        double doubleClickValue = 5.0;
        int hostA = -1;
        int hostB = -1;
    };

    /** The host index of "Amp <model><chain> <name>"; a name no parameter has does not compile. */
    consteval int ampHostParameterIndex (char model, char chain, std::string_view name)
    {
        char full[64] {};
        std::size_t length = 0;

        for (char c : { 'A', 'm', 'p', ' ', model, chain, ' ' })
            full[length++] = c;

        for (char c : name)
            full[length++] = c;

        return hostParameterIndex (std::string_view (full, length));
    }

    /** The rows of amplifier model (its digit) with each row's host indices on both chains. */
    template <std::size_t N>
    consteval std::array<Control, N> boundToHost (char model, std::array<Control, N> rows)
    {
        for (Control& row : rows)
        {
            row.hostA = ampHostParameterIndex (model, 'A', row.name);
            row.hostB = ampHostParameterIndex (model, 'B', row.name);
        }

        return rows;
    }

    /** Host parameters every panel reads for its dimming, the same on both chains. */
    inline constexpr int pedalsRoutingModeIndex = hostParameterIndex ("Pedals Routing Mode");
    inline constexpr int stompsStatusIndex = hostParameterIndex ("Stomps Status");
    inline constexpr float dimmedAlpha = 0.4f;

    /** The chains' amplifier model selectors. */
    inline constexpr int ampAModelIndex = hostParameterIndex ("Amp A Model");
    inline constexpr int ampBModelIndex = hostParameterIndex ("Amp B Model");

    inline constexpr Point noLabel { 0, 0 };

    inline constexpr std::array<Control, 10> amp1 = boundToHost<10> ('1',
    {{
        { Kind::powerSwitch,  0, { 866, 256 }, noLabel,      false, "Status" },
        { Kind::led,          0, { 816, 254 }, noLabel,      false, "Status" },
        { Kind::knob,         1, { 245, 265 }, { 245, 216 }, true,  "Gain" },
        { Kind::knob,         2, { 327, 265 }, { 327, 216 }, true,  "Bass" },
        { Kind::knob,         3, { 409, 265 }, { 409, 216 }, true,  "Mids" },
        { Kind::knob,         4, { 491, 265 }, { 491, 216 }, true,  "Treble" },
        { Kind::knob,         5, { 654, 265 }, { 654, 216 }, false, "Resonance" },
        { Kind::knob,         6, { 736, 265 }, { 736, 216 }, false, "Presence" },
        { Kind::knob,         7, { 572, 265 }, { 572, 216 }, true,  "Volume" },
        { Kind::tubeSelector, 8, { 136, 257 }, noLabel,      false, "Tubes", 0.5 },
    }});

    inline constexpr std::array<Control, 11> amp2 = boundToHost<11> ('2',
    {{
        { Kind::powerSwitch,  0, { 854, 261 }, noLabel,      false, "Status" },
        { Kind::led,          0, { 856, 220 }, noLabel,      false, "Status" },
        { Kind::knob,         1, { 267, 266 }, { 267, 214 }, true,  "Gain" },
        { Kind::knob,         2, { 336, 266 }, { 336, 214 }, true,  "Bass" },
        { Kind::knob,         3, { 405, 266 }, { 405, 214 }, true,  "Mids" },
        { Kind::knob,         4, { 474, 266 }, { 474, 214 }, true,  "Treble" },
        { Kind::knob,         5, { 751, 266 }, { 751, 214 }, true,  "Focus" },
        { Kind::knob,         6, { 613, 266 }, { 613, 214 }, false, "Resonance" },
        { Kind::knob,         7, { 682, 266 }, { 682, 214 }, false, "Presence" },
        { Kind::knob,         8, { 544, 266 }, { 544, 214 }, true,  "Volume" },
        { Kind::tubeSelector, 9, { 146, 256 }, noLabel,      false, "Tubes", 0.5 },
    }});

    // Volume is control 5 and Tone Cut control 6, bound against the host list's order (Tone Cut
    // comes first there): stored programs and host automation rely on this pairing.
    inline constexpr std::array<Control, 12> amp3 = boundToHost<12> ('3',
    {{
        { Kind::powerSwitch,     0, { 758, 241 }, noLabel,      false, "Status" },
        { Kind::led,             0, { 758, 272 }, noLabel,      false, "Status" },
        { Kind::modeIndicator,   1, { 203, 277 }, noLabel,      true,  "Mode" },
        { Kind::upperModeButton, 1, { 257, 225 }, noLabel,      false, "Mode" },
        { Kind::lowerModeButton, 1, { 257, 263 }, noLabel,      false, "Mode" },
        { Kind::knob,            2, { 325, 252 }, { 325, 194 }, true,  "Gain" },
        { Kind::knob,            3, { 430, 252 }, { 430, 194 }, true,  "Bass" },
        { Kind::knob,            4, { 378, 252 }, { 378, 194 }, true,  "Treble" },
        { Kind::knob,            5, { 682, 252 }, { 679, 194 }, false, "Volume" },
        { Kind::knob,            6, { 629, 252 }, { 630, 194 }, false, "Tone Cut" },
        { Kind::knob,            7, { 506, 252 }, { 506, 194 }, true,  "Tremolo Speed" },
        { Kind::knob,            8, { 558, 252 }, { 558, 194 }, true,  "Tremolo Depth", 0.0 },
    }});

    /** The three panels' tables, index = amplifier model. */
    inline constexpr std::array<std::span<const Control>, 3> panels { amp1, amp2, amp3 };

    /** The host index of a row on chain A (chain 0) or chain B (chain 1). */
    constexpr int hostIndexOf (const Control& control, int chain) noexcept
    {
        return chain == 0 ? control.hostA : control.hostB;
    }
}
