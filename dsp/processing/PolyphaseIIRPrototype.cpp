// Design of the polyphase half-band all-pass pair. With the transition band given, the elliptic
// modulus k and the nome q follow; the filter order for an attenuation follows from q, and the
// pole of each all-pass section from a ratio of two rapidly converging theta-function series.

#include "dsp/processing/PolyphaseIIRPrototype.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Vantor
{
    namespace
    {
        // Outside 0..0.5 the modulus leaves 0..1 and every formula below turns into NaN.
        constexpr double minimumTransition = 1.0e-4;
        constexpr double maximumTransition = 0.4999;

        /** Terms of the theta series fall off as q^(d^2); far fewer than this are ever needed. */
        constexpr int32 maximumSeriesTerms = 1000;

        struct TransitionParameters
        {
            double k;   // elliptic modulus (squared tangent of the band edge angle)
            double q;   // nome
        };

        TransitionParameters transitionParametersFor (double t)
        {
            t = std::clamp (std::isnan (t) ? maximumTransition : t, minimumTransition, maximumTransition);

            const double tangent = std::tan ((1.0 - 2.0 * t) * std::numbers::pi / 4.0);
            const double k = tangent * tangent;
            const double r = std::pow (1.0 - k * k, 0.25);
            const double e = 0.5 * (1.0 - r) / (1.0 + r);
            const double e4 = e * e * e * e;
            const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
            return { k, q };
        }

        /** Coefficient j (0-based) of a half-band filter of the given odd order. */
        double coefficient (int32 j, double k, double q, int32 order)
        {
            const double c = double (j + 1);
            const double pi = std::numbers::pi;

            // Each series stops after the first term not above 1e-100 in magnitude (included).
            double numerator = 0.0;

            for (int32 d = 0; d < maximumSeriesTerms; ++d)
            {
                const double sign = (d & 1) != 0 ? -1.0 : 1.0;
                const double term = sign * std::pow (q, double (d) * double (d + 1)) * std::sin (double (2 * d + 1) * c * pi / double (order));
                numerator += term;

                if (! (std::abs (term) > 1.0e-100))
                    break;
            }

            double denominator = 0.0;

            for (int32 h = 1; h < maximumSeriesTerms; ++h)
            {
                const double sign = (h & 1) != 0 ? -1.0 : 1.0;
                const double term = sign * std::pow (q, double (h) * double (h)) * std::cos (2.0 * c * double (h) * pi / double (order));
                denominator += term;

                if (! (std::abs (term) > 1.0e-100))
                    break;
            }

            const double w = numerator * std::pow (q, 0.25) / (denominator + 0.5);
            const double w2 = w * w;
            const double x = std::sqrt ((1.0 - w2 / k) * (1.0 - w2 * k)) / (1.0 + w2);
            return (1.0 - x) / (1.0 + x);
        }
    }

    template <typename T>
    int32 PolyphaseIIRPrototype<T>::getCoefficientsPerBranch() const
    {
        if (coefficientPairs > 0)
            return std::min (coefficientPairs, maximumCoefficientsPerBranch);

        const TransitionParameters p = transitionParametersFor (transitionBandwidth);

        // The order whose stop band reaches the attenuation: ln (a^2 / 16) / ln (q), truncated.
        double a = std::pow (10.0, -attenuationDb / 10.0);
        a = a / (1.0 - a);
        const double g = std::log (a * a / 16.0) / std::log (p.q);

        int32 order = 1;

        if (attenuationDb > 0.0 && g >= 1.0)
        {
            // Anything beyond the largest filter is capped below, so the conversion stays small.
            const int32 whole = int32 (std::min (g, double (8 * maximumCoefficientsPerBranch + 1)));
            order = (whole & 1) != 0 ? whole : whole + 1;
        }

        // c coefficients in all; each branch gets the least even count not below c / 2.
        const int32 c = order == 1 ? 1 : (order - 1) / 2;
        const int32 h = (c + (c & 1)) / 2;
        return std::min (h + (h & 1), maximumCoefficientsPerBranch);
    }

    template <typename T>
    void PolyphaseIIRPrototype<T>::computeCoefficients (std::vector<double>& coefficients0, std::vector<double>& coefficients1) const
    {
        const int32 m = getCoefficientsPerBranch();
        const TransitionParameters p = transitionParametersFor (transitionBandwidth);
        const int32 order = 4 * m + 1;

        coefficients0.resize (size_t (m));
        coefficients1.resize (size_t (m));

        // Even-numbered coefficients form branch 0, odd-numbered ones branch 1.
        for (int32 i = 0; i < m; ++i)
        {
            coefficients0[size_t (i)] = coefficient (2 * i, p.k, p.q, order);
            coefficients1[size_t (i)] = coefficient (2 * i + 1, p.k, p.q, order);
        }
    }

    template struct PolyphaseIIRPrototype<double>;
    template struct PolyphaseIIRPrototype<float>;
}
