#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace Vantor::StageSolving
{
    /** The node equations of a table-driven stage: linear conductances around one
        three-terminal device (a triode or a JFET) whose control electrode (grid, gate), common
        electrode (cathode, source) and output electrode (plate, drain) sit on three of the N
        nodes.

        The residual of node equation r at the node voltages x and the stage input u is
            F[r] = sum_j conductance[r][j] x[j] + constant[r] + u input[r]
                   - (control current on rows control and common)
                   - (output current on rows common and output),
        the form every stage's equations take (each row states Kirchhoff's current law at one
        node). The Jacobian is the conductance matrix minus the device's exact partials on the
        same rows, so a Newton step needs no numerical differentiation. */
    template <std::size_t N>
    struct DeviceNetwork
    {
        double conductance[N][N] {};
        double constant[N] {};
        double input[N] {};
        int control = 0, common = 1, output = 2;
    };

    /** Solves J d = f in place of d. Three unknowns by Cramer's rule (dividing by the
        determinant), more by Gaussian elimination with partial pivoting. A singular system gives
        non-finite steps, as the closed forms do. */
    template <std::size_t N>
    inline void solveLinear (double (&j)[N][N], const double (&f)[N], double (&d)[N]) noexcept
    {
        if constexpr (N == 3)
        {
            const double det = j[0][0] * (j[1][1] * j[2][2] - j[1][2] * j[2][1])
                             - j[0][1] * (j[1][0] * j[2][2] - j[1][2] * j[2][0])
                             + j[0][2] * (j[1][0] * j[2][1] - j[1][1] * j[2][0]);

            d[0] = (f[0] * (j[1][1] * j[2][2] - j[1][2] * j[2][1])
                    - j[0][1] * (f[1] * j[2][2] - j[1][2] * f[2])
                    + j[0][2] * (f[1] * j[2][1] - j[1][1] * f[2])) / det;
            d[1] = (j[0][0] * (f[1] * j[2][2] - j[1][2] * f[2])
                    - f[0] * (j[1][0] * j[2][2] - j[1][2] * j[2][0])
                    + j[0][2] * (j[1][0] * f[2] - f[1] * j[2][0])) / det;
            d[2] = (j[0][0] * (j[1][1] * f[2] - f[1] * j[2][1])
                    - j[0][1] * (j[1][0] * f[2] - f[1] * j[2][0])
                    + f[0] * (j[1][0] * j[2][1] - j[1][1] * j[2][0])) / det;
        }
        else
        {
            double b[N];

            for (int i = 0; i < int (N); ++i)
                b[i] = f[i];

            for (int col = 0; col < int (N); ++col)
            {
                int pivot = col;

                for (int r = col + 1; r < int (N); ++r)
                    if (std::abs (j[r][col]) > std::abs (j[pivot][col]))
                        pivot = r;

                if (pivot != col)
                {
                    for (int c = 0; c < int (N); ++c)
                        std::swap (j[col][c], j[pivot][c]);

                    std::swap (b[col], b[pivot]);
                }

                for (int r = col + 1; r < int (N); ++r)
                {
                    const double factor = j[r][col] / j[col][col];

                    for (int c = col; c < int (N); ++c)
                        j[r][c] -= factor * j[col][c];

                    b[r] -= factor * b[col];
                }
            }

            for (int r = int (N) - 1; r >= 0; --r)
            {
                double sum = b[r];

                for (int c = r + 1; c < int (N); ++c)
                    sum -= j[r][c] * d[c];

                d[r] = sum / j[r][r];
            }
        }
    }

    /** Newton iteration on the node voltages x (the start value on entry, the solution on
        return) of a DeviceNetwork driven by u. Each iteration evaluates the control law and then
        the output law once, both through getCurrentAndDerivatives (control, common, output
        voltages; current and the partials in that order), and subtracts the full step: no
        damping, no restart. Stops when every step is at most tolerance in magnitude, or after
        maxIterations; the last iterate stands either way. Returns the iterations used. */
    template <std::size_t N, typename ControlLaw, typename OutputLaw>
    int solveNewton (const DeviceNetwork<N>& network, const ControlLaw& controlLaw, const OutputLaw& outputLaw,
                     double u, std::array<double, N>& x, int maxIterations, double tolerance = 1e-6) noexcept
    {
        const int c = network.control, k = network.common, o = network.output;
        const int terminals[3] { c, k, o };

        for (int iteration = 1; iteration <= maxIterations; ++iteration)
        {
            double controlCurrent, controlSlope[3], outputCurrent, outputSlope[3];
            controlLaw.getCurrentAndDerivatives (x[size_t (c)], x[size_t (k)], x[size_t (o)],
                                                 controlCurrent, controlSlope[0], controlSlope[1], controlSlope[2]);
            outputLaw.getCurrentAndDerivatives (x[size_t (c)], x[size_t (k)], x[size_t (o)],
                                                outputCurrent, outputSlope[0], outputSlope[1], outputSlope[2]);

            double f[N], jacobian[N][N], step[N];

            for (int r = 0; r < int (N); ++r)
            {
                double sum = network.constant[r] + u * network.input[r];

                for (int col = 0; col < int (N); ++col)
                {
                    sum += network.conductance[r][col] * x[size_t (col)];
                    jacobian[r][col] = network.conductance[r][col];
                }

                f[r] = sum;
            }

            f[c] -= controlCurrent;
            f[k] -= controlCurrent + outputCurrent;
            f[o] -= outputCurrent;

            for (int t = 0; t < 3; ++t)
            {
                const int col = terminals[t];
                jacobian[c][col] -= controlSlope[t];
                jacobian[k][col] -= controlSlope[t] + outputSlope[t];
                jacobian[o][col] -= outputSlope[t];
            }

            solveLinear<N> (jacobian, f, step);

            bool settled = true;

            for (int i = 0; i < int (N); ++i)
            {
                x[size_t (i)] -= step[i];
                settled = settled && std::abs (step[i]) <= tolerance;
            }

            if (settled)
                return iteration;
        }

        return maxIterations;
    }

    /** Number of table points of a sweep from lower to upper: the nearest integer (ties to
        even) to |upper - lower| / step, plus 1. */
    inline int countSweepPoints (double lower, double upper, double step) noexcept
    {
        return int (std::nearbyint (std::abs (upper - lower) / step)) + 1;
    }

    /** The input grid of a sweep: x[0] = lower and x[i + 1] = x[i] + step by repeated addition
        (so the points carry the rounding of that sum, as the stored tables of the system do). */
    template <typename Vector>
    Vector makeSweepGrid (double lower, double step, int count)
    {
        Vector x (size_t (count), 0.0);
        double value = lower;

        for (auto& point : x)
        {
            point = value;
            value += step;
        }

        return x;
    }
}
