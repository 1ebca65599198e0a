/*
 * Turns one row of nominal pentode constants into two deliberately mismatched sets of laws, one
 * per half of a push-pull pair. Each half scales its constants first and then points its model set
 * at its own laws, so a model set is usable only while its owner lives.
 */
#include "dsp/circuits/PentodeModelSet.h"

#include <algorithm>

namespace Vantor
{
    namespace C = PentodeTypeConstants;

    PentodeTypeLaws::Half::Half (const C::Nominal& n, double scale) noexcept
    {
        // A nominal mu of 12.49 becomes 12.80225 in the push half and 12.17775 in the pull half.
        plateLaw.mu = n.mu * scale;
        plateLaw.ex = n.ex * scale;
        plateLaw.kg1 = n.kg1 * scale;
        plateLaw.kg2 = n.kg2 * scale;
        plateLaw.kp = n.kp * scale;
        plateLaw.kvb = n.kvb * scale;
        plateLaw.vct = 0.0;

        screenLaw.mu = n.mu * scale;
        screenLaw.ex = n.ex * scale;
        screenLaw.kg2 = n.kg2 * scale;

        gridLaw.scale = C::gridScale * scale;
        gridLaw.sharpness = C::gridSharpness * scale;
        gridLaw.exponent = C::gridExponent * scale;
        gridLaw.offset = C::gridOffsetCurrent * scale;

        modelSet = { &gridLaw, &screenLaw, &plateLaw, n.rp * scale, n.cgk * scale, n.cgp * scale, n.cpk * scale };
    }

    PentodeTypeLaws::PentodeTypeLaws (int type) noexcept
        : push (C::types[std::clamp (type, 0, C::numTypes - 1)], C::pushScale),
          pull (C::types[std::clamp (type, 0, C::numTypes - 1)], C::pullScale),
          gridOffset (C::types[std::clamp (type, 0, C::numTypes - 1)].gridOffset)
    {
    }
}
