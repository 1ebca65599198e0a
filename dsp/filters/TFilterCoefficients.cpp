/*
 * Allocates, clears and frees the four coefficient arrays of a filter section, and prints its
 * digital or analog transfer function as a three-row fraction. Both text methods build their rows
 * with polynomialLine and leave the layout to fractionText. The arrays are sized once, in the
 * constructor, while the loops here run up to the public order field, so order must not grow
 * afterwards.
 */
#include "dsp/filters/TFilterCoefficients.h"

#include <algorithm>
#include <string>

namespace Vantor
{
    namespace
    {
        enum class Variable { z, s };

        /** "c0 + c1*z^-1 + ..." or "c0 + c1*s + c2*s^2 + ...". */
        template <typename T>
        String polynomialLine (const T* coefficients, int32 order, Variable variable)
        {
            // An order below 0 skips the loop and gives an empty line, so the null arrays of such
            // a section are not read.
            String line = String::empty;

            for (int32 i = 0; i <= order; ++i)
            {
                if (i > 0)
                    line = line + " + ";

                line = line + String (coefficients[i], "%f");

                if (i == 0)
                    continue;

                if (variable == Variable::z)
                    line = line + "*z^-" + String (int (i), "%d");
                else if (i == 1)
                    line = line + "*s";
                else
                    line = line + "*s^" + String (int (i), "%d");
            }

            return line;
        }

        String repeated (char character, int64 count)
        {
            // A negative count would turn into a huge size_t, so it is raised to 0 first.
            return String (std::string (size_t (std::max<int64> (count, 0)), character).c_str());
        }

        /** "\n", pad, upper, "\n", title, rule [+ gain], "\n", pad, lower, "\n". */
        String fractionText (const char* title, const String& upper, const String& lower, const String& gainText)
        {
            const String titleText (title);
            // The rule spans the longer row: rows of 20 and 31 characters give 31 dashes.
            String rule = repeated ('-', std::max (upper.length(), lower.length()));

            if (! gainText.isEmpty())
                rule = rule + " Gain = " + gainText;

            // As many spaces as the title has characters, so that both rows start where the rule
            // starts.
            const String pad = repeated (' ', titleText.length());
            return String ("\n") + pad + upper + "\n" + titleText + rule + "\n" + pad + lower + "\n";
        }
    }

    template <typename T>
    TFilterCoefficients<T>::TFilterCoefficients (int32 sectionOrder)
        : order (sectionOrder)
    {
        if (order >= 0)
        {
            // The trailing parentheses set the values to 0. Powers 0 to order need order + 1
            // places, so order 2 takes 3.
            analogDenominator = new T[size_t (order + 1)]();
            analogNumerator = new T[size_t (order + 1)]();
            digitalDenominator = new T[size_t (order + 1)]();
            digitalNumerator = new T[size_t (order + 1)]();
        }
    }

    template <typename T>
    TFilterCoefficients<T>::~TFilterCoefficients()
    {
        // Deleting a null pointer does nothing, so an order below 0 needs no test.
        delete[] analogDenominator;
        delete[] analogNumerator;
        delete[] digitalDenominator;
        delete[] digitalNumerator;
    }

    template <typename T>
    void TFilterCoefficients<T>::clearCoefficients() noexcept
    {
        for (int32 i = 0; i <= order; ++i)
        {
            analogDenominator[i] = T (0);
            analogNumerator[i] = T (0);
            digitalDenominator[i] = T (0);
            digitalNumerator[i] = T (0);
        }
    }

    template <typename T>
    String TFilterCoefficients<T>::getDigitalTransferFunctionText() const
    {
        return fractionText ("Digital Filter TF = ",
                             polynomialLine (digitalNumerator, order, Variable::z),
                             polynomialLine (digitalDenominator, order, Variable::z),
                             String::empty);
    }

    template <typename T>
    String TFilterCoefficients<T>::getAnalogTransferFunctionText (const String& gainText) const
    {
        return fractionText ("Analog Filter TF = ",
                             polynomialLine (analogNumerator, order, Variable::s),
                             polynomialLine (analogDenominator, order, Variable::s),
                             gainText);
    }

    template <typename T>
    String TFilterCoefficients<T>::getAnalogTransferFunctionText() const
    {
        return getAnalogTransferFunctionText (String::empty);
    }

    // The template bodies live in this file, so T is limited to the types instantiated here.
    template class TFilterCoefficients<float>;
    template class TFilterCoefficients<double>;
}
