/*
 * Checks that the seed alone fixes the draws of DrawGenerator and that Peek shows what Next will
 * return.
 */
#include <gtest/gtest.h>

#include <vector>

#include "reading/DrawGenerator.h"

// Comparing two runs would accept any repeatable formula; these five numbers hold the generator to
// one.
TEST(DrawGeneratorTest, SeedOneGivesTheKnownDraws) {
    DrawGenerator generator;
    generator.Seed(1);
    std::vector<int> draws;
    for (int i = 0; i < 5; ++i) draws.push_back(generator.Next());
    EXPECT_EQ(draws, (std::vector<int>{130, 10982, 1090, 11656, 7117}));
}

TEST(DrawGeneratorTest, ReseedingRepeatsTheSequence) {
    DrawGenerator generator;
    generator.Seed(1700000000u);
    const int first = generator.Next();
    const int second = generator.Next();
    generator.Seed(1700000000u);
    EXPECT_EQ(generator.Next(), first);
    EXPECT_EQ(generator.Next(), second);
}

TEST(DrawGeneratorTest, PeekShowsTheNextDrawWithoutTakingIt) {
    DrawGenerator generator;
    generator.Seed(1);
    EXPECT_EQ(generator.Peek(), 130);
    // The second 130 shows that the first Peek did not move the sequence on.
    EXPECT_EQ(generator.Peek(), 130);
    EXPECT_EQ(generator.Next(), 130);
    EXPECT_EQ(generator.Peek(), 10982);
    EXPECT_EQ(generator.Next(), 10982);
}
