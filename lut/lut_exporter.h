// LutExporter: writes one sampled 3D LUT (a cube of N x N x N RGB triplets of doubles) as a
// LUT file of a published format through OpenColorIO's baker (loaded on first use, see
// baker_module.h; a baker that cannot be loaded is an export's error).
//
// The cube goes to the library in memory, each value as the library reads it from the
// canonical LUT text (canonicalText, "SPILUT 1.0"): a configuration in which
// "ProcessedOutput" applies it to "RawInput" is baked into the output file in the requested
// format with a cube of the same size, the same bytes as baking from that text file. The
// output file is created new (it must not exist; a symbolic link is not followed) and holds
// exactly the baker's bytes.
//
// exportLut never throws: every failure (library exception, output that cannot be created or
// written) comes back as an ErrorValue naming its cause; a partial output is removed.
#pragma once

#include "foundation/created_file.h"
#include "foundation/error_value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LutExporter {
public:
    // table: 3 x N^3 doubles, entry (i, j, k) (red, green, blue index) at 3 x ((i x N + j) x N
    // + k); the blue index runs fastest. Not owned; it must outlive the exporter.
    // formatName: a baker format name ("iridas_cube"), not a presentation name.
    LutExporter(const double* table, uint64_t meshPoints, const std::string& outputPath, const std::string& formatName);
    ~LutExporter();
    LutExporter(const LutExporter&) = delete;
    LutExporter& operator=(const LutExporter&) = delete;

    // Where the output name is taken, the file goes under the first free name that
    // `alternate` gives for n = 1, 2, ... (up to 100000); without it a taken name fails.
    void setAlternateNames(std::function<std::string(uint64_t n)> alternate) { alternate_ = std::move(alternate); }
    // The name the file was written under (the name asked for until a file is made).
    const std::string& outputPath() const { return outputPath_; }
    // The file it made (no file before), for an owner that may remove it later.
    const foundation::CreatedFile& outputFile() const { return created_; }

    ErrorValue exportLut();

    // The canonical LUT text of a cube: "SPILUT 1.0", "3 3", "N N N", then one line
    // "i j k r g b" per entry with the values in fixed notation with six decimals.
    static std::string canonicalText(const double* table, uint64_t meshPoints);
    // Appends v exactly as printf's "%f" writes it.
    static void appendFixed6(std::string& out, double v);
    // The float nearest to that text of v, as a reader of the text takes it, computed
    // without the text; nothing for the values whose float only the text decides (very
    // large or non-finite ones, and those whose nearest double lies halfway between two
    // floats).
    static std::optional<float> sixDecimalFloat(double v);

private:
    void buildCube();
    // Throws ErrorValue when the output cannot be created or written.
    void bake(const struct BakerModule& baker);

    const double* table_;
    uint64_t meshPoints_;
    std::string outputPath_;
    foundation::CreatedFile created_;  // the file made, removed when it could not be written
    std::string formatName_;
    std::function<std::string(uint64_t)> alternate_;
    std::vector<float> cube_;  // the table as the library takes it
};
