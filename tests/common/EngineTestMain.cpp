// The main of a test program that opens projects in its own process: the engine's environment
// is prepared once, before any test, as each program of ours does at its start.
#include "store/EngineEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    store::prepareEngineEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
