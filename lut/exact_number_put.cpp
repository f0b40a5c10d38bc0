/*
 * Decides for each double whether ExactNumberPut can write it with std::to_chars or must pass it
 * to the standard num_put. useExactNumberPut checks the stream's locale once, when the facet is
 * installed, and stores the answer in the facet. The facet is combined with that same locale.
 */
#include "lut/exact_number_put.h"

#include <algorithm>
#include <charconv>
#include <cmath>

bool plainNumberLocale(const std::locale& locale) {
    const auto& punct = std::use_facet<std::numpunct<char>>(locale);
    return punct.decimal_point() == '.' && punct.grouping().empty();
}

void useExactNumberPut(std::ostream& out) {
    const std::locale current = out.getloc();
    // The facet is created with a reference count of zero, so the new locale owns it and deletes
    // it when the last locale that uses it is destroyed.
    out.imbue(std::locale(current, new ExactNumberPut(plainNumberLocale(current))));
}

ExactNumberPut::iter_type ExactNumberPut::do_put(iter_type out, std::ios_base& io, char fill, double v) const {
    const std::ios_base::fmtflags flags = io.flags();
    const std::ios_base::fmtflags floatField = flags & std::ios_base::floatfield;
    const std::streamsize precision = io.precision();
    // 64 digits of precision keep the longest fixed text of a double below 1e12 well inside
    // the buffer; larger values and precisions go the standard way.
    constexpr std::streamsize kMaxPrecision = 64;
    // A width is excluded because to_chars pads nothing, which is also why fill goes unused.
    // Hexfloat (fixed and scientific both set) is left to the standard facet.
    const bool plain = plainNumbers_ && io.width() == 0 && std::isfinite(v) && std::fabs(v) < 1e12 &&
                       precision >= 0 && precision <= kMaxPrecision &&
                       (flags & (std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase)) == 0 &&
                       floatField != (std::ios_base::fixed | std::ios_base::scientific);
    if (!plain) return std::num_put<char>::do_put(out, io, fill, v);

    // With neither flag set the stream writes as %g does, and general with the same precision
    // matches it. For example, 0.1 at precision 6 gives "0.1" both ways.
    std::chars_format format = std::chars_format::general;
    if (floatField == std::ios_base::fixed) format = std::chars_format::fixed;
    if (floatField == std::ios_base::scientific) format = std::chars_format::scientific;
    char text[160];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, v, format, static_cast<int>(precision));
    // If to_chars fails, the value falls back to the standard facet, so partial text is never
    // written.
    if (result.ec != std::errc()) return std::num_put<char>::do_put(out, io, fill, v);
    return std::copy(text, result.ptr, out);
}
