/*
 * Covers KLlut's storage and value operations for every element type. The areas tested are the
 * default and fixed-channel constructors, copying, assignment and resizing, zero and unallocatable
 * shapes, checked setters, floor and linear resampling, and SwapShortLutIdx. values flattens a LUT
 * channel by channel. fill writes (c * 7 + i) % 100, which fits every element type, so copies can
 * be compared whole.
 */
#include "lut/kl_lut.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
namespace kl_lut_test {

template <typename T>
std::vector<T> values(const KLlut<T>& lut) {
    std::vector<T> out;
    for (unsigned c = 0; c < lut.channels(); ++c)
        for (unsigned i = 0; i < lut.entries(); ++i) out.push_back(lut.value(c, i));
    return out;
}

template <typename T>
void fill(KLlut<T>& lut) {
    for (unsigned c = 0; c < lut.channels(); ++c)
        for (unsigned i = 0; i < lut.entries(); ++i) lut.set(c, i, static_cast<T>((c * 7 + i) % 100));
}

template <typename T>
class KLlutTyped : public ::testing::Test {};
using ElementTypes = ::testing::Types<unsigned char, unsigned short, unsigned int, unsigned long, float, double>;
TYPED_TEST_SUITE(KLlutTyped, ElementTypes);

TYPED_TEST(KLlutTyped, ConstructorsGiveZeroedStorageOfTheirShape) {
    using T = TypeParam;
    KLlut<T> standard;
    EXPECT_EQ(standard.channels(), 3u);
    EXPECT_EQ(standard.entries(), 65536u);
    EXPECT_EQ(standard.name(), "");
    // Channels are contiguous, so channel 1 starts 65536 values after channel 0.
    EXPECT_EQ(standard.rows()[1], standard.rows()[0] + 65536);
    EXPECT_EQ(values(standard), std::vector<T>(3 * 65536, T(0)));

    KL1ChanLut<T> one(10);
    KL3ChanLut<T> three(5);
    KL4ChanLut<T> four;
    EXPECT_EQ(one.channels(), 1u);
    EXPECT_EQ(one.entries(), 10u);
    EXPECT_EQ(values(one), std::vector<T>(10, T(0)));
    EXPECT_EQ(three.channels(), 3u);
    EXPECT_EQ(four.channels(), 4u);
    EXPECT_EQ(four.entries(), 65536u);
    // value3 returns a reference into channel 3, so assigning through it changes the stored value.
    four.value3(65535) = T(9);
    EXPECT_EQ(four.value(3, 65535), T(9));

    // Deleted through the base, as the cache does.
    std::unique_ptr<KLlut<T>> base = std::make_unique<KL3ChanLut<T>>(4);
    EXPECT_EQ(base->channels(), 3u);
}

TYPED_TEST(KLlutTyped, CopiesAssignmentAndResize) {
    using T = TypeParam;
    KLlut<T> source(3, 4);
    fill(source);
    source.setName("look");

    // Copy by reference, copy from a pointer and assignment must all keep the values and the name.
    KLlut<T> byRef(source);
    KLlut<T> byPtr(&source);
    KLlut<T> assigned(1, 1);
    assigned = source;
    for (const KLlut<T>* copy : {&byRef, &byPtr, &assigned}) {
        EXPECT_EQ(values(*copy), values(source));
        EXPECT_EQ(copy->name(), "look");
    }
    const KLlut<T>& same = assigned;
    // Self-assignment must leave the values intact.
    assigned = same;
    EXPECT_EQ(values(assigned), values(source));

    // A null source gives an empty LUT whose row table is null.
    KLlut<T> fromNull(static_cast<KLlut<T>*>(nullptr));
    EXPECT_TRUE(fromNull.isEmpty());
    EXPECT_EQ(fromNull.rows(), nullptr);

    KLlut<T> bigger(3, 4096);
    KLlut<T> smaller(3, 4095);
    // copy needs matching shapes and a non-null source, and on failure the entry count stays as it
    // was; copyAndResize adopts the source's shape instead.
    EXPECT_EQ(smaller.copy(bigger).message, "KLlut<T>::copy: Failed.");
    EXPECT_EQ(smaller.copy(nullptr).message, "KLlut<T>::copy: Failed.");
    EXPECT_EQ(smaller.entries(), 4095u);
    EXPECT_FALSE(smaller.copyAndResize(bigger).isError);
    EXPECT_EQ(smaller.entries(), 4096u);

    // resize clears the name and zeroes the storage: 3 x 16 gives 48 zeros.
    byRef.resize(3, 16);
    EXPECT_EQ(byRef.name(), "");
    EXPECT_EQ(values(byRef), std::vector<T>(48, T(0)));
    // Unlike copy(nullptr), copyAndResize from null succeeds and leaves the LUT empty.
    EXPECT_FALSE(byRef.copyAndResize(nullptr).isError);
    EXPECT_TRUE(byRef.isEmpty());
}

TEST(KLlut, ZeroShapeHasNoStorage) {
    // A zero in either dimension means no storage, and clear() still resets the name.
    for (auto shape : {std::pair{0, 5}, std::pair{3, 0}}) {
        KLlut<float> lut(shape.first, shape.second);
        lut.setName("x");
        EXPECT_TRUE(lut.isEmpty());
        EXPECT_EQ(lut.row(0), nullptr);
        lut.clear();
        EXPECT_EQ(lut.name(), "");
    }
}

TEST(KLlut, FailedAllocationKeepsTheShapeAndCountsAsEmpty) {
    // 65536 x 65536 values do not fit the 32-bit product.
    KLlut<unsigned short> lut(65536, 65536);
    EXPECT_EQ(lut.channels(), 65536u);
    EXPECT_EQ(lut.entries(), 65536u);
    EXPECT_TRUE(lut.isEmpty());
    EXPECT_EQ(lut.row(0), nullptr);
    // Both the single-value and the whole-entry setter return -1 when there is no storage.
    EXPECT_EQ(lut.set(0, 0, 1), -1);
    EXPECT_EQ(lut.set(0, 1, 2, 3), -1);
    lut.clear();
    std::string text;
    // With no storage, writing produces empty text and reading reports no error.
    EXPECT_EQ(lut.writeToString(text, false, true), 0);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(lut.readFromString("1 2 3", false, false).isError);
    KLlut<unsigned short> copy(lut);
    EXPECT_TRUE(copy.isEmpty());

    KLlut<unsigned short> fine(1, 4);
    ErrorValue e = fine.resize(65536, 65536);
    EXPECT_EQ(e.message, "failed to allocate KLLut of depth 65536 / channels 65536: could not allocate lut");
    // copyAndResize prefixes the allocation error with its own line.
    EXPECT_EQ(fine.copyAndResize(lut).message,
              "failed to copy lut\n  - failed to allocate KLLut of depth 65536 / channels 65536: could not allocate lut");
}

TEST(KLlut, CheckedSetters) {
    KLlut<unsigned int> lut(3, 4);
    // set(channel, index, value) checks the channel; the two-argument set(index, value) writes
    // channel 0 and checks the index against four entries.
    EXPECT_EQ(lut.set(5, 1, 7), -1);
    EXPECT_EQ(lut.set(2, 3, 7), 0);
    EXPECT_EQ(lut.value(2, 3), 7u);
    EXPECT_EQ(lut.set(4, 9u), -1);
    EXPECT_EQ(lut.set(1, 9u), 0);
    EXPECT_EQ(lut.value(0, 1), 9u);
    // Values are stored for the channels that exist before -1 is returned, so channel 2 at index 2
    // still gets 3.
    EXPECT_EQ(lut.set(2, 1, 2, 3, 4), -1);  // only three channels
    EXPECT_EQ(lut.value(2, 2), 3u);
    EXPECT_EQ(lut.set(0, 1, 2, 3), 0);

    KLlut<unsigned int> one(1, 4);
    // On a one-channel LUT, channel 0 gets 10 before the extra values are refused.
    EXPECT_EQ(one.set(2, 10, 20, 30), -1);
    EXPECT_EQ(one.value(0, 2), 10u);
}

TEST(KLlut, ResampleFloorAndLinear) {
    KLlut<unsigned short> source(1, 3);
    source.set(0u, 0u, 0);
    source.set(0u, 1u, 100);
    source.set(0u, 2u, 200);

    struct Row {
        unsigned mode;
        std::vector<unsigned short> expected;
    };
    // Growing 3 to 5 entries maps target i to source position i * 2 / 4 = 0, 0.5, 1, 1.5, 2; floor
    // gives 0, 0, 100, 100, 200 and linear gives 0, 50, 100, 150, 200.
    for (const Row& row : {Row{0, {0, 0, 100, 100, 200}}, Row{1, {0, 50, 100, 150, 200}}}) {
        KLlut<unsigned short> target(1, 1);
        ASSERT_FALSE(target.resample(&source, 5, row.mode).isError);
        EXPECT_EQ(values(target), row.expected) << "mode " << row.mode;
    }
    KLlut<unsigned short> target(1, 1);
    // The bad mode is reported, yet the target has already become five zeros.
    EXPECT_EQ(target.resample(&source, 5, 2).message, "invalid lut interpolation mode 2");
    EXPECT_EQ(values(target), std::vector<unsigned short>(5, 0));

    // Linear interpolation rounds integers to nearest.
    KLlut<unsigned char> bytes(1, 2);
    bytes.set(0u, 0u, 0);
    bytes.set(0u, 1u, 1);
    KLlut<unsigned char> three(1, 1);
    // The middle target sits halfway between 0 and 1, and 0.5 rounds up to 1.
    ASSERT_FALSE(three.resample(&bytes, 3, 1).isError);
    EXPECT_EQ(three.value(0, 1), 1);
}

TEST(KLlut, ResampleFloatingValuesKeepTheirFractions) {
    KLlut<float> source(1, 2);
    source.set(0u, 0u, 0.25f);
    source.set(0u, 1u, 1.0f);
    KLlut<float> linear(1, 1);
    ASSERT_FALSE(linear.resample(&source, 3, 1).isError);
    EXPECT_FLOAT_EQ(linear.value(0, 0), 0.25f);
    // The midpoint is 0.25 + 0.5 * (1.0 - 0.25) = 0.625.
    EXPECT_FLOAT_EQ(linear.value(0, 1), 0.625f);
    KLlut<float> floor(1, 1);
    ASSERT_FALSE(floor.resample(&source, 3, 0).isError);
    EXPECT_FLOAT_EQ(floor.value(0, 0), 0.25f);
}

TEST(KLlut, ResampleRefusesCountsWithoutAResultAndKeepsTheLut) {
    KLlut<double> source(1, 3);
    KLlut<double> noValues(0, 0);
    struct Row {
        const KLlut<double>* from;
        int count;
    };
    // A count of 1, a negative count, an empty source and a null source are each refused, and the
    // target keeps its shape and values.
    for (const Row& row : {Row{&source, 1}, Row{&source, -4}, Row{&noValues, 5}, Row{nullptr, 5}}) {
        KLlut<double> target(2, 7);
        target.set(1, 6, 4.5);
        EXPECT_TRUE(target.resample(row.from, row.count, 1).isError) << row.count;
        EXPECT_EQ(target.entries(), 7u);
        EXPECT_EQ(target.value(1, 6), 4.5);
    }
    KLlut<double> target(2, 7);
    // A count of 0 succeeds and empties the target without the mode 9 being refused.
    EXPECT_FALSE(target.resample(&source, 0, 9).isError);
    EXPECT_TRUE(target.isEmpty());

    // Onto itself.
    source.set(0u, 2u, 8.0);
    // In place, 3 to 5 entries over {0, 0, 8}: position 1.5 gives 4 and position 2 gives 8.
    ASSERT_FALSE(source.resample(&source, 5, 1).isError);
    EXPECT_EQ(source.value(0, 4), 8.0);
    EXPECT_EQ(source.value(0, 3), 4.0);
}

TEST(KLlut, SwapShortLutIdx) {
    KL3ChanLut<unsigned long> source;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned i = 0; i < 65536; ++i) source.set(c, i, i * 3 + c);
    // The returned LUT is new and owned by the caller; each index has its two bytes swapped, so
    // 0x1234 maps to 0x3412 and a second swap restores the original.
    std::unique_ptr<KL3ChanLut<unsigned long>> swapped(SwapShortLutIdx(&source));
    ASSERT_NE(swapped, nullptr);
    for (unsigned c = 0; c < 3; ++c) {
        EXPECT_EQ(swapped->value(c, 0x0100), source.value(c, 1));
        EXPECT_EQ(swapped->value(c, 0xFFFF), source.value(c, 0xFFFF));
        EXPECT_EQ(swapped->value(c, 0x3412), source.value(c, 0x1234));
    }
    std::unique_ptr<KL3ChanLut<unsigned long>> back(SwapShortLutIdx(swapped.get()));
    EXPECT_EQ(values(*back), values(source));

    KL3ChanLut<unsigned long> small(2);
    small.set(1, 1, 5);
    // Index 1 of a two-entry source moves to 0x0100, and index 1 in the result stays 0.
    std::unique_ptr<KL3ChanLut<unsigned long>> sparse(SwapShortLutIdx(&small));
    EXPECT_EQ(sparse->value(1, 0x0100), 5u);
    EXPECT_EQ(sparse->value(1, 1), 0u);

    // A null source or a LUT with other than three channels gives null.
    EXPECT_EQ(SwapShortLutIdx(nullptr), nullptr);
    KL3ChanLut<unsigned long> two(4);
    two.resize(2, 4);
    EXPECT_EQ(SwapShortLutIdx(&two), nullptr);
}

}  // namespace kl_lut_test
}  // namespace
