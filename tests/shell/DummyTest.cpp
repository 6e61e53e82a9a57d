/*
 * An empty test that passes once the test program compiles, links and runs.
 */
#include <gtest/gtest.h>
TEST(Dummy, Builds) {}
