// Speed of the MXF library's KLV searches: an item found by key through a primer pack, and
// the first partition pack found behind 64 KiB of run-in (with the read it needs, and the
// read alone for comparison).
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_klv.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void appendBE16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void appendBE32(std::vector<uint8_t>& out, uint32_t v) {
    appendBE16(out, v >> 16);
    appendBE16(out, v & 0xFFFF);
}

// The primer pack of 119 elements: rows 249 to 367 with tags 0x8000 upward; the item looked
// up is the last element and the last of the set's 40 items.
constexpr uint32_t kPrimerElements = 119;
constexpr uint32_t kFirstRow = 249;
constexpr uint32_t kSetItems = 40;

void BM_FindLocalTagViaKey(benchmark::State& state) {
    std::vector<uint8_t> primer;
    appendBE32(primer, kPrimerElements);
    appendBE32(primer, 18);
    for (uint32_t i = 0; i < kPrimerElements; ++i) {
        appendBE16(primer, 0x8000 + i);
        primer.insert(primer.end(), kelmmxf_ul_dictionary[kFirstRow + i].key, kelmmxf_ul_dictionary[kFirstRow + i].key + 16);
    }
    std::vector<uint8_t> set;
    for (uint32_t i = kPrimerElements - kSetItems; i < kPrimerElements; ++i) {
        appendBE16(set, 0x8000 + i);
        appendBE16(set, 8);
        set.insert(set.end(), 8, static_cast<uint8_t>(i));
    }
    kelmmxf_file_t handle{};
    handle.primer_pack = primer.data();
    handle.primer_pack_length = primer.size();
    const kelmmxf_data_range range{set.data(), set.size()};
    const kelmmxf_ul_entry* entry = &kelmmxf_ul_dictionary[kFirstRow + kPrimerElements - 1];
    for (auto _ : state) {
        kelmmxf_data_range value{};
        uint8_t width = 2;
        const int32_t rc = kelmmxf_find_local_tag_via_key(&handle, &value, &range, entry, &width, 1);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(value.start);
    }
}
BENCHMARK(BM_FindLocalTagViaKey);

std::vector<uint8_t>& runInFile() {
    static std::vector<uint8_t> file = [] {
        // A run-in full of false starts of a key, then the header partition pack key.
        std::vector<uint8_t> bytes(65536 + 216, 0);
        std::memset(bytes.data(), 0x06, 65536);
        const uint8_t pack[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
        std::memcpy(bytes.data() + 65536, pack, sizeof pack);
        return bytes;
    }();
    return file;
}

int64_t memoryRead(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position, uint64_t size,
                   void*) {
    const std::vector<uint8_t>& file = runInFile();
    const auto at = static_cast<uint64_t>(position->position);
    if (at >= file.size()) return 0;
    const uint64_t n = std::min<uint64_t>(size, file.size() - at);
    std::memcpy(buffer->data + offset, file.data() + at, n);
    return static_cast<int64_t>(n);
}

kelmmxf_file_t* readHandle() {
    kelmmxf_file_t* handle = kelmmxf_alloc_handle(nullptr);
    kelmmxf_file_init(handle, 4, nullptr);
    handle->callbacks.read = &memoryRead;
    handle->callbacks.min_io = 1;
    return handle;
}

void BM_SynchronizeOver64KiBRunIn(benchmark::State& state) {
    kelmmxf_file_t* handle = readHandle();
    for (auto _ : state) benchmark::DoNotOptimize(kelmmxf_synchronize(handle, 1));
    kelmmxf_close(handle);
}
BENCHMARK(BM_SynchronizeOver64KiBRunIn);

void BM_ReadOf65560Bytes(benchmark::State& state) {
    kelmmxf_file_t* handle = readHandle();
    for (auto _ : state) benchmark::DoNotOptimize(kelmmxf_file_read(handle, &handle->scratch, 0, 0, 65560));
    kelmmxf_close(handle);
}
BENCHMARK(BM_ReadOf65560Bytes);

}  // namespace
