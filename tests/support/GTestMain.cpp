/*
 * Prepares the environment before GoogleTest starts, so every test inherits it.
 */
#include "TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    tredlok::test::PrepareProcessEnvironment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
