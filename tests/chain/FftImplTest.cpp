/*
 * Checks the real-signal transform of cmn::FftImpl against spectra that can be worked out by hand,
 * at 4096 and 12000 points. The fixture prepares the transform and a zeroed input of equal length;
 * a test fills the input, runs forward() and compares the n / 2 + 1 bins in fft.real and fft.imag.
 * The forward transform is unscaled, so expected values and tolerances both grow with n. The
 * inverse is checked by a round trip, and an engine that was never prepared must leave its output
 * alone.
 */
#include <gtest/gtest.h>

#include "chain/FftImpl.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace
{
struct FftCase
{
    int n;
    int expectedBins;
};

void PrintTo (const FftCase& c, std::ostream* os)
{
    *os << "N=" << c.n;
}

class FftImplSizes : public ::testing::TestWithParam<FftCase>
{
protected:
    void SetUp() override
    {
        n = GetParam().n;
        fft.prepare ((std::uint64_t) n);
        input.assign ((size_t) n, 0.0f);
    }

    // Writes into the vectors that fft owns, so prepare() must have sized them before this runs.
    void forward() { fft.engine->forward (input.data(), fft.real.data(), fft.imag.data()); }

    // Largest deviation of the spectrum from "everything 0 except bin k = (re, im)".
    double deviationFromSingleBin (int k, double re, double im) const
    {
        double worst = 0.0;
        // Only bins 0 to n / 2 are compared; for a real signal the upper half merely mirrors them.
        for (int b = 0; b <= n / 2; ++b)
        {
            const auto wantRe = b == k ? re : 0.0;
            const auto wantIm = b == k ? im : 0.0;
            worst = std::max (worst, std::abs (fft.real[(size_t) b] - wantRe));
            worst = std::max (worst, std::abs (fft.imag[(size_t) b] - wantIm));
        }
        return worst;
    }

    cmn::FftImpl fft;
    std::vector<float> input;
    int n = 0;
};
} // namespace

TEST_P (FftImplSizes, PreparesBinsAndVectors)
{
    EXPECT_EQ (fft.size, (std::uint64_t) n);
    EXPECT_EQ (fft.bins, (std::uint64_t) GetParam().expectedBins);
    EXPECT_EQ (fft.real.size(), (size_t) n);
    EXPECT_EQ (fft.imag.size(), (size_t) n);
    // The cast yields null for any other engine type, and the assertion then stops the test before
    // the pointer is used.
    auto* engine = dynamic_cast<cmn::PfFFT*> (fft.engine.get());
    ASSERT_NE (engine, nullptr);
    EXPECT_TRUE (engine->isReady());
}

TEST_P (FftImplSizes, ConstantGoesToBinZeroOnly)
{
    const auto c = 0.75f;
    std::fill (input.begin(), input.end(), c);
    forward();
    // Bin 0 is the plain sum of the samples: 0.75 * 4096 = 3072 at the smaller size.
    EXPECT_NEAR (fft.real[0], c * n, 1e-6 * n);
    EXPECT_LT (deviationFromSingleBin (0, c * n, 0.0), 1e-5 * n);
    EXPECT_EQ (input[0], c) << "the input must not be changed";
}

TEST_P (FftImplSizes, AlternatingSignalGoesToNyquistBin)
{
    // The signal is cos (pi * i), so every product with the Nyquist wave is +1 and the bin sums to
    // n.
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = (i % 2 == 0) ? 1.0f : -1.0f;
    forward();
    EXPECT_NEAR (fft.real[(size_t) n / 2], (double) n, 1e-6 * n);
    EXPECT_EQ (fft.imag[(size_t) n / 2], 0.0f);
    EXPECT_LT (deviationFromSingleBin (n / 2, n, 0.0), 1e-5 * n);
}

TEST_P (FftImplSizes, CosineAndSineOnABin)
{
    const auto a = 0.5;
    // Bins 0 and n / 2 are left out: they have no mirror bin, so the a * n / 2 rule does not hold
    // there. With n = 4096 the other bins give 0.5 * 4096 / 2 = 1024.
    for (const int k : {1, 37, n / 4, n / 2 - 1})
    {
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = (float) (a * std::cos (juce::MathConstants<double>::twoPi * k * i / n));
        forward();
        EXPECT_LT (deviationFromSingleBin (k, a * n / 2, 0.0), 1e-5 * n) << "cosine on bin " << k;

        for (int i = 0; i < n; ++i)
            input[(size_t) i] = (float) (a * std::sin (juce::MathConstants<double>::twoPi * k * i / n));
        forward();
        // The sign is negative because the forward transform uses the exponent -i.
        EXPECT_LT (deviationFromSingleBin (k, 0.0, -a * n / 2), 1e-5 * n) << "sine on bin " << k;
    }
}

TEST_P (FftImplSizes, InverseUndoesForward)
{
    // A fixed seed gives the same noise on each run.
    juce::Random rng (42);
    for (auto& x : input)
        x = rng.nextFloat() * 2.0f - 1.0f;
    forward();

    // imag[0] and imag[N/2] belong to no real signal and must be ignored.
    fft.imag[0] = 123.0f;
    fft.imag[(size_t) n / 2] = -55.0f;

    std::vector<float> scaled ((size_t) n), unscaled ((size_t) n);
    // With the flag true the result is divided by n and matches the input; with false it stays n
    // times larger.
    fft.engine->inverse (fft.real.data(), fft.imag.data(), scaled.data(), true);
    fft.engine->inverse (fft.real.data(), fft.imag.data(), unscaled.data(), false);

    for (int i = 0; i < n; ++i)
    {
        ASSERT_NEAR (scaled[(size_t) i], input[(size_t) i], 1e-5) << i;
        ASSERT_NEAR (unscaled[(size_t) i], input[(size_t) i] * n, 1e-5 * n) << i;
    }
}

TEST_P (FftImplSizes, PrepareWithSameSizeKeepsBuffersAndZeroReleases)
{
    auto* engine = dynamic_cast<cmn::PfFFT*> (fft.engine.get());
    ASSERT_NE (engine, nullptr);
    std::fill (input.begin(), input.end(), 1.0f);
    forward();

    const auto* in = engine->getInputBuffer();
    const auto* work = engine->getWorkBuffer();
    const auto* out = engine->getOutputBuffer();
    fft.prepare ((std::uint64_t) n);
    EXPECT_EQ (engine->getInputBuffer(), in);
    EXPECT_EQ (engine->getWorkBuffer(), work);
    EXPECT_EQ (engine->getOutputBuffer(), out);
    // The last input value was 1, so a buffer that was cleared or refilled at the same address
    // would still show.
    EXPECT_EQ (engine->getInputBuffer()[n - 1], 1.0f) << "contents survive too";

    // The raw engine pointer is read after this call, so releasing must free the buffers but keep
    // the engine object.
    fft.prepare (0);
    EXPECT_EQ (engine->getSize(), 0u);
    EXPECT_EQ (engine->getInputBuffer(), nullptr);
    EXPECT_FALSE (engine->isReady());
    EXPECT_TRUE (fft.real.empty());

    fft.prepare ((std::uint64_t) n);
    fft.real.assign ((size_t) n, 0.0f);
    fft.imag.assign ((size_t) n, 0.0f);
    // Twos instead of the earlier ones: stale input would give n in bin 0, not 2n.
    std::fill (input.begin(), input.end(), 2.0f);
    forward();
    EXPECT_NEAR (fft.real[0], 2.0 * n, 1e-6 * n);
}

INSTANTIATE_TEST_SUITE_P (Sizes, FftImplSizes, ::testing::Values (FftCase{4096, 2049}, FftCase{12000, 6001}));

TEST (PfFFT, UnpreparedEngineTransformsNothing)
{
    cmn::PfFFT engine;
    // The marker values would change if anything ran: sixteen ones would put 16 into re[0].
    std::vector<float> in (16, 1.0f), re (16, -1.0f), im (16, -1.0f);
    engine.forward (in.data(), re.data(), im.data());
    EXPECT_EQ (re[0], -1.0f);
    engine.inverse (re.data(), im.data(), in.data(), true);
    EXPECT_EQ (in[0], 1.0f);
}
