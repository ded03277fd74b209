/*
 * Only proves that the CoreData header compiles and links into a test.
 */
#include <gtest/gtest.h>

#include "CoreData/CoreData.h"

TEST(ModelTests, Placeholder) { EXPECT_TRUE(true); }
