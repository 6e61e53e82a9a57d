#include "encoder/ArithmeticEncoder.h"

#include "dst/ArithmeticDecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace marlune {
namespace {

struct Symbol {
    uint8_t bit;
    int32_t probability;
};

// Codes the symbols, puts the code behind `offset` bits of side information, pads the whole to
// bytes with 0 bits, and decodes it back. Returns the decoded bits and the end check's verdict.
void expectRoundTrip(const std::vector<Symbol>& symbols, int32_t offset)
{
    ArithmeticEncoder encoder;
    for (const Symbol& symbol : symbols)
        encoder.encodeBit(symbol.bit, symbol.probability);
    encoder.finish();
    std::vector<uint8_t> code = encoder.codeBits();
    ASSERT_FALSE(code.empty());
    ASSERT_EQ(code[0], 0) << "the code must start with a 0 bit";
    while ((offset + code.size()) % 8 != 0)
        code.push_back(0);

    ArithmeticDecoder decoder;
    const auto count = static_cast<int32_t>(code.size());
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        uint8_t bit = 0;
        decoder.decodeBit(bit, symbols[i].probability, code, count, false);
        ASSERT_EQ(bit, symbols[i].bit) << "symbol " << i;
    }
    uint8_t verdict = 1;
    decoder.decodeBit(verdict, 0, code, count, true);
    EXPECT_EQ(verdict, 0) << "end check";
}

TEST(ArithmeticEncoder, RandomBitsAtRandomProbabilitiesRoundTrip)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int32_t> probability(1, 128);
    std::uniform_int_distribution<int32_t> length(1, 3000);
    std::uniform_int_distribution<int32_t> chance(0, 255);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::vector<Symbol> symbols(length(random));
        // Half the trials draw bits as the probabilities say, the others against them.
        const bool against = trial % 2 == 1;
        for (Symbol& symbol : symbols) {
            symbol.probability = probability(random);
            const bool likelyOne = chance(random) < symbol.probability;
            symbol.bit = likelyOne != against ? 1 : 0;
        }
        expectRoundTrip(symbols, trial % 8);
    }
}

TEST(ArithmeticEncoder, ExtremeRunsRoundTrip)
{
    const struct {
        const char* name;
        uint8_t bit;
        int32_t probability;
        std::size_t count;
    } runs[] = {
        {"unlikely ones", 1, 1, 2000},  // every symbol at the top of the interval: long carries
        {"likely zeros", 0, 1, 5000},   // hardly any code at all
        {"halves of ones", 1, 128, 3000},
        {"halves of zeros", 0, 128, 3000},
        {"a single symbol", 1, 77, 1},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        for (int32_t offset = 0; offset < 8; ++offset)
            expectRoundTrip(std::vector<Symbol>(run.count, Symbol{run.bit, run.probability}), offset);
    }
}

TEST(ArithmeticEncoder, CodeLengthFollowsTheProbabilities)
{
    // Ones at probability 1/256 cost about 8 bits each, zeros at that probability almost nothing.
    ArithmeticEncoder ones;
    ArithmeticEncoder zeros;
    for (int i = 0; i < 1000; ++i) {
        ones.encodeBit(1, 1);
        zeros.encodeBit(0, 1);
    }
    ones.finish();
    zeros.finish();
    EXPECT_GT(ones.codeBits().size(), 7000u);
    EXPECT_LT(ones.codeBits().size(), 9500u);
    EXPECT_LT(zeros.codeBits().size(), 30u);
}

} // namespace
} // namespace marlune
