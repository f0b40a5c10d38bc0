// Damage sweep: truncated, byte-flipped and word-stamped copies of builder clips go through
// every reading operation of the reader (as the scan and the run call them). The only claim
// is a result or a clean failure for each: no crash, no hang, no sanitizer report.
#include "fuzz/quicktime/exercise.h"
#include "testing/quicktime_clip_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using fixtures::ReaderSample;

// The bytes that a reader interprets first in each atom and frame: the size and type words
// and the first fields of the payload (version and flags, counts, first entries).
constexpr std::size_t kDamagedBytes[] = {0, 3, 4, 7, 8, 11, 12, 15, 16, 19};

// Damage positions of a sample: those bytes of each boundary, and every 97th byte.
std::vector<std::size_t> damagePositions(const ReaderSample& s) {
    std::vector<std::size_t> at;
    for (std::size_t b : s.boundaries)
        for (std::size_t d : kDamagedBytes)
            if (b + d < s.bytes.size()) at.push_back(b + d);
    for (std::size_t p = 0; p < s.bytes.size(); p += 97) at.push_back(p);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

// The reader prints its frame read errors; the sweep keeps them out of the test log.
class QuietStdout {
public:
    QuietStdout() { testing::internal::CaptureStdout(); }
    ~QuietStdout() {
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
    }
};

TEST(QuicktimeDamage, TruncatedCopies) {
    QuietStdout quiet;
    for (const ReaderSample& s : fixtures::quicktimeSamples()) {
        for (std::size_t size : damagePositions(s)) quicktime_fuzz::exerciseClip({s.bytes.data(), size}, false, true);
        quicktime_fuzz::exerciseClip(s.bytes, true, true);
    }
}

TEST(QuicktimeDamage, ByteFlippedCopies) {
    QuietStdout quiet;
    for (const ReaderSample& s : fixtures::quicktimeSamples()) {
        std::vector<uint8_t> damaged = s.bytes;
        for (std::size_t at : damagePositions(s)) {
            const uint8_t mask = at % 2 ? 0x80 : 0xFF;
            damaged[at] ^= mask;
            quicktime_fuzz::exerciseClip(damaged, at % 7 == 0);
            damaged[at] ^= mask;
        }
    }
}

TEST(QuicktimeDamage, ExtremeWordsInStructuralFields) {
    QuietStdout quiet;
    // Sizes, counts and offsets set to the values that break careless arithmetic.
    const uint32_t words[] = {0, 1, 7, 8, 0x7FFFFFFF, 0xFFFFFFFF};
    for (const ReaderSample& s : fixtures::quicktimeMoovSamples()) {
        for (std::size_t b : s.boundaries) {
            for (std::size_t field : {0u, 12u, 16u}) {
                if (b + field + 4 > s.bytes.size()) continue;
                std::vector<uint8_t> damaged = s.bytes;
                for (uint32_t word : words) {
                    platform::storeBE32(&damaged[b + field], word);
                    quicktime_fuzz::exerciseMoov(damaged, word == 0xFFFFFFFF);
                }
            }
        }
    }
    // The atom and frame sizes of whole clips, read by the file walk and the frame reader.
    for (const ReaderSample& s : fixtures::quicktimeSamples()) {
        for (std::size_t b : s.boundaries) {
            if (b + 4 > s.bytes.size()) continue;
            std::vector<uint8_t> damaged = s.bytes;
            for (uint32_t word : {0u, 1u, 7u, 0xFFFFFFFFu}) {
                platform::storeBE32(&damaged[b], word);
                quicktime_fuzz::exerciseClip(damaged, false);
            }
        }
    }
}

}  // namespace
