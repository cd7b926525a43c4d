#include "TransportClock.h"

#include <cmath>

namespace tembrel
{
double beatsInSamples (int64_t samples, double bpm, double rate) noexcept
{
    // Numerator and denominator as exact sums of two doubles (a fused multiply-add gives each product's rounding
    // error), then the quotient with its remainder folded back in: the result is within a tiny fraction of a unit
    // in the last place of the exact ratio, and so equals it whenever the ratio is a double.
    const auto count = static_cast<double> (samples); // exact below 2^53 samples
    const double numerator = count * bpm;
    const double numeratorError = std::fma (count, bpm, -numerator);
    const double denominator = 60.0 * rate;
    const double denominatorError = std::fma (60.0, rate, -denominator);

    const double quotient = numerator / denominator;
    const double remainder = std::fma (-quotient, denominator, numerator) + numeratorError - quotient * denominatorError;
    return quotient + remainder / denominator;
}

double samplesInBeats (double beats, double bpm, double rate) noexcept
{
    // The same folding as above, with the numerator beats * (60 * rate) carried as an exact sum.
    const double perMinute = 60.0 * rate;
    const double perMinuteError = std::fma (60.0, rate, -perMinute);
    const double numerator = beats * perMinute;
    const double numeratorError = std::fma (beats, perMinute, -numerator) + beats * perMinuteError;

    const double quotient = numerator / bpm;
    const double remainder = std::fma (-quotient, bpm, numerator) + numeratorError;
    return quotient + remainder / bpm;
}

} // namespace tembrel
