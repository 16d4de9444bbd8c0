/*
 * Exercises wave digital filter parts, from the omega function approximations up to small complete
 * circuits whose results are known from circuit theory. Elements such as resistors and capacitors
 * are joined by series, parallel or R-type adaptors, and a voltage source or diode pair sits at
 * the root. Each sample runs in a fixed order: the tree's reflected wave goes up to the root, then
 * the root's reflected wave goes back down. Port resistances travel the same tree, as a changed
 * child notifies its parent. Capacitors keep the last wave as their state between samples.
 */
#include "effects/wdf/WDF.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace krm::wdft;

namespace
{
struct OmegaCase
{
    float x;
    float expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// place of raw bytes.
void PrintTo (const OmegaCase& c, std::ostream* os)
{
    *os << "omega(" << c.x << ") ~ " << c.expected;
}

class OmegaTest : public ::testing::TestWithParam<OmegaCase>
{
};
} // namespace

TEST_P (OmegaTest, MatchesThePublishedApproximation)
{
    // The expected values belong to the approximation, not to the exact function. At 0 the two
    // differ by about 0.003, well above the 1e-4 tolerance, so a more accurate formula would fail
    // here too.
    EXPECT_NEAR (pdb::OmegaProvider::omega (GetParam().x), GetParam().expected, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Points, OmegaTest,
                          ::testing::Values (OmegaCase{-3.5f, 0.030197f}, // first estimate 0: e^-3.5
                                             OmegaCase{0.0f, 0.57026f},   // exact omega is 0.5671
                                             OmegaCase{1.0f, 1.00121f},
                                             OmegaCase{10.0f, 7.96229f})); // first estimate x - ln x

TEST (OmegaApproximationTest, StaysCloseToTheExactFunctionAndFiniteForLargeArguments)
{
    for (float x = -20.0f; x < 200.0f; x += 0.37f)
    {
        const auto y = pdb::OmegaProvider::omega (x);
        ASSERT_TRUE (std::isfinite (y)) << x;

        // The exact value, by Newton's method in double precision.
        double exact = x > 1.0f ? (double) x : std::exp ((double) x);

        // Solves y + ln y = x, whose derivative is 1 + 1/y. The starting points, x above 1 and e^x
        // otherwise, keep the iterates positive, so the logarithm stays defined.
        for (int i = 0; i < 50; ++i)
            exact -= (exact + std::log (exact) - x) / (1.0 + 1.0 / exact);

        // The error limit is 1 percent of the exact value above 1 and a flat 0.01 below it, where
        // a relative limit would become too strict for tiny results.
        EXPECT_NEAR (y, exact, 0.01 * std::max (1.0, exact)) << x;
    }

    EXPECT_NEAR (pdb::OmegaProvider::expApprox (2.0f), std::exp (2.0f), 0.01f);
    // Far below the float range the result has to be exactly zero, not a small or wrapped-around
    // number.
    EXPECT_EQ (pdb::OmegaProvider::expApprox (-200.0f), 0.0f);
    EXPECT_NEAR (pdb::OmegaProvider::logApprox (10.0f), std::log (10.0f), 5.0e-3f);
}

//==============================================================================
namespace
{
// Counts reports from its children.
struct SpyParent : public BaseWDF<float>
{
    void recomputePortResistance() override {}
    // Only counts and passes nothing on, so the number equals the reports that reached this
    // parent.
    void notifyPortResistanceChanged() override { ++notifications; }
    int notifications = 0;
};

// A two-port wire: the parent sees the child directly.
struct WireCalc
{
    template <typename Adaptor>
    static void calcImpedance (Adaptor& adaptor)
    {
        // The matrix swaps the two ports: what enters one leaves the other, and nothing is
        // reflected back at its own port.
        adaptor.setS (0, 0, 0.0f);
        adaptor.setS (0, 1, 1.0f);
        adaptor.setS (1, 0, 1.0f);
        adaptor.setS (1, 1, 0.0f);
        // Taking over the child's resistance matches the up port to the child, which is what makes
        // the zero diagonal valid.
        adaptor.setPortResistance (adaptor.template getChildPortResistance<0>());
    }
};
} // namespace

TEST (WDFElementTest, SettersReportOnlyRealChangesAndNothingWhileHeld)
{
    SpyParent spy;
    ResistorT<float> resistor (1000.0f);
    resistor.connectToParent (&spy);

    // Setting the value already held must not cause a report, as each report makes the adaptors
    // above recompute.
    resistor.setResistance (1000.0f);
    EXPECT_EQ (spy.notifications, 0);

    resistor.setResistance (2000.0f);
    EXPECT_EQ (spy.notifications, 1);
    EXPECT_EQ (resistor.getPortResistance(), 2000.0f);

    resistor.setHoldPropagation (true);
    resistor.setResistance (3000.0f);
    EXPECT_EQ (spy.notifications, 1);
    EXPECT_EQ (resistor.getPortResistance(), 2000.0f); // stored, not yet recomputed
    resistor.setHoldPropagation (false);
    // Releasing the hold and notifying explicitly together apply the stored 3000 and add exactly
    // one report.
    resistor.notifyPortResistanceChanged();
    EXPECT_EQ (resistor.getPortResistance(), 3000.0f);
    EXPECT_EQ (spy.notifications, 2);

    ResistiveVoltageSourceT<float> source (10.0f);
    source.connectToParent (&spy);
    source.setVoltage (4.5f); // never changes a port resistance
    EXPECT_EQ (spy.notifications, 2);
}

TEST (WDFElementTest, CapacitorReflectsItsLastIncidentWave)
{
    CapacitorT<float> c (1.0e-6f);
    // The bilinear transform gives R = 1 / (2 C fs). For 1 uF at the default 48 kHz that is 1 /
    // 0.096, about 10.4 ohm.
    EXPECT_FLOAT_EQ (c.getPortResistance(), 1.0f / (2.0f * 1.0e-6f * 48000.0f));
    EXPECT_EQ (c.computeReflectedWave(), 0.0f);
    c.takeIncidentWave (0.25f);
    EXPECT_EQ (c.computeReflectedWave(), 0.25f);

    // A new sample rate clears the stored 0.25 as well as halving the port resistance.
    c.prepare (96000.0f);
    EXPECT_EQ (c.computeReflectedWave(), 0.0f);
    EXPECT_FLOAT_EQ (c.getPortResistance(), 1.0f / (2.0f * 1.0e-6f * 96000.0f));
}

TEST (WDFElementTest, CapacitiveSourceIsACapacitorPlusOneShotVoltageSteps)
{
    CapacitorT<float> plain (1.0e-7f);
    CapacitiveVoltageSourceT<float> source (1.0e-7f);
    EXPECT_EQ (plain.getPortResistance(), source.getPortResistance());

    const float incident[] = {0.3f, -0.2f, 0.7f, 0.1f};

    // While no voltage has been set, the source has to behave exactly like the plain capacitor,
    // wave for wave.
    for (auto a : incident)
    {
        EXPECT_EQ (plain.computeReflectedWave(), source.computeReflectedWave());
        plain.takeIncidentWave (a);
        source.takeIncidentWave (a);
    }

    // The change of 0.5 V is added to one reflected wave only. After the next incident wave the
    // unchanged voltage contributes nothing.
    source.setVoltage (0.5f);
    EXPECT_FLOAT_EQ (source.computeReflectedWave(), plain.computeReflectedWave() + 0.5f);
    plain.takeIncidentWave (0.2f);
    source.takeIncidentWave (0.2f);
    EXPECT_FLOAT_EQ (source.computeReflectedWave(), plain.computeReflectedWave()); // constant again
}

TEST (WDFAdaptorTest, EqualPortsSplitHalfAndHalf)
{
    ResistorT<float> r1 (470.0f), r2 (470.0f), r3 (470.0f), r4 (470.0f);
    WDFSeriesT<float, ResistorT<float>, ResistorT<float>> series (r1, r2);
    WDFParallelT<float, ResistorT<float>, ResistorT<float>> parallel (r3, r4);

    // In series the port 1 factor is R1 / (R1 + R2), here 470 / 940. In parallel it is the
    // conductance share, also one half, and the resistance is 470 / 2 = 235.
    EXPECT_FLOAT_EQ (series.getPort1Reflection(), 0.5f);
    EXPECT_FLOAT_EQ (series.getPortResistance(), 940.0f);
    EXPECT_FLOAT_EQ (parallel.getPort1Reflection(), 0.5f);
    EXPECT_FLOAT_EQ (parallel.getPortResistance(), 235.0f);

    // A child's change reaches the adaptor.
    r1.setResistance (1410.0f);
    // 1410 + 470 = 1880 and 1410 / 1880 = 0.75, without any explicit update of the adaptor.
    EXPECT_FLOAT_EQ (series.getPortResistance(), 1880.0f);
    EXPECT_FLOAT_EQ (series.getPort1Reflection(), 0.75f);
}

TEST (WDFAdaptorTest, SeriesAndParallelDividersGiveOhmsLaw)
{
    ResistorT<float> top (3000.0f), bottom (1000.0f), load (1000.0f);
    using Lower = WDFParallelT<float, ResistorT<float>, ResistorT<float>>;
    Lower lower (bottom, load); // 500 ohm
    WDFSeriesT<float, ResistorT<float>, Lower> divider (top, lower);
    IdealVoltageSourceT<float, decltype (divider)> source (divider);
    source.setVoltage (7.0f);

    // The source has to receive the wave before it reflects, since its answer depends on both the
    // incident wave and its voltage.
    source.takeIncidentWave (divider.computeReflectedWave());
    divider.takeIncidentWave (source.computeReflectedWave());

    // A series junction's port voltages sum to zero, so its children see the source voltage negated.
    EXPECT_NEAR (load.getVoltage(), -1.0f, 1.0e-5f);
    // The 7 V divide over 3000 + 500 ohm: 6 V across the top resistor and 1 V across the parallel
    // pair.
    EXPECT_NEAR (top.getVoltage(), -6.0f, 1.0e-5f);
    // -1 V over 1000 ohm gives -1 mA, so the current carries the same negated sign as the voltage.
    EXPECT_NEAR (bottom.getCurrent(), -1.0e-3f, 1.0e-8f);
    EXPECT_NEAR (source.getVoltage(), 7.0f, 1.0e-5f);
}

TEST (WDFAdaptorTest, RcLowPassFollowsTheBilinearStepResponse)
{
    // 1 kOhm and 1 uF: tau = 1 ms; the capacitor voltage after a 1 V step follows 1 - exp(-t/tau).
    ResistorT<float> r (1000.0f);
    CapacitorT<float> c (1.0e-6f);
    WDFSeriesT<float, ResistorT<float>, CapacitorT<float>> series (r, c);
    IdealVoltageSourceT<float, decltype (series)> source (series);
    source.setVoltage (1.0f);

    // 48 samples at the default 48 kHz last 1 ms, exactly one time constant, so about 0.632 V is
    // expected.
    for (int n = 1; n <= 48; ++n)
    {
        source.takeIncidentWave (series.computeReflectedWave());
        series.takeIncidentWave (source.computeReflectedWave());
    }

    EXPECT_NEAR (-c.getVoltage(), 1.0f - std::exp (-1.0f), 5.0e-3f); // trapezoidal rule: within half a sample
}

TEST (WDFAdaptorTest, CombinedRcElementsMatchSeparateElements)
{
    using Series = WDFSeriesT<float, ResistorT<float>, CapacitorT<float>>;
    using Parallel = WDFParallelT<float, ResistorT<float>, CapacitorT<float>>;

    // Each of the four circuits needs elements of its own, because an element stores its waves and
    // reports to its parent.
    ResistorT<float> loadA (2200.0f), loadB (2200.0f), loadC (2200.0f), loadD (2200.0f);
    ResistorT<float> rA (4700.0f), rB (4700.0f);
    CapacitorT<float> cA (1.0e-7f), cB (1.0e-7f);
    Series separateSeries (rA, cA);
    Parallel separateParallel (rB, cB);
    ResistorCapacitorSeriesT<float> combinedSeries (4700.0f, 1.0e-7f);
    ResistorCapacitorParallelT<float> combinedParallel (4700.0f, 1.0e-7f);

    WDFSeriesT<float, ResistorT<float>, Series> a (loadA, separateSeries);
    WDFSeriesT<float, ResistorT<float>, ResistorCapacitorSeriesT<float>> b (loadB, combinedSeries);
    WDFSeriesT<float, ResistorT<float>, Parallel> c (loadC, separateParallel);
    WDFSeriesT<float, ResistorT<float>, ResistorCapacitorParallelT<float>> d (loadD, combinedParallel);
    IdealVoltageSourceT<float, decltype (a)> sa (a);
    IdealVoltageSourceT<float, decltype (b)> sb (b);
    IdealVoltageSourceT<float, decltype (c)> sc (c);
    IdealVoltageSourceT<float, decltype (d)> sd (d);

    // The capacitor counts as about 104.2 ohm at 48 kHz, giving roughly 4804 ohm in series with
    // 4700 and 101.9 ohm in parallel.
    EXPECT_FLOAT_EQ (separateSeries.getPortResistance(), combinedSeries.getPortResistance());
    EXPECT_FLOAT_EQ (separateParallel.getPortResistance(), combinedParallel.getPortResistance());

    for (int n = 0; n < 200; ++n)
    {
        // The sine tests smooth operation, and the 0.5 offset from sample 51 on adds a jump that
        // excites the capacitor state.
        const auto x = std::sin (0.05f * (float) n) + (n > 50 ? 0.5f : 0.0f);
        // Runs one sample of one circuit. It is a generic lambda because each source and adaptor
        // pair has its own type.
        auto step = [x] (auto& source, auto& adaptor)
        {
            source.setVoltage (x);
            source.takeIncidentWave (adaptor.computeReflectedWave());
            adaptor.takeIncidentWave (source.computeReflectedWave());
        };
        step (sa, a);
        step (sb, b);
        step (sc, c);
        step (sd, d);

        ASSERT_NEAR (loadA.getVoltage(), loadB.getVoltage(), 1.0e-4f) << n;
        ASSERT_NEAR (loadC.getVoltage(), loadD.getVoltage(), 1.0e-4f) << n;
    }
}

TEST (WDFAdaptorTest, FreshRtypeAdaptorReflectsZeroThenLagsOneSample)
{
    ResistiveVoltageSourceT<float> source (100.0f, 1.0f);
    // The 0 is the index of the port facing up; the single child takes port 1.
    RtypeAdaptor<float, 0, WireCalc, ResistiveVoltageSourceT<float>> wire (source);
    EXPECT_EQ (wire.getPortResistance(), 100.0f);
    EXPECT_EQ (wire.numPorts, 2);

    // No incident wave has been scattered yet, so the up port gives 0 although the source already
    // holds 1 V.
    EXPECT_EQ (wire.computeReflectedWave(), 0.0f);
    wire.takeIncidentWave (0.0f);
    EXPECT_EQ (wire.computeReflectedWave(), 1.0f);

    // The 0.5 reaches the child at once through the wire, but the new 2 V shows at the up port
    // only after one more incident wave.
    source.setVoltage (2.0f);
    wire.takeIncidentWave (0.5f);
    EXPECT_EQ (source.getIncidentWave(), 0.5f);
    EXPECT_EQ (wire.computeReflectedWave(), 1.0f); // still last sample's scatter
    wire.takeIncidentWave (0.0f);
    EXPECT_EQ (wire.computeReflectedWave(), 2.0f);

    // Children take the indices around the up port.
    using UpLast = RtypeAdaptor<float, 2, WireCalc, ResistorT<float>, ResistorT<float>>;
    // With the up port at index 2 the children keep 0 and 1; with it at 0 they move to 1 and 2. No
    // adaptor object is built here, so the two-port matrix is not applied to three ports.
    static_assert (UpLast::portIndexOfChild (0) == 0 && UpLast::portIndexOfChild (1) == 1);
    using UpFirst = RtypeAdaptor<float, 0, WireCalc, ResistorT<float>, ResistorT<float>>;
    static_assert (UpFirst::portIndexOfChild (0) == 1 && UpFirst::portIndexOfChild (1) == 2);
}

TEST (WDFDiodePairTest, IsOddExactlyZeroAtRestAndFollowsItsNextPortResistance)
{
    ResistorT<float> r (22.162076f);
    DiodePairT<float, ResistorT<float>> diodes (r, 5.241436e-10f, 0.07877217f);
    // The term is ln(R Is / Vt): 22.162076 * 5.241436e-10 / 0.07877217 is about 1.47e-7, whose
    // logarithm is -15.73.
    EXPECT_NEAR (diodes.getLogTerm(), -15.7297f, 1.0e-3f);

    EXPECT_EQ (diodes.reflect (0.0f), 0.0f);

    // Growing by a factor of 1.7 covers four decades of wave size in 19 steps. The negated input
    // must give the exactly negated output, not merely a close one.
    for (float a = 0.001f; a < 20.0f; a *= 1.7f)
    {
        const auto b = diodes.reflect (a);
        EXPECT_EQ (diodes.reflect (-a), -b) << a;
        EXPECT_TRUE (std::isfinite (b));
        EXPECT_LE (std::abs (b), a + 1.0e-6f) << a; // a diode pair never amplifies the wave
    }

    // Only the resistor is touched, so the diode pair must refresh its cached logarithm, to about
    // -11.92, through the notification.
    r.setResistance (1000.0f);
    EXPECT_NEAR (diodes.getLogTerm(), std::log (1000.0f * 5.241436e-10f / 0.07877217f), 1.0e-4f);
}

TEST (OmegaApproximationTest, PairedEvaluationIsBitIdenticalToTheScalarForm)
{
    for (float x = -40.0f; x < 120.0f; x += 0.0137f)
    {
        float a, b;
        // The two lanes get arguments of different size and sign, so a mix-up between them or a
        // branch shared by both would show. Exact equality lets callers exchange the paired and
        // the single form without changing the output.
        pdb::OmegaProvider::omega2 (x, -x * 0.5f, a, b);
        ASSERT_EQ (a, pdb::OmegaProvider::omega (x)) << x;
        ASSERT_EQ (b, pdb::OmegaProvider::omega (-x * 0.5f)) << x;
    }
}
