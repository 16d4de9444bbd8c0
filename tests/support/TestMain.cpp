#include <gtest/gtest.h>

#include "support/JuceTestEnvironment.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new fmtest::JuceTestEnvironment());
    return RUN_ALL_TESTS();
}
