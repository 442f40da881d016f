#include "logging.h"

#include <gtest/gtest.h>

using namespace tolvane::logging;

namespace {

TEST(Logging, LevelsParseByName)
{
    EXPECT_EQ(parseLevel("verbose"), Level::Verbose);
    EXPECT_EQ(parseLevel("DEBUG"), Level::Debug);
    EXPECT_EQ(parseLevel("info"), Level::Info);
    EXPECT_EQ(parseLevel("warning"), Level::Warning);
    EXPECT_EQ(parseLevel("error"), Level::Error);
    EXPECT_FALSE(parseLevel("loud").has_value());
}

TEST(Logging, LevelFiltersTheSubsystemCategories)
{
    install(Level::Warning);
    EXPECT_FALSE(lcHttp().isInfoEnabled());
    EXPECT_TRUE(lcHttp().isWarningEnabled());
    EXPECT_FALSE(verboseEnabled());
    install(Level::Verbose);
    EXPECT_TRUE(lcChat().isDebugEnabled());
    EXPECT_TRUE(verboseEnabled());
    install(Level::Info);
    EXPECT_FALSE(lcChat().isDebugEnabled());
    EXPECT_TRUE(lcChat().isInfoEnabled());
}

} // namespace
