/*
 * Hand-built bit strings go through the readers of filter coefficients and probability tables, and
 * the tests compare what ends up in the decoder's header and table sets. A test first puts the
 * number of tables into the header, as the stream does not carry it, then writes the fields and
 * closes them with a marker. The marker must come back intact after reading, which ties each
 * result to the number of bits consumed. Malformed tables are checked by the exact error text and
 * output stream instead, and one test calls the prediction arithmetic directly.
 */
#include "dst/TableReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlune {
namespace {

using test::BitStream;
using test::expectFatal;

// Has to run straight after the reader under test, on the same BitReader. Had that reader stopped
// one bit early or late, these 7 bits would be shifted and no longer equal 1011001.
uint32_t readMarker(BitReader& reader)
{
    uint32_t value = 0;
    reader.readBits(BitStream::markerBits, value);
    return value;
}

// A stereo decoder at 64 times 44100 Hz whose frame maps `filterCount` filters and
// `ptableCount` probability tables.
struct Tables : test::Decoder {
    // The base class initialises the state first, then the two counts are overwritten. A count of
    // 0 leaves that kind of table out of the test.
    Tables(int32_t filterCount, int32_t ptableCount) : test::Decoder(64, 2)
    {
        state.header.filterCount = filterCount;
        state.header.ptableCount = ptableCount;
    }

    void readFilters(const std::vector<uint8_t>& bytes)
    {
        BitReader reader(bytes, 0);
        readFilterCoefficients(reader, 2, state.header, state.filterTableSet);
        EXPECT_EQ(readMarker(reader), BitStream::markerPattern);
    }

    void readPtables(const std::vector<uint8_t>& bytes)
    {
        BitReader reader(bytes, 0);
        readProbabilityTables(reader, state.header, state.ptableTableSet, state.ptableEntries);
        EXPECT_EQ(readMarker(reader), BitStream::markerPattern);
    }

    // The row is cut to the order that was read, so comparing with a literal vector checks the
    // order as well as the coefficients.
    std::vector<int32_t> filter(int32_t f) const
    {
        const auto row = state.header.filterCoefficients.row(f);
        return {row.begin(), row.begin() + state.header.predictionOrder[f]};
    }

    // The entries lie in the decoder state but their number in the header, so a comparison covers
    // both places.
    std::vector<int32_t> ptable(int32_t t) const
    {
        const auto row = state.ptableEntries.row(t);
        return {row.begin(), row.begin() + state.header.ptableLength[t]};
    }
};

TEST(FilterCoefficients, DirectFieldsAreNineBitTwosComplement)
{
    Tables tables(1, 0);
    // The order is stored less one, so 3 means four coefficients, and the 0 bit after it selects
    // direct storage. In nine bits 256 reads as 256 - 512 = -256 and 511 as -1.
    tables.readFilters(BitStream().bits(3, 7).bits(0, 1).bits(0, 9).bits(255, 9).bits(256, 9).bits(511, 9).marker().bytes());
    EXPECT_EQ(tables.filter(0), (std::vector<int32_t>{0, 255, -256, -1}));
    // Direct storage is recorded as -1 because 0 already names a predictor.
    EXPECT_EQ(tables.state.filterTableSet.codingMethod[0], -1);
}

TEST(FilterCoefficients, EachPredictorContinuesTheFilter)
{
    // Predictor 0 repeats the last value; 1 extends the line 2a - b; 2 takes (9a + 5b - 6c) / 8 to
    // the nearest integer, halves down: after 10, 20, 30 it foresees 310 / 8 -> 39, then 381 / 8 -> 48.
    Tables tables(3, 0);
    // Behind the order come a 1 bit for predictive storage, the predictor, its start values (one
    // more than its number), a 3-bit Rice parameter and one residual for each remaining
    // coefficient. Filter 0 gives 10, 10 + 2 = 12, 12 - 3 = 9, 9 + 0 = 9. Filter 1 ends with 2 *
    // 30 - 20 + 1 = 41, filter 2 with 48 - 2 = 46.
    tables.readFilters(BitStream()
                           .bits(3, 7).bits(1, 1).bits(0, 2).bits(10, 9).bits(1, 3).rice(2, 1).rice(-3, 1).rice(0, 1)
                           .bits(3, 7).bits(1, 1).bits(1, 2).bits(10, 9).bits(20, 9).bits(0, 3).rice(0, 0).rice(1, 0)
                           .bits(4, 7).bits(1, 1).bits(2, 2).bits(10, 9).bits(20, 9).bits(30, 9).bits(2, 3).rice(0, 2).rice(-2, 2)
                           .marker().bytes());
    EXPECT_EQ(tables.filter(0), (std::vector<int32_t>{10, 12, 9, 9}));
    EXPECT_EQ(tables.filter(1), (std::vector<int32_t>{10, 20, 30, 41}));
    EXPECT_EQ(tables.filter(2), (std::vector<int32_t>{10, 20, 30, 39, 46}));
    EXPECT_EQ(tables.state.filterTableSet.codingMethod[2], 2);
    EXPECT_EQ(tables.state.filterTableSet.riceParameter(2, 2), 2);
}

TEST(FilterCoefficients, HalfProbabilityLengthIsTheOrderOfEachChannelsFirstFilter)
{
    Tables tables(2, 0);
    // Only channel 1 uses half probability, yet a length is expected for both. The reader looks up
    // each channel's first filter through the segmentation, so the table numbers must be set
    // before reading.
    tables.state.header.halfProbability = {0, 1};
    tables.state.header.filterSegmentation.tableNumber(0, 0) = 0;
    tables.state.header.filterSegmentation.tableNumber(1, 0) = 1;
    BitStream stream;
    stream.bits(4, 7).bits(0, 1);
    for (int i = 0; i < 5; ++i)
        stream.bits(1, 9);
    stream.bits(8, 7).bits(0, 1);
    for (int i = 0; i < 9; ++i)
        stream.bits(1, 9);
    tables.readFilters(stream.marker().bytes());
    EXPECT_EQ(tables.state.header.halfProbabilityLength, (std::vector<int32_t>{5, 9}));
}

TEST(ProbabilityTables, DirectEntriesAndTheTableOfOneEntry)
{
    // A 6-bit length of 0 means one entry, 128, and nothing else is stored.
    Tables tables(0, 2);
    // The second length field, 2, means three entries. Entries are stored less one in seven bits,
    // so 0, 127 and 63 become 1, 128 and 64.
    tables.readPtables(BitStream().bits(0, 6).bits(2, 6).bits(0, 1).bits(0, 7).bits(127, 7).bits(63, 7).marker().bytes());
    EXPECT_EQ(tables.ptable(0), (std::vector<int32_t>{128}));
    EXPECT_EQ(tables.ptable(1), (std::vector<int32_t>{1, 128, 64}));
    EXPECT_EQ(tables.state.ptableTableSet.codingMethod[0], -1);
}

TEST(ProbabilityTables, EachPredictorContinuesTheTable)
{
    // Predictor 0: 100, then 100 - 3. Predictor 1: 5, 10 -> 15 -> 20. Predictor 2 extends a
    // parabola, 3a - 3b + c: 10, 20, 40 -> 70 -> 110 (+1).
    Tables tables(0, 3);
    // Start values are stored less one (99 for 100), while residuals are added to the predicted
    // entry itself. The Rice parameter 7 is the largest its 3-bit field can hold.
    tables.readPtables(BitStream()
                           .bits(2, 6).bits(1, 1).bits(0, 2).bits(99, 7).bits(0, 3).rice(0, 0).rice(-3, 0)
                           .bits(3, 6).bits(1, 1).bits(1, 2).bits(4, 7).bits(9, 7).bits(7, 3).rice(0, 7).rice(0, 7)
                           .bits(4, 6).bits(1, 1).bits(2, 2).bits(9, 7).bits(19, 7).bits(39, 7).bits(1, 3).rice(0, 1).rice(1, 1)
                           .marker().bytes());
    EXPECT_EQ(tables.ptable(0), (std::vector<int32_t>{100, 100, 97}));
    EXPECT_EQ(tables.ptable(1), (std::vector<int32_t>{5, 10, 15, 20}));
    EXPECT_EQ(tables.ptable(2), (std::vector<int32_t>{10, 20, 40, 70, 111}));
}

TEST(TablePrediction, RoundsTheSumOverEightToTheNearestHalvesUp)
{
    // A predictor whose sum is just the last value shows the rounding: the residual gets
    // -(s / 8 rounded to nearest, halves up).
    TableSet identity;
    identity.predictorOrder = {1, 1, 1};
    identity.predictorCoefficients = {{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}};
    // The result carries the opposite sign of the rounded sum: 12 / 8 = 1.5 rounds up to 2 and
    // gives -2, while -12 / 8 = -1.5 rounds up to -1 and gives 1.
    const struct {
        int32_t sum;
        int32_t added;
    } cases[] = {{3, 0}, {4, -1}, {11, -1}, {12, -2}, {0, 0}, {-4, 0}, {-5, 1}, {-12, 1}, {-13, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        const int32_t x[] = {c.sum, 0};
        EXPECT_EQ(predictTableValue(identity, 0, x, 1), c.added);
    }
}

// `filter` picks the reader to call and, with it, the output stream on which the error is
// expected.
struct MalformedTable {
    const char* name;
    bool filter;
    BitStream stream;
    const char* message;
};

TEST(Tables, MalformedTablesAreRefusedOnTheirStreams)
{
    const char* const filterMethod = "ERROR: Invalid coefficient coding method!\n";
    const char* const filterRange = "ERROR: filter coefficient out of range!\n";
    const char* const ptableMethod = "ERROR: Invalid Ptable coding method!\n";
    const char* const ptableRange = "ERROR: Ptable entry out of range!\n";
    // Both helpers stop after the predictor number, so a case can append start values, Rice
    // parameter and residual. A predictor needs at least one value left to predict: predictor 2
    // has three start values, so order 3 is refused. Predictor 3 is refused even at the greatest
    // order, 128.
    auto filterOfOrder = [](uint32_t order, uint32_t method) { return BitStream().bits(order - 1, 7).bits(1, 1).bits(method, 2); };
    auto ptableOfLength = [](uint32_t length, uint32_t method) { return BitStream().bits(length - 1, 6).bits(1, 1).bits(method, 2); };
    // The range cases miss by one: 250 + 6 = 256, -250 - 7 = -257, 10 - 10 = 0 and 120 + 9 = 129.
    // 512 - 250 is -250 in nine-bit two's complement.
    const MalformedTable cases[] = {
        {"order 1, predictor 0", true, filterOfOrder(1, 0), filterMethod},
        {"order 1, predictor 1", true, filterOfOrder(1, 1), filterMethod},
        {"order 1, predictor 2", true, filterOfOrder(1, 2), filterMethod},
        {"order 3, predictor 2", true, filterOfOrder(3, 2), filterMethod},
        {"order 128, predictor 3", true, filterOfOrder(128, 3), filterMethod},
        {"predicted coefficient 256", true, filterOfOrder(2, 0).bits(250, 9).bits(0, 3).rice(6, 0), filterRange},
        {"predicted coefficient -257", true, filterOfOrder(2, 0).bits(512 - 250, 9).bits(0, 3).rice(-7, 0), filterRange},
        {"length 2, predictor 1", false, ptableOfLength(2, 1), ptableMethod},
        {"length 3, predictor 2", false, ptableOfLength(3, 2), ptableMethod},
        {"length 64, predictor 3", false, ptableOfLength(64, 3), ptableMethod},
        {"predicted entry 0", false, ptableOfLength(2, 0).bits(9, 7).bits(0, 3).rice(-10, 0), ptableRange},
        {"predicted entry 129", false, ptableOfLength(2, 0).bits(119, 7).bits(0, 3).rice(9, 0), ptableRange},
    };
    for (const MalformedTable& c : cases) {
        SCOPED_TRACE(c.name);
        Tables tables(c.filter ? 1 : 0, c.filter ? 0 : 1);
        const auto bytes = c.stream.bytes();
        BitReader reader(bytes, 0);
        // Coefficient errors belong on standard output and Ptable errors on standard error; the
        // two must not be unified.
        if (c.filter)
            expectFatal([&] { readFilterCoefficients(reader, 2, tables.state.header, tables.state.filterTableSet); },
                c.message, Stream::standardOutput);
        else
            expectFatal([&] { readProbabilityTables(reader, tables.state.header, tables.state.ptableTableSet, tables.state.ptableEntries); },
                c.message, Stream::standardError);
    }
}

// The counterpart of the refused range cases, one step further in: 250 + 5 = 255, -250 - 6 = -256,
// 10 - 9 = 1 and 120 + 8 = 128.
TEST(Tables, PredictedValuesAtTheEdgesOfTheirRangesAreAccepted)
{
    Tables tables(2, 2);
    tables.readFilters(BitStream()
                           .bits(2 - 1, 7).bits(1, 1).bits(0, 2).bits(250, 9).bits(0, 3).rice(5, 0)
                           .bits(2 - 1, 7).bits(1, 1).bits(0, 2).bits(512 - 250, 9).bits(0, 3).rice(-6, 0)
                           .marker().bytes());
    EXPECT_EQ(tables.filter(0), (std::vector<int32_t>{250, 255}));
    EXPECT_EQ(tables.filter(1), (std::vector<int32_t>{-250, -256}));
    tables.readPtables(BitStream()
                           .bits(2 - 1, 6).bits(1, 1).bits(0, 2).bits(9, 7).bits(0, 3).rice(-9, 0)
                           .bits(2 - 1, 6).bits(1, 1).bits(0, 2).bits(119, 7).bits(0, 3).rice(8, 0)
                           .marker().bytes());
    EXPECT_EQ(tables.ptable(0), (std::vector<int32_t>{10, 1}));
    EXPECT_EQ(tables.ptable(1), (std::vector<int32_t>{120, 128}));
}

} // namespace
} // namespace marlune
