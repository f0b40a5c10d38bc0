// Result code texts, the library log and the hex dumps.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_limits.h"

#include <atomic>
#include <cstdio>

namespace {

struct CodeText {
    int32_t code;
    const char* text;
};

// Lookup table for kelmmxf_error_text, scanned in order; 1 is the only positive code listed and
// all others are negative.
constexpr CodeText kCodeTexts[] = {
    {1, "Recovery of the file is needed"},
    {-1, "Bad parameter in function call"},
    {-2, "Parameter out of range"},
    {-3, "Allocation failure"},
    {-4, "Read failure"},
    {-5, "Could not find valid MXF content"},
    {-6, "No matching UL key found"},
    {-7, "No SMPTE UL key at expected position"},
    {-8, "Error while trying to parse BER field"},
    {-9, "Invalid or unexpected data"},
    {-10, "Not initialized"},
    {-11, "Not available"},
    {-12, "Not enough space"},
    {-13, "File not supported"},
    {-14, "Wrong file mode"},
    {-15, "Internal error in KELM MXF library"},
    {-16, "Buffer is still busy"},
    {-17, "Function is not yet implemented"},
    {-18, "Error during write"},
};

constexpr int32_t kMaxLevel = 6;
// Messages whose level is above this value are dropped; it starts at 2 and kelmmxf_set_logging
// only accepts 0 to kMaxLevel.
std::atomic<int32_t> g_level{2};
std::atomic<kelmmxf_log_callback> g_callback{nullptr};
// Per-thread switch: while set, kelmmxf_vlog drops every message and kelmmxf_set_logging changes
// nothing on that thread.
thread_local bool t_quiet = false;

void dumpLines(const char* name, const uint8_t* bytes, uint32_t length, bool withOffset, uint64_t start) {
    if (bytes == nullptr) {
        // Level 0 always passes the level check, since the stored level is never below 0, so this
        // shows unless the thread is quiet.
        kelmmxf_log(0, "%s: called with 0 pointer", name);
        return;
    }
    // "0x" + 16 digits + ":" + 16 x " xx" fits easily.
    char line[96];
    for (uint32_t first = 0; first < length; first += 16) {
        int used = 0;
        if (withOffset)
            used = std::snprintf(line, sizeof line, "0x%08llx:", static_cast<unsigned long long>(start + first));
        // The last row stops at length. For length 40 the rows cover 0 to 16, 16 to 32, then 32 to
        // 40.
        const uint32_t end = length - first < 16 ? length : first + 16;
        for (uint32_t i = first; i < end; ++i)
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " %02x", bytes[i]);
        // Hex rows go out at level 5, so they appear only when the level is set to 5 or 6.
        kelmmxf_log(5, "%s", line);
    }
}

}  // namespace

const char* kelmmxf_error_text(int32_t code) {
    for (const CodeText& row : kCodeTexts)
        if (row.code == code) return row.text;
    return "Unknown error code";
}

uint32_t kelmmxf_set_logging(uint32_t level, kelmmxf_log_callback callback) {
    if (t_quiet) return static_cast<uint32_t>(g_level.load());
    // The callback is replaced even when the level is rejected; the returned level lets the caller
    // see which level is in effect.
    g_callback.store(callback);
    if (level <= static_cast<uint32_t>(kMaxLevel)) g_level.store(static_cast<int32_t>(level));
    return static_cast<uint32_t>(g_level.load());
}

uint32_t kelmmxf_get_logging(kelmmxf_log_callback* callback) {
    if (callback != nullptr) *callback = g_callback.load();
    return static_cast<uint32_t>(g_level.load());
}

bool kelmmxf_quiet_thread(bool quiet) {
    const bool was = t_quiet;
    t_quiet = quiet;
    return was;
}

void kelmmxf_vlog(int32_t level, const char* format, va_list args) {
    if (t_quiet || level > g_level.load() || format == nullptr) return;
    char text[KELMMXF_LOG_BUFFER_SIZE];
    // Output longer than the buffer is cut short; on a formatting error an empty text is sent
    // instead.
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    const kelmmxf_log_callback callback = g_callback.load();
    // With no callback the text goes to standard output with a newline added.
    if (callback != nullptr)
        callback(text, static_cast<uint32_t>(level));
    else
        std::printf("%s\n", text);
}

void kelmmxf_log(int32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    kelmmxf_vlog(level, format, args);
    va_end(args);
}

void kelmmxf_dump_hex(const uint8_t* bytes, uint32_t length) {
    dumpLines("kelmmxf_dump_hex", bytes, length, false, 0);
}

void kelmmxf_dump_hex_offset(const uint8_t* bytes, uint32_t length, uint64_t start) {
    // Both dump functions use this name in the null-pointer message.
    dumpLines("kelmmxf_dump_hex", bytes, length, true, start);
}
