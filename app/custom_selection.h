// The custom selection: the one set that a run with the custom selection strips with, that
// the selection editor's "Save" and "Save as..." write, and that its "Save" and "Revert"
// buttons compare with the file's own set. Pure: no GUI, no engine.
//
// customSelectionSet(fileSet, marks, shown, known): `fileSet` is the selection file's own
// set, read as the console program reads its -x file (empty without a file; the first theme
// of a name counts); `marks` is the editor's removal list (PreferencesPage::currentStripSet:
// a theme whose every listed entry is cleared is named without entries); `shown` holds the
// themes and entries the editor lists (the engine's catalogue in its selection form);
// `known` every entry the engine knows of each theme (MetaDataExtractor::queryStripSet of no
// names: the internal catalogue and "Look Live Grading Flags").
//
// Theme by theme: a theme whose marks are those the file shows (its entries cleared where the
// file names them or removes the theme, a theme the editor lists without entries always)
// keeps the file's choice exactly, so that unchanged marks strip what the file strips. A
// theme whose marks changed removes the cleared entries and the entries the editor does not
// list that the file removes: those the file names, or, when it removes the theme whole,
// every known entry of the theme the editor does not list. Once every listed entry is
// cleared it goes whole, as the editor's own set writes it. Themes the editor does not list
// keep the file's choice. Entries that `known` lacks (a clip's own, such as "Partner Camera
// ID") cannot be named: they come back once entries of a theme the file removes whole are
// marked again.
//
// The result names each theme once, in ascending byte order, with its entries in ascending
// byte order; read back by the console's reader it strips the same.
#pragma once

#include "extraction/selection_set.h"

namespace FXR {

SelectionSet customSelectionSet(const SelectionSet& fileSet, const SelectionSet& marks, const SelectionSet& shown,
                                const SelectionSet& known);

}  // namespace FXR
