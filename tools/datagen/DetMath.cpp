#include "DetMath.h"

#include <cmath>

namespace datagen {

double Sin(double x)
{
    // Into [-pi, pi], then a Taylor series accurate to about 1e-11 there.
    x -= 2 * kPi * std::floor(x / (2 * kPi) + 0.5);
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 11; ++n) {
        term *= -x2 / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double Cos(double x)
{
    return Sin(x + kPi / 2);
}

double Exp(double x)
{
    // e^x = (e^(x / 2^m))^(2^m) with a short series for the small argument.
    int m = 0;
    while (std::fabs(x) > 0.01 && m < 60) {
        x /= 2;
        ++m;
    }
    double term = 1, sum = 1;
    for (int n = 1; n <= 8; ++n) {
        term *= x / n;
        sum += term;
    }
    while (m-- > 0)
        sum *= sum;
    return sum;
}

} // namespace datagen
