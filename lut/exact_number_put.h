// A number formatting facet for streams that a library fills with many floating-point
// values: it writes a double with std::to_chars, whose output with a precision is by
// definition printf's in the C locale, instead of the stream's printf round trip through
// a locale. It takes only what it writes identically to the facet it replaces (a locale
// whose decimal point is '.' with no grouping; no width, sign or point flags; a finite value
// and a non-negative precision); everything else goes to the standard facet.
#pragma once

#include <ios>
#include <iterator>
#include <locale>
#include <ostream>

class ExactNumberPut : public std::num_put<char> {
public:
    // `plainNumbers` says whether the locale this facet joins writes numbers as the C
    // locale does; see plainNumberLocale().
    explicit ExactNumberPut(bool plainNumbers) : plainNumbers_(plainNumbers) {}

protected:
    iter_type do_put(iter_type out, std::ios_base& io, char fill, double v) const override;

private:
    bool plainNumbers_;
};

// True where the locale's numbers use '.' and no grouping.
bool plainNumberLocale(const std::locale& locale);

// Gives the stream the facet on top of its current locale.
void useExactNumberPut(std::ostream& out);
