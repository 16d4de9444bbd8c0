#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace fmtest
{
/** Steady-state gain of a sample-by-sample process at one frequency, in decibels.
    The process runs a sine of amplitude 1 for settleSeconds, then the output's component at the frequency is
    measured by correlation over whole periods. */
inline double sineResponseDb (const std::function<float (float)>& process, double frequency, double sampleRate,
                              double settleSeconds = 0.5, double measureSeconds = 0.25)
{
    const double w = 2.0 * M_PI * frequency / sampleRate;
    const auto settle = (long) (settleSeconds * sampleRate);
    const auto periods = std::max (1.0, std::floor (measureSeconds * frequency));
    const auto measure = (long) std::llround (periods * sampleRate / frequency);

    for (long n = 0; n < settle; ++n)
        process ((float) std::sin (w * (double) n));

    double sinSum = 0.0, cosSum = 0.0;
    for (long n = settle; n < settle + measure; ++n)
    {
        const auto y = (double) process ((float) std::sin (w * (double) n));
        sinSum += y * std::sin (w * (double) n);
        cosSum += y * std::cos (w * (double) n);
    }

    const auto amplitude = 2.0 * std::sqrt (sinSum * sinSum + cosSum * cosSum) / (double) measure;
    return 20.0 * std::log10 (amplitude);
}

/** The same for a block process: the sine is rendered first and handed over in blocks of blockSize samples. */
inline double blockSineResponseDb (const std::function<void (float*, int)>& processBlock, double frequency,
                                   double sampleRate, int blockSize = 512, double settleSeconds = 0.5,
                                   double measureSeconds = 0.25)
{
    const double w = 2.0 * M_PI * frequency / sampleRate;
    const auto settle = (long) (settleSeconds * sampleRate);
    const auto periods = std::max (1.0, std::floor (measureSeconds * frequency));
    const auto measure = (long) std::llround (periods * sampleRate / frequency);

    std::vector<float> signal ((size_t) (settle + measure));
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = (float) std::sin (w * (double) n);

    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        processBlock (signal.data() + start, (int) std::min ((size_t) blockSize, signal.size() - start));

    double sinSum = 0.0, cosSum = 0.0;
    for (long n = settle; n < settle + measure; ++n)
    {
        sinSum += (double) signal[(size_t) n] * std::sin (w * (double) n);
        cosSum += (double) signal[(size_t) n] * std::cos (w * (double) n);
    }

    const auto amplitude = 2.0 * std::sqrt (sinSum * sinSum + cosSum * cosSum) / (double) measure;
    return 20.0 * std::log10 (amplitude);
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace fmtest
