/*
 * Holds the engine's setup, logging and selection-set bookkeeping. The constructor sets the LUT
 * export defaults and an empty strip plan. The setters normalise the separator and output path,
 * and prepareRange turns the requested range into a clip's frame bounds. Each selection set is
 * kept twice: the set in mSelectionSets and a strip plan, made once, in mRegisteredStripSets.
 * applySelectionSet picks the plan by name, falling back to the empty plan, then strips the themes
 * with it.
 */
#include "extraction/metadata_extractor.h"

#include "foundation/path_utils.h"
#include "lut/lut_color_space_table.h"

#include <algorithm>
#include <locale>

// Counts by dividing by ten while the value has more than one digit: 0 gives 1, and 1234 gives 4
// after three divisions.
uint32_t countDecimalDigits(uint64_t value) {
    uint32_t digits = 1;
    for (; value > 9; value /= 10) ++digits;
    return digits;
}

MetaDataExtractor::MetaDataExtractor()
    : mStripSet(std::make_shared<StripPlan>(StripSet())), mEmptyStripSet(mStripSet) {
    // The table is set up before the lookup below turns the default name into an id.
    initLutColorSpaceTable();
    mLookTargetColorSpace = "REC-709";
    mFormatName = "iridas_cube";
    mMeshPoints = 33;
    mColorSpaceGiven = false;
    mColorSpaceId = lutColorSpaceIdOrDefault(mLookTargetColorSpace);
    mWithCdl = false;
}

MetaDataExtractor::~MetaDataExtractor() = default;

void MetaDataExtractor::applySelectionSet(std::vector<MetaDataTheme>& themes,
                                          const std::string& name) {
    auto registered = mRegisteredStripSets.find(name);
    // The found plan is shared, not rebuilt, so applying a name costs no makeStripSet.
    mStripSet = registered != mRegisteredStripSets.end() ? registered->second : mEmptyStripSet;
    applyStripSet(themes);
}

void MetaDataExtractor::prepareRange(int32_t* first, int32_t* end, int32_t count) {
    *first = 0;
    *end = count;
    // Example for count 100 with the range 10 to 20: end becomes 21 and first becomes 10; a first
    // at or past count falls back to the clip's last frame.
    if (mRangeLast >= 0 && mRangeLast < count) *end = mRangeLast + 1;
    if (mRangeFirst >= 0 && mRangeFirst < *end) {
        *first = mRangeFirst;
    } else if (mRangeFirst >= count && count > 0) {
        *first = count - 1;
    }
    // The end is kept before any overplus is added, so writeCsv can leave out the overplus rows.
    mActualFirst = *first;
    mOverplus = 0;
    mRequestedEnd = *end;

    // The range is shown as unsigned numbers: an empty clip ends at 4294967295.
    const uint32_t shownFirst = static_cast<uint32_t>(*first);
    const uint32_t shownLast = static_cast<uint32_t>(*end) - 1u;
    log(1, "Preparing range : " + std::to_string(shownFirst) + "-" + std::to_string(shownLast) +
               "\n");

    if (mWqnLagRealignment) {
        // The rest leaves out the clip's last frame. With end 21 of 100, rest is 78, so the
        // overplus is 5 and end becomes 26. With end 98, rest is 1, so end becomes 99.
        const int64_t rest = int64_t{count} - *end - 1;
        if (rest > 0) {
            mOverplus = static_cast<int32_t>(std::min<int64_t>(rest, 5));
            *end += mOverplus;
            log(1, "Lag overplus: " + std::to_string(*first) + "-" + std::to_string(*end - 1) +
                       ", actual overplus: " + std::to_string(mOverplus) + "\n");
        }
    }
}

void MetaDataExtractor::setLookTargetColorSpace(const std::string& name) {
    mLookTargetColorSpace = name;
}

void MetaDataExtractor::log(int32_t level, const std::string& text) {
    // A clip past its bound is stopped at its next check; until then (a reader's long listing,
    // say) nothing more of it is shown.
    if (clipPastBound()) return;
    // Text already counted elsewhere (a reader's diagnostic, a stop message) is not counted a
    // second time.
    if (!mLogCounted) {
        countClipOutput(text.size());
        // Nor is the text that takes it past: what the run shows stays within the bound.
        if (clipPastBound()) return;
        noteShownOutput(text.size());
    }
    logSignal(static_cast<uint32_t>(level), text);
}

void MetaDataExtractor::reportFrameIndex(int32_t* index) { frameIndexSignal(*index); }

void MetaDataExtractor::setSeparator(const std::string& text) {
    std::string lower = text;
    const std::locale locale;
    // Lowering the text lets "TAB" and "Tab" match as well.
    for (char& c : lower) c = std::tolower(c, locale);
    if (text == "\\t" || lower == "tab") {
        // Only the first character is ever written; the rest of the text stays.
        if (mSeparator.empty()) {
            mSeparator = "\t";
        } else {
            mSeparator[0] = '\t';
        }
        return;
    }
    // An empty text leaves the separator empty, and csvSeparator then writes ','.
    mSeparator = text.substr(0, 1);
}

void MetaDataExtractor::setOutputDirectory(const std::string& path) {
    mOutputDirectory = cygwinToWindowsPath(path);
}

std::vector<std::string> MetaDataExtractor::getLutColorSpaceNames() const {
    std::vector<std::string> names;
    for (const auto& row : lutColorSpaceTable()) names.push_back(row.first);
    return names;
}

std::string MetaDataExtractor::lutColorSpaceName(int32_t id) const {
    for (const auto& [name, rowId] : lutColorSpaceTable()) {
        if (rowId == id) return name;
    }
    return {};
}

SelectionSet MetaDataExtractor::readSelectionSetXml(const std::string& textOrPath, bool isFile) {
    bool ok = true;
    return parseSelectionSetXml(textOrPath, isFile, &ok);
}

SelectionSet MetaDataExtractor::parseSelectionSetXml(const std::string& textOrPath, bool isFile,
                                                     bool* ok) {
    bool parsed = true;
    SelectionSet set = readSelectionXml(
        textOrPath, isFile, parsed,
        [this](int32_t level, const std::string& text) { log(level, text); });
    // The ok pointer may be null; readSelectionSetXml passes one and ignores it.
    if (ok != nullptr) *ok = parsed;
    return set;
}

void MetaDataExtractor::addSelectionSet(const std::string& name, const SelectionSet& set) {
    // emplace fails on a taken name, so no second plan is built and the first set stays.
    if (mSelectionSets.emplace(name, set).second) {
        mRegisteredStripSets.emplace(name, std::make_shared<StripPlan>(makeStripSet(set)));
    }
}

void MetaDataExtractor::removeSelectionSet(const std::string& name) {
    mSelectionSets.erase(name);
    // A plan already in force stays in force, because mStripSet holds its own shared pointer.
    mRegisteredStripSets.erase(name);
}

SelectionSet MetaDataExtractor::getSelectionSet(const std::string& name) const {
    auto it = mSelectionSets.find(name);
    return it == mSelectionSets.end() ? SelectionSet{} : it->second;
}

void MetaDataExtractor::setStripSet(const SelectionSet& set) {
    mStripSet = std::make_shared<StripPlan>(makeStripSet(set));
}

void MetaDataExtractor::applyStripSet(std::vector<MetaDataTheme>& themes) {
    mStripSet->strip(themes, mWqnFirstBorder, mWqnLastBorder);
}
