/*
 * Reads the application's icon file as raw bytes and checks that its directory agrees with the
 * images it points to. Each entry gives a size, a depth and the place of an image, whose own
 * header must then match. The (size, depth) pairs found are compared as a set with the full list
 * expected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

namespace marlune::test {
namespace {

// Works from the highest byte down: the bytes 10 01 in hex give 0x0110, which is 272. Takes up to
// 4 bytes, all of which must lie inside the string.
uint32_t littleEndian(const std::string& bytes, std::size_t at, int width)
{
    uint32_t value = 0;
    // The cast keeps bytes from 0x80 up from turning negative and setting the upper bits.
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Icon 128 holds 16, 24, 32 and 48 pixels at 4, 8 and 32 bits per pixel, and 256 pixels at 32.
TEST(ApplicationIcon, HoldsEverySizeAtEveryDepth)
{
    std::ifstream file(APPLICATION_ICON_PATH, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // does not open gives an empty string, which the size check below catches.
    const std::string ico((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(ico.size(), 6u);
    ASSERT_EQ(littleEndian(ico, 0, 2), 0u);
    ASSERT_EQ(littleEndian(ico, 2, 2), 1u) << "an icon, not a cursor";
    const uint32_t count = littleEndian(ico, 4, 2);
    // The header takes 6 bytes and an entry 16, so 13 entries need 214 bytes before the loop may
    // read them.
    ASSERT_GE(ico.size(), 6 + 16 * count);

    std::set<std::pair<int, int>> images; // size, bits per pixel
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        // One byte cannot hold 256, so the format writes it as 0.
        const int size = static_cast<unsigned char>(ico[entry]) == 0 ? 256 : static_cast<unsigned char>(ico[entry]);
        const int depth = static_cast<int>(littleEndian(ico, entry + 6, 2));
        const uint32_t length = littleEndian(ico, entry + 8, 4);
        const uint32_t offset = littleEndian(ico, entry + 12, 4);
        SCOPED_TRACE(testing::Message() << size << " px at " << depth << " bits");
        // Added in 64 bits, as a 32-bit sum could wrap and pass.
        ASSERT_LE(uint64_t { offset } + length, ico.size()) << "image past the end of the file";
        if (size == 256) {
            EXPECT_EQ(ico.substr(offset, 4), "\x89PNG");
        } else {
            // A bitmap header: its own width, twice the height (colours and mask), the same depth.
            EXPECT_EQ(littleEndian(ico, offset, 4), 40u);
            EXPECT_EQ(littleEndian(ico, offset + 4, 4), static_cast<uint32_t>(size));
            EXPECT_EQ(littleEndian(ico, offset + 8, 4), static_cast<uint32_t>(2 * size));
            EXPECT_EQ(static_cast<int>(littleEndian(ico, offset + 14, 2)), depth);
        }
        images.emplace(size, depth);
    }
    const std::set<std::pair<int, int>> expected { { 16, 4 }, { 24, 4 }, { 32, 4 }, { 48, 4 }, { 16, 8 }, { 24, 8 }, { 32, 8 },
        { 48, 8 }, { 16, 32 }, { 24, 32 }, { 32, 32 }, { 48, 32 }, { 256, 32 } };
    EXPECT_EQ(images, expected);
    // The set swallows duplicates, so a repeated image shows up in the count alone.
    EXPECT_EQ(count, expected.size());
}

} // namespace
} // namespace marlune::test
