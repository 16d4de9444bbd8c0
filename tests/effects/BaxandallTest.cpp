#include <gtest/gtest.h>

#include "effects/Baxandall.h"

TEST (BaxandallBridge, ConstructionValuesGiveTheKnownJunction)
{
    pdb::BaxandallBridge bridge;
    bridge.compute (9960.9375f, 1141.84729f, 10000.0f, 1047.30371f, 10469.043f);

    EXPECT_NEAR (bridge.upPortResistance, 5652.51f, 0.05f);
    const float lastRow[6] = { -0.5097f, -0.5041f, 0.0056f, -0.4959f, -0.4903f, 0.0f };
    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR (bridge.s[5][(size_t) c], lastRow[c], 1.0e-4f) << c;
    EXPECT_EQ (bridge.s[5][5], 0.0f);
}

TEST (BaxandallBridge, ScatteringConservesPowerForAnyPortResistances)
{
    // A junction of ideal wires is lossless: with port resistances R, sum a^2/R = sum b^2/R for every input.
    const float sets[][5] = { { 9960.9375f, 1141.84729f, 10000.0f, 1047.30371f, 10469.043f },
                              { 2000.0f, 500.0f, 10000.0f, 99000.0f, 11000.0f },
                              { 99000.0f, 1100.0f, 10000.0f, 1010.0f, 100000.0f } };
    for (const auto& r : sets)
    {
        pdb::BaxandallBridge bridge;
        bridge.compute (r[0], r[1], r[2], r[3], r[4]);
        const float ports[6] = { r[0], r[1], r[2], r[3], r[4], bridge.upPortResistance };
        const float a[6] = { 0.3f, -1.0f, 0.7f, 0.2f, -0.4f, 0.9f };
        double inPower = 0.0, outPower = 0.0;
        for (int k = 0; k < 6; ++k)
        {
            double b = 0.0;
            for (int j = 0; j < 6; ++j)
                b += (double) bridge.s[(size_t) k][(size_t) j] * a[j];
            inPower += (double) a[k] * a[k] / ports[k];
            outPower += b * b / ports[k];
        }
        EXPECT_NEAR (outPower / inPower, 1.0, 1.0e-4);
        EXPECT_EQ (bridge.s[5][5], 0.0f);
    }
}

TEST (BaxandallBridge, PotPositionLaw)
{
    EXPECT_NEAR (pdb::baxandallPotPosition (0.5f), 0.9008f, 1.0e-4f);
    EXPECT_FLOAT_EQ (pdb::baxandallPotPosition (1.0f), 0.01f);
    EXPECT_FLOAT_EQ (pdb::baxandallPotPosition (0.0f), 0.99f);
}
