#include "effects/Baxandall.h"

#include <algorithm>
#include <cmath>

namespace pdb
{
float baxandallPotPosition (float knobValue) noexcept
{
    return std::clamp (1.0f - std::pow (knobValue, 3.333f), 0.01f, 0.99f);
}

void BaxandallBridge::compute (float r0, float r1, float r2, float r3, float r4) noexcept
{
    // Nodal analysis of the bridge with every port a Thevenin source (incident wave in series with its port
    // resistance). Nodes: I = 0, O = 1, B = 2, ground = 3 (always 0 V). Written out for three nodes, this is a
    // fixed sequence of arithmetic that runs every sample while a knob glides. Double precision keeps the
    // cancellation in the driving-point admittance harmless at every pot position.
    const double g0 = 1.0 / r0, g1 = 1.0 / r1, g2 = 1.0 / r2, g3 = 1.0 / r3, g4 = 1.0 / r4;

    // Resistance between I and ground with O and B floating: Schur complement of the O/B block.
    const double yoo = g0 + g1 + g2;
    const double ybb = g2 + g3 + g4;
    const double detOB = yoo * ybb - g2 * g2;
    const double g5 = g0 + g4 - (g0 * g0 * ybb + g4 * g4 * yoo + 2.0 * g0 * g4 * g2) / detOB;

    // Full nodal admittance matrix with the adapted up-port attached at I, and its inverse by cofactors.
    const double yii = g0 + g4 + g5;
    const double yio = -g0, yib = -g4, yob = -g2;

    const double cII = yoo * ybb - yob * yob;
    const double cIO = -(yio * ybb - yob * yib);
    const double cIB = yio * yob - yoo * yib;
    const double cOO = yii * ybb - yib * yib;
    const double cOB = -(yii * yob - yio * yib);
    const double cBB = yii * yoo - yio * yio;
    const double invDet = 1.0 / (yii * cII + yio * cIO + yib * cIB);

    // z[n][m]: voltage at node n for a unit current injected at node m; the ground row and column are zero.
    const double z[4][4] = { { cII * invDet, cIO * invDet, cIB * invDet, 0.0 },
                             { cIO * invDet, cOO * invDet, cOB * invDet, 0.0 },
                             { cIB * invDet, cOB * invDet, cBB * invDet, 0.0 },
                             { 0.0, 0.0, 0.0, 0.0 } };

    constexpr int plusNode[numPorts] = { 0, 1, 2, 2, 0, 3 };
    constexpr int minusNode[numPorts] = { 1, 3, 1, 3, 2, 0 };
    const double g[numPorts] = { g0, g1, g2, g3, g4, g5 };

    // A unit incident wave at port j drives the current g_j into its + node and out of its - node; the reflected
    // wave of port k is then 2 v_k - a_k.
    for (int j = 0; j < numPorts; ++j)
    {
        for (int k = 0; k < numPorts; ++k)
        {
            const int pk = plusNode[k], nk = minusNode[k], pj = plusNode[j], nj = minusNode[j];
            const double transfer = z[pk][pj] - z[pk][nj] - z[nk][pj] + z[nk][nj];
            s[(size_t) k][(size_t) j] = (float) (2.0 * g[j] * transfer - (k == j ? 1.0 : 0.0));
        }
    }

    s[upPort][upPort] = 0.0f; // adapted by construction; keep rounding noise out of the delay-free loop
    upPortResistance = (float) (1.0 / g5);
}
} // namespace pdb
