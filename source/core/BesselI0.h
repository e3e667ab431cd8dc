#pragma once

namespace handpan
{
/** The zeroth-order modified Bessel function of the first kind, by its power series: the Kaiser
    window's shape. Exact to double precision for the window parameters used here (x up to 20). */
inline double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace handpan
