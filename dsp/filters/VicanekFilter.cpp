/*
 * Turns a section's frequency, Q, gain and type into the five recursion coefficients. The poles
 * come first, then the denominator's squared magnitude at the design frequency, from which a
 * branch per type solves for the numerator. The shelves replace the poles with a first-order
 * design of their own. Last, the numerator takes the output gain and the result is checked, with
 * the old coefficients put back if it fails.
 */
#include "dsp/filters/VicanekFilter.h"

#include <cmath>

namespace Vantor
{
    template <typename T>
    double VicanekFilter<T>::design (VicanekFilter& f) noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        // Saved before anything is written, because the formulas below store straight into the
        // record.
        const double previous[] { f.a1, f.a2, f.b0, f.b1, f.b2 };

        // The ratio is formed and limited in single precision; a ratio that is not a number
        // fails the comparison and is designed at the limit too.
        float ratio = f.frequency / f.sampleRate;
        if (! (ratio <= 0.7f))
            ratio = 0.7f;

        // Radians per sample: 1000 Hz at 44100 Hz gives a ratio of 0.02268 and a w0 of about
        // 0.1425.
        const double w0 = twoPi * double (ratio);

        float qPrime = f.q;
        if (f.type == peakingConstantQ)
            qPrime = f.gain >= 1.0f ? f.q / std::sqrt (f.gain) : f.q * std::sqrt (f.gain);

        // For peakingConstantQ with a boost the two roots cancel: q 1 and gain 4 give qPrime 0.5,
        // d 2 and zeta 0.5, the same zeta as at gain 1. Plain peaking gives d 4 and zeta 0.25.
        double d = 2.0 * double (qPrime);
        if (f.type == peaking || f.type == peakingConstantQ)
            d = d * double (std::sqrt (f.gain));

        const double zeta = 1.0 / d;

        // Poles of the analog prototype mapped by z = e^(sT).
        if (zeta <= 1.0)
            f.a1 = -2.0 * std::exp (-zeta * w0) * std::cos (std::sqrt (1.0 - zeta * zeta) * w0);
        else
            f.a1 = -2.0 * std::exp (-zeta * w0) * std::cosh (std::sqrt (zeta * zeta - 1.0) * w0);

        f.a2 = std::exp (-2.0 * zeta * w0);

        // The magnitude matching works on |H|^2 in terms of phi_k, the basis of the squared
        // responses of the numerator; A0..A2 are the denominator's terms.
        const double s = std::sin (w0 / 2.0);
        // phi0, phi1 and phi2 are 1, 0, 0 at DC and 0, 1, 0 at Nyquist, so A0 and A1 are the
        // squared denominator at those two ends.
        const double phi1 = s * s;
        const double phi0 = 1.0 - phi1;
        const double phi2 = 4.0 * phi0 * phi1;

        const double a1 = f.a1, a2 = f.a2;
        const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
        const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
        const double A2 = -4.0 * a2;

        switch (f.type)
        {
            case lowPass:
            {
                // The gain at the corner is set to qPrime. b0 + b1 equals sqrt (A0), which makes
                // the gain 1 at DC, and b0 - b1 equals sqrt (B1).
                const double qq = double (qPrime);
                const double R1 = (A0 * phi0 + A1 * phi1 + A2 * phi2) * (qq * qq);
                const double B1 = (R1 - A0 * phi0) / phi1;
                f.b0 = (std::sqrt (A0) + std::sqrt (B1)) / 2.0;
                f.b1 = std::sqrt (A0) - f.b0;
                f.b2 = 0.0;
                break;
            }

            case highPass:
            {
                // The numerator is b0 (1 - z^-1)^2, a double zero at DC. Its magnitude at the
                // corner is 4 phi1 b0, scaled here for a gain of qPrime.
                f.b0 = std::sqrt (A0 * phi0 + A1 * phi1 + A2 * phi2) * double (qPrime) / (4.0 * phi1);
                f.b1 = -2.0 * f.b0;
                f.b2 = f.b0;
                break;
            }

            case bandPass:
            {
                const double R1 = A0 * phi0 + A1 * phi1 + A2 * phi2;
                // The slope of the squared denominator over phi1; matching it as well as the value
                // puts the peak at the centre frequency.
                const double R2 = -A0 + A1 + 4.0 * (phi0 - phi1) * A2;
                const double B2 = (R1 - R2 * phi1) / (4.0 * phi1 * phi1);
                const double B1 = R2 + 4.0 * (phi1 - phi0) * B2;
                f.b1 = -std::sqrt (B1) / 2.0;
                f.b0 = (std::sqrt (B2 + f.b1 * f.b1) - f.b1) / 2.0;
                f.b2 = -f.b0 - f.b1;
                break;
            }

            case peaking:
            case peakingConstantQ:
            {
                const double g = double (f.gain);
                const double R1 = (A0 * phi0 + A1 * phi1 + A2 * phi2) * (g * g);
                const double R2 = (-A0 + A1 + 4.0 * (phi0 - phi1) * A2) * (g * g);
                // At gain 1 this reduces to B2 = A2, and the numerator comes out equal to the
                // denominator, a flat response.
                const double B2 = (R1 - R2 * phi1 - A0) / (4.0 * phi1 * phi1);
                const double B1 = R2 + A0 + 4.0 * (phi1 - phi0) * B2;
                const double W = (std::sqrt (A0) + std::sqrt (B1)) / 2.0;
                f.b0 = (W + std::sqrt (W * W + B2)) / 2.0;
                f.b1 = (std::sqrt (A0) - std::sqrt (B1)) / 2.0;
                f.b2 = -B2 / (4.0 * f.b0);
                break;
            }

            case highShelf:
            case lowShelf:
            {
                // First order: the pole and zero are matched at DC, at the corner and at Nyquist.
                const double g = double (f.gain);
                constexpr double c = 0.20264236728467555;   // 2 / pi^2
                const double w2 = w0 * w0;
                // At gain 1 both targets coincide, so alpha0 equals alpha1 and pole and zero
                // cancel.
                const double towardsOne = c * (1.0 + 1.0 / (w2 * g)) - 0.5;
                const double towardsGain = c * (1.0 + g / w2) - 0.5;
                const double p0 = f.type == highShelf ? towardsOne : towardsGain;
                const double p1 = f.type == highShelf ? towardsGain : towardsOne;
                const double alpha0 = -p0 / (1.0 + p0 + std::sqrt (1.0 + 2.0 * p0));
                const double alpha1 = -p1 / (1.0 + p1 + std::sqrt (1.0 + 2.0 * p1));

                f.a1 = alpha0;
                f.a2 = 0.0;
                f.b0 = (f.type == highShelf ? 1.0 : g) * (1.0 + alpha0) / (1.0 + alpha1);
                f.b1 = alpha1 * f.b0;
                f.b2 = 0.0;
                break;
            }

            default:
                break;
        }

        const double scale = double (f.outputGain);
        f.b0 *= scale;
        f.b1 *= scale;
        f.b2 *= scale;

        // Finite coefficients with both poles strictly inside the unit circle (the stability
        // triangle of 1 + a1 z^-1 + a2 z^-2), or the previous design stays.
        const bool finite = std::isfinite (f.a1) && std::isfinite (f.a2)
                         && std::isfinite (f.b0) && std::isfinite (f.b1) && std::isfinite (f.b2);

        // For a1 = -1.9, a2 has to exceed 0.9; for a shelf, where a2 is 0, the test comes down to
        // |a1| < 1.
        if (! (finite && std::abs (f.a2) < 1.0 && std::abs (f.a1) < 1.0 + f.a2))
        {
            f.a1 = previous[0];
            f.a2 = previous[1];
            f.b0 = previous[2];
            f.b1 = previous[3];
            f.b2 = previous[4];
        }

        return scale;
    }

    template struct VicanekFilter<double>;
}
