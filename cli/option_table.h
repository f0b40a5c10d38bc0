// The console program's option table: eighteen named options, no positional argument.
//
// The table is what the command line is parsed against and what the help screen prints
// (caption "Options", line length 80, description column at least 40 wide). No option has
// a default or implicit value; the two list options (audiotrack, lutformat) take every
// following token up to the next option.
#pragma once

#include <boost/program_options/options_description.hpp>

boost::program_options::options_description makeOptionTable();
