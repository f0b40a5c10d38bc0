#include "lut/lut_exporter.h"

#include "lut/baker_module.h"
#include "lut/exact_number_put.h"
#include "lut/fd_output_buffer.h"
#include "lut/lut_limits.h"
#include "platform/system_error.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>
#include <vector>

namespace {

// Alternate names tried before giving up: a folder never holds that many copies of one LUT.
constexpr uint64_t kMaxAlternateNames = 100000;

std::string systemText(int error) {
    return platform::systemErrorText(error);
}

// The library keeps caches between calls; each export leaves none behind.
class ScopedCacheClear {
public:
    explicit ScopedCacheClear(const BakerModule& baker) : baker_(baker) {}
    ~ScopedCacheClear() { baker_.clearCaches(); }
    ScopedCacheClear(const ScopedCacheClear&) = delete;
    ScopedCacheClear& operator=(const ScopedCacheClear&) = delete;

private:
    const BakerModule& baker_;
};

void appendIndex(std::string& out, uint64_t v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

namespace {

// |v| x 10^6 rounded half to even on the exact value, as printf rounds, in `scaled`; false
// for values beyond 10^12 and non-finite ones. Exact decimal scaling in 128-bit integers:
// |v| = m x 2^e with a 53-bit m, so that |v| x 10^6 is m x 10^6 (below 2^73) shifted by e.
bool scaledMillionths(double v, uint64_t& scaled) {
    const double magnitude = std::fabs(v);
    if (!std::isfinite(v) || magnitude >= 1e12) return false;
    scaled = 0;
    if (magnitude == 0.0) return true;
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    const uint64_t m = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int e = exponent - 53;
    const unsigned __int128 p = static_cast<unsigned __int128>(m) * 1000000u;
    if (e >= 0) {
        scaled = static_cast<uint64_t>(p << e);  // below 10^18 since |v| < 10^12
    } else if (-e < 74) {
        const int shift = -e;
        unsigned __int128 q = p >> shift;
        const unsigned __int128 rest = p - (q << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
        scaled = static_cast<uint64_t>(q);
    }  // else below half a millionth: 0
    return true;
}

}  // namespace

void LutExporter::appendFixed6(std::string& out, double v) {
    uint64_t scaled = 0;
    if (!scaledMillionths(v, scaled)) {
        char buf[400];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr);
        return;
    }
    if (std::signbit(v)) out += '-';
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, scaled / 1000000u).ptr);
    uint32_t frac = static_cast<uint32_t>(scaled % 1000000u);
    char digits[7] = {'.', '0', '0', '0', '0', '0', '0'};
    for (int d = 6; d >= 1; --d, frac /= 10) digits[d] = static_cast<char>('0' + frac % 10);
    out.append(digits, 7);
}

std::optional<float> LutExporter::sixDecimalFloat(double v) {
    uint64_t scaled = 0;
    // Up to 2^53 the millionths convert to a double exactly, and the quotient is the double
    // nearest to the decimal value.
    if (!scaledMillionths(v, scaled) || scaled > (uint64_t{1} << 53)) return std::nullopt;
    const double nearest = static_cast<double>(scaled) / 1e6;
    // Rounding that double to float gives the float nearest to the decimal value unless the
    // double lies exactly halfway between two floats (its 29 bits below a float's precision
    // are 1000...0): the decimal value may then lie on either side. The values at hand are
    // 0 or at least 10^-6, far from the subnormal floats.
    uint64_t bits = 0;
    std::memcpy(&bits, &nearest, sizeof bits);
    constexpr uint64_t kBelowFloat = (uint64_t{1} << 29) - 1;
    if (scaled != 0 && (bits & kBelowFloat) == (uint64_t{1} << 28)) return std::nullopt;
    const float value = static_cast<float>(nearest);
    return std::signbit(v) ? -value : value;
}

LutExporter::LutExporter(const double* table, uint64_t meshPoints, const std::string& outputPath,
                         const std::string& formatName)
    : table_(table), meshPoints_(meshPoints), outputPath_(outputPath), formatName_(formatName) {}

LutExporter::~LutExporter() = default;

std::string LutExporter::canonicalText(const double* table, uint64_t n) {
    std::string out;
    out.reserve(64 + static_cast<std::size_t>(n * n * n) * 40);
    out += "SPILUT 1.0\n3 3\n";
    for (int axis = 0; axis < 3; ++axis) {
        appendIndex(out, n);
        out += axis < 2 ? ' ' : '\n';
    }
    const double* v = table;
    for (uint64_t i = 0; i < n; ++i)
        for (uint64_t j = 0; j < n; ++j)
            for (uint64_t k = 0; k < n; ++k, v += 3) {
                appendIndex(out, i);
                out += ' ';
                appendIndex(out, j);
                out += ' ';
                appendIndex(out, k);
                out += ' ';
                appendFixed6(out, v[0]);
                out += ' ';
                appendFixed6(out, v[1]);
                out += ' ';
                appendFixed6(out, v[2]);
                out += '\n';
            }
    return out;
}

void LutExporter::buildCube() {
    // The cube goes to the library as its own reader would take it from the canonical text:
    // each value is the float nearest to its six-decimal text.
    const uint64_t n = meshPoints_;
    cube_.resize(static_cast<std::size_t>(3 * n * n * n));
    std::string text;
    for (std::size_t at = 0; at < cube_.size(); ++at) {
        if (const std::optional<float> value = sixDecimalFloat(table_[at])) {
            cube_[at] = *value;
            continue;
        }
        text.clear();
        appendFixed6(text, table_[at]);
        const char* end = text.data() + text.size();
        if (std::from_chars(text.data(), end, cube_[at]).ptr != end)
            throw ErrorValue("Cannot export LUT '%s': value %s", outputPath_.c_str(), text.c_str());
    }
}

void LutExporter::bake(const BakerModule& baker) {
    // Created new, never an existing file or a link's target.
    auto createNew = [](const std::string& path) {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    };
    const std::string asked = outputPath_;
    int fd = createNew(outputPath_);
    for (uint64_t n = 1; fd < 0 && errno == EEXIST && alternate_ && n <= kMaxAlternateNames; ++n) {
        outputPath_ = alternate_(n);
        fd = createNew(outputPath_);
    }
    if (fd < 0) {
        const int error = errno;
        outputPath_ = asked;
        throw ErrorValue("Could not write LUT file '%s': %s", outputPath_.c_str(), systemText(error).c_str());
    }
    created_ = foundation::CreatedFile(outputPath_, fd);
    bool written = false;
    int error = 0;
    try {
        FdOutputBuffer buffer(fd);
        std::ostream out(&buffer);
        useExactNumberPut(out);
        baker.bake(cube_.data(), meshPoints_, formatName_, out);
        out.flush();
        written = buffer.flushAll() && out.good();
        error = buffer.error() != 0 ? buffer.error() : EIO;
    } catch (...) {
        ::close(fd);
        created_.remove();
        throw;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        created_.remove();
        throw ErrorValue("Could not write LUT file '%s': %s", outputPath_.c_str(), systemText(error).c_str());
    }
}

ErrorValue LutExporter::exportLut() {
    if (table_ == nullptr) return ErrorValue("Cannot export LUT '%s': no table", outputPath_.c_str());
    if (meshPoints_ < 2 || meshPoints_ > lut_limits::kMaxExportMeshPoints)
        return ErrorValue("Cannot export LUT '%s': %llu mesh points (2 to %llu are possible)", outputPath_.c_str(),
                          static_cast<unsigned long long>(meshPoints_),
                          static_cast<unsigned long long>(lut_limits::kMaxExportMeshPoints));

    const BakerModule* baker = bakerModule();
    if (baker == nullptr) return ErrorValue("Cannot export LUT '%s': %s", outputPath_.c_str(), bakerModuleError().c_str());
    ScopedCacheClear clearCaches(*baker);
    try {
        buildCube();
        bake(*baker);
    } catch (const ErrorValue& e) {
        return e;
    } catch (const std::exception& e) {
        return ErrorValue("%s", e.what());
    }
    return {};
}
