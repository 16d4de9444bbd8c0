/*
 * Checks two small helpers at their edges. The comparison test goes from the relative tolerance at
 * 1 and -100, through the absolute tolerance around zero, to infinities and NaN. The signal tests
 * end connections in three ways, from inside a running slot, by leaving a scope and by destroying
 * the signal first, and then look at what the remaining objects report.
 */
#include <gtest/gtest.h>

#include "core/FloatCompare.h"
#include "core/Signal.h"

#include <limits>

TEST (ApproximatelyEqual, UsesTheLargerMagnitudeOrTheSmallestNormalAndComparesNonFiniteExactly)
{
    constexpr auto eps = std::numeric_limits<float>::epsilon();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    EXPECT_TRUE (krm::approximatelyEqual (1.0f, 1.0f + eps));
    // The tolerance at 1 is about one eps, the larger magnitude times eps, so four steps away is
    // outside it.
    EXPECT_FALSE (krm::approximatelyEqual (1.0f, 1.0f + 4 * eps));
    // JUCE 7.0.5 scales by max(a, b): two negative numbers would never be "equal" there.
    EXPECT_TRUE (krm::approximatelyEqual (-100.0f, -100.0f - 50 * eps));
    EXPECT_TRUE (krm::approximatelyEqual (0.0f, -0.0f));
    // 1e-30 is tiny but far above the smallest normal float (about 1.2e-38), and relative to
    // itself the difference is total.
    EXPECT_FALSE (krm::approximatelyEqual (0.0f, 1.0e-30f));
    // A difference at or below the smallest normal float counts as equal: 0 against a denormal starts no ramp.
    EXPECT_TRUE (krm::approximatelyEqual (0.0f, 1.0e-39f));
    EXPECT_TRUE (krm::approximatelyEqual (0.0f, std::numeric_limits<float>::min()));
    EXPECT_FALSE (krm::approximatelyEqual (0.0f, 2.0f * std::numeric_limits<float>::min()));
    // The double overload has its own limit, about 2.2e-308; as a float this literal would simply
    // be zero.
    EXPECT_TRUE (krm::approximatelyEqual (0.0, 1.0e-309));
    // inf - inf is NaN, so a test on the difference alone would fail here.
    EXPECT_TRUE (krm::approximatelyEqual (inf, inf));
    EXPECT_FALSE (krm::approximatelyEqual (inf, -inf));
    EXPECT_FALSE (krm::approximatelyEqual (nan, nan));
    EXPECT_FALSE (krm::approximatelyEqual (nan, 0.0f));
}

TEST (Signal, ScopedConnectionsDisconnectAndSlotsMayLeaveDuringEmission)
{
    krm::Signal<int> signal;
    int sumA = 0, sumB = 0;

    krm::Signal<int>::ScopedConnection b;
    {
        krm::Signal<int>::ScopedConnection a = signal.connect ([&] (int v) { sumA += v; });
        b = signal.connect (
            [&] (int v)
            {
                sumB += v;
                // Runs while the signal is still calling its slots, so the emission has to cope
                // with a connection that ends under it.
                b.disconnect();
            });
        signal (2);
        EXPECT_EQ (sumA, 2);
        EXPECT_EQ (sumB, 2);
        EXPECT_FALSE (b.isConnected());
    }

    signal (5); // both gone now
    EXPECT_EQ (sumA, 2);
    EXPECT_EQ (sumB, 2);
    EXPECT_EQ (signal.getNumConnections(), 0u);
}

TEST (Signal, ConnectionOutlivingTheSignalIsHarmless)
{
    // Declared before the signal, so it is still there when the signal has been destroyed.
    krm::Signal<>::ScopedConnection c;
    {
        krm::Signal<> signal;
        c = signal.connect ([] {});
        EXPECT_TRUE (c.isConnected());
    }
    EXPECT_FALSE (c.isConnected());
    c.disconnect();
}
