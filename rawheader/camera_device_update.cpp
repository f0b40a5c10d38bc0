/*
 * Keeps a cached copy of the camera device entries that can change from frame to frame, and writes
 * them into a MetaDataTheme. Those entries are four timing words (left out for the melda family)
 * and the eight timecode records of five entries each. apply builds the cache when it is first
 * used or when the mode changes; otherwise it refreshes the cache, marking in changed_ each entry
 * it reformats. A plan records which target position takes which cached entry, matched by name,
 * and is made again when the target's names no longer fit. Only entries that are marked and that
 * actually differ are copied, and their target indexes are collected in rewritten_.
 */
#include "rawheader/camera_device_update.h"

#include "rawheader/section_common.h"

#include <algorithm>
#include <cstring>

namespace {

// In debug mode every record but this one gets its "Hex" attributes.
constexpr std::string_view kTimecodeWithoutHex = "Ext VITC";

std::array<uint32_t, 4> timingWords(const CameraDeviceInformation& section) {
    return {section.u32(kExposureTimeOffset), section.u32(kShutterAngleOffset),
            section.u32(kSystemImageCreationDateOffset), section.u32(kSystemImageCreationTimeOffset)};
}

// Exposure time, shutter angle and system image creation date and time, in timingWords' order.
constexpr std::string_view kTimingNames[] = {"Exposure Time", "Shutter Angle", "System Image Creation Date",
                                             "System Image Creation Time"};
// These units are parallel to kTimingNames, so only the shutter angle carries a unit.
constexpr std::string_view kTimingUnits[] = {"", "degrees", "", ""};

// Field 3 follows creationTimeValue in camera_device.cpp, so the time texts agree with the full
// section's entries.
std::string timingValue(std::size_t field, uint32_t word, bool debug) {
    switch (field) {
    case 0: return formatExposureTime(word);
    case 1: return formatShutterAngle(word, false);
    case 2: return formatBcdDate(word);
    default: {
        if (!isSetU32(word))
            return "--";
        std::string text = formatBcdTime(word);
        // Outside debug mode the frames part of the time goes.
        if (!debug)
            text.erase(text.rfind(':'));
        return text;
    }
    }
}

void appendTimingEntries(const std::array<uint32_t, 4>& words, std::vector<MetaDataEntry>& entries, bool debug) {
    for (std::size_t field = 0; field < words.size(); ++field) {
        MetaDataEntry& entry =
            appendEntry(entries, kTimingNames[field], timingValue(field, words[field], debug), kTimingUnits[field]);
        // In debug mode all four timing words get "Hex", including unset ones.
        if (debug)
            addHexAttribute(entry, formatHexU32(words[field]));
    }
}

void appendRecordEntries(std::size_t i, const HeaderTimecode& record, std::vector<MetaDataEntry>& entries,
                         bool debug) {
    // Ext VITC never gets hex attributes, in debug mode or not.
    addTimecodeEntries(kCameraDeviceTimecodeNames[i], record, entries,
                       debug && kCameraDeviceTimecodeNames[i] != kTimecodeWithoutHex);
}

HeaderTimecode readRecord(const CameraDeviceInformation& section, std::size_t i) {
    return HeaderTimecode::read(section, kMasterTcOffset + i * HeaderTimecode::kSize);
}

}  // namespace

void CameraDeviceUpdate::apply(MetaDataTheme& target, const CameraDeviceInformation& section, bool meldaFamily,
                               bool debug, bool targetKept) {
    // A target that was not kept must be written in full.
    bool everyEntry = !targetKept;
    // The entry set depends on the melda and debug flags, so a change in either one means building
    // again.
    if (!built_ || meldaFamily != melda_ || debug != debug_) {
        melda_ = meldaFamily;
        debug_ = debug;
        build(section);
        everyEntry = true;
    } else if (!refresh(section)) {
        build(section);
        everyEntry = true;
    }
    // A kept target has the names it had when the plan last fitted it; its size is checked
    // all the same, as the plan writes at the positions it found.
    if (!planned_ || target.entries.size() != targetNames_.size() || (everyEntry && !planFits(target))) {
        plan(target);
        everyEntry = true;
    }
    rewritten_.clear();
    // Each pair maps a target index to a cached entry index.
    for (const auto& [to, from] : plan_) {
        // Entries that were not marked changed are skipped unless a full write is needed.
        if (!everyEntry && changed_[from] == 0)
            continue;
        // Only a real difference is written, and only its target index goes into rewritten_.
        if (!(target.entries[to] == entries_[from])) {
            target.entries[to] = entries_[from];
            rewritten_.push_back(static_cast<uint32_t>(to));
        }
    }
}

void CameraDeviceUpdate::build(const CameraDeviceInformation& section) {
    entries_.clear();
    entries_.reserve(4 + 5 * kRecords);
    if (!melda_) {
        timing_ = timingWords(section);
        appendTimingEntries(timing_, entries_, debug_);
    }
    for (std::size_t i = 0; i < kRecords; ++i) {
        // recordStart_ holds kRecords + 1 positions; the last is the end, which lets refresh
        // measure each record's span.
        recordStart_[i] = entries_.size();
        records_[i] = readRecord(section, i);
        appendRecordEntries(i, records_[i], entries_, debug_);
    }
    recordStart_[kRecords] = entries_.size();
    // Every entry of a new build is marked changed.
    changed_.assign(entries_.size(), 1);
    built_ = true;
    // The entry names may differ after a build, so the plan must be made again.
    planned_ = false;
}

bool CameraDeviceUpdate::refresh(const CameraDeviceInformation& section) {
    // Only what this call changes is marked.
    std::fill(changed_.begin(), changed_.end(), 0);
    if (!melda_) {
        // The timing block's four entries keep their names and units: only the value (and in
        // debug mode the "Hex") of a changed word is made again.
        const TimingWords words = timingWords(section);
        for (std::size_t field = 0; field < words.size(); ++field) {
            if (words[field] == timing_[field])
                continue;
            MetaDataEntry& entry = entries_[field];
            entry.value = timingValue(field, words[field], debug_);
            if (debug_)
                entry.attributes.insert_or_assign("Hex", formatHexU32(words[field]));
            timing_[field] = words[field];
            changed_[field] = 1;
        }
    }
    for (std::size_t i = 0; i < kRecords; ++i) {
        const HeaderTimecode record = readRecord(section, i);
        if (record == records_[i])
            continue;
        const std::size_t start = recordStart_[i];
        // A record must span exactly five entries for refreshTimecodeEntries to apply.
        if (recordStart_[i + 1] - start != 5)
            return false;
        refreshTimecodeEntries(records_[i], record, std::span(entries_).subspan(start, 5),
                               debug_ && kCameraDeviceTimecodeNames[i] != kTimecodeWithoutHex);
        records_[i] = record;
        // The whole record of five entries is marked, even if only some of its values changed.
        std::fill_n(changed_.begin() + static_cast<std::ptrdiff_t>(start), 5, 1);
    }
    return true;
}

bool CameraDeviceUpdate::planFits(const MetaDataTheme& target) const {
    if (target.entries.size() != targetNames_.size())
        return false;
    for (std::size_t i = 0; i < targetNames_.size(); ++i)
        if (target.entries[i].name != targetNames_[i])
            return false;
    return true;
}

void CameraDeviceUpdate::plan(const MetaDataTheme& target) {
    // The pairs updateThemeEntries would copy: each target entry takes the first update entry
    // of its name, until as many copies were made as the update has entries.
    targetNames_.clear();
    plan_.clear();
    for (const MetaDataEntry& entry : target.entries)
        targetNames_.push_back(entry.name);
    std::size_t copied = 0;
    // Copying stops once as many pairs as cached entries are planned, and target entries with no
    // matching name are skipped.
    for (std::size_t to = 0; to < target.entries.size() && copied != entries_.size(); ++to) {
        const auto source = std::find_if(entries_.begin(), entries_.end(),
                                         [&](const MetaDataEntry& e) { return e.name == target.entries[to].name; });
        if (source == entries_.end())
            continue;
        plan_.emplace_back(to, static_cast<std::size_t>(source - entries_.begin()));
        ++copied;
    }
    planned_ = true;
}

// Returns the first cached entry of that name, or null if there is none.
const MetaDataEntry* CameraDeviceUpdate::updatedEntry(std::string_view name) const {
    for (const MetaDataEntry& entry : entries_)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Returns true only if the section's bytes outside the timing words and timecode records are
// equal, which means the cached entries cover every difference.
bool CameraDeviceUpdate::onlyUpdatedFieldsDiffer(const KelmrawHeader& before, const KelmrawHeader& after) {
    // The section's bytes outside the timing words and the timecode records, as [from, to).
    static constexpr std::pair<std::size_t, std::size_t> kKept[] = {
        {kCameraDeviceOffset, kSystemImageCreationDateOffset},
        {kSystemImageCreationTimeOffset + 4, kExposureTimeOffset},
        {kShutterAngleOffset + 4, kMasterTcOffset},
        {kMasterTcOffset + kRecords * HeaderTimecode::kSize, kCameraDeviceOffset + kCameraDeviceLength},
    };
    // The gaps in kKept rely on date being next to time and exposure being next to shutter angle;
    // if those layouts moved apart, this assert would stop the build.
    static_assert(kSystemImageCreationTimeOffset == kSystemImageCreationDateOffset + 4 &&
                  kShutterAngleOffset == kExposureTimeOffset + 4);
    for (const auto& [from, to] : kKept)
        if (std::memcmp(before.bytes.data() + from, after.bytes.data() + from, to - from) != 0)
            return false;
    return true;
}
