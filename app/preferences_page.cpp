/*
 * Builds the CSV-export selection page: a table with one row per catalogue theme (a group switch
 * with a tri-state mark, an expand arrow and a label) followed by one row per entry with its own
 * mark and two support marks. The group mark's items are its entries' marks, so checking flows
 * both ways. applyStripSet sets the marks from a strip set and makes that set the baseline
 * lastApplied_; every mark change compares the marks' selection with it to enable Save and Revert.
 * Save and Save as hand the selection's XML out through saveRequested and saveAsRequested.
 */
#include "app/preferences_page.h"

#include "app/custom_selection.h"
#include "app/main_window.h"
#include "app/table.h"
#include "extraction/metadata_extractor.h"
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/button.h"
#include "gui/widgets/colour.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/label.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace FXR {

namespace {

// Height of every table row, group and entry alike.
constexpr int32_t kRowHeight = 19;
constexpr int32_t kEntryIndent = 40;

// Null when the object has no window or its window is not the main window.
MainWindow* mainWindowOf(const Gui::Object* object) { return dynamic_cast<MainWindow*>(object->window()); }

// Only the exact value "YES" counts; a missing attribute means no support.
bool supports(const MetaDataEntry& entry, const char* key) {
    const auto found = entry.attributes.find(key);
    return found != entry.attributes.end() && found->second == "YES";
}

}  // namespace

// ---- PreferencesArrow ----

PreferencesArrow::PreferencesArrow(Gui::Object* parent) : Gui::Control(parent, -1) {
    name_ = "FXR Preferences Arrow";
    if (Gui::Window* w = window()) {
        rightImage_ = w->treeArrowRightImage();
        downImage_ = w->treeArrowDownImage();
    }
    setSize(rightImage_ != nullptr ? rightImage_->width() : 0, downImage_ != nullptr ? downImage_->height() : 0);
}

PreferencesArrow::~PreferencesArrow() = default;

// Children see the press first; one they accepted does not toggle the arrow.
void PreferencesArrow::mousePressEvent(Gui::MouseEvent& event) {
    Gui::Object::mousePressEvent(event);
    if (event.isAccepted()) return;
    const int64_t left = x();
    const int64_t top = y();
    // The rectangle from x(), y(), width_ and height_, edges included; the sums are 64-bit so they
    // cannot overflow.
    if (event.x() < left || event.x() > left + width_ || event.y() < top || event.y() > top + height_) return;
    event.addParticipant(this);
    event.accept();
    expanded_ = !expanded_;
    update();
    // toggled carries the new state; the group switch forwards it with its theme name.
    toggled(expanded_);
}

void PreferencesArrow::drawEvent() {
    Gui::BlendedDraw state;
    Gui::Png* image = expanded_ ? downImage_ : rightImage_;
    if (image != nullptr) image->drawAt(0, 0);
}

// ---- PreferencesGroupRadioButton ----

PreferencesGroupRadioButton::PreferencesGroupRadioButton(Gui::Object* parent) : Gui::RadioButton(parent) {
    name_ = "FXR Preferences Group Radio Button";
    // The half image comes only from the main window; on another window both images are the full
    // one, so a partly checked group looks fully checked.
    if (auto* w = mainWindowOf(this)) {
        halfImage_ = w->radioButtonHalfImage();
        fullImage_ = w->radioButtonImage();
    } else if (Gui::Window* plain = window()) {
        halfImage_ = fullImage_ = plain->radioButtonImage();
    }
    setImage(fullImage_);
}

PreferencesGroupRadioButton::~PreferencesGroupRadioButton() = default;

void PreferencesGroupRadioButton::onClicked() {
    setImage(fullImage_);
    // A click flips the group and gives every item the same state, so the full image fits
    // afterwards; toggled, then changed, follow.
    const bool now = !checked_;
    setChecked(now, true);
    setItemsChecked(now);
    toggled(this, now);
    changed();
}

void PreferencesGroupRadioButton::refreshState() {
    // Example with 3 items: 1 or 2 checked show the half image, 0 or 3 the full one, and 0 also
    // unchecks the group; a group without items counts 0 and is unchecked.
    const std::size_t checkedItems = static_cast<std::size_t>(
        std::count_if(items_.begin(), items_.end(), [](const auto& item) { return item.second->isChecked(); }));
    setImage(checkedItems > 0 && checkedItems < items_.size() ? halfImage_ : fullImage_);
    if (checkedItems == 0) setChecked(false, true);
}

void PreferencesGroupRadioButton::addItem(const std::string& name, PreferencesGroupRadioButton* item) {
    // Items are keyed by name: a second item of the same name takes the first one's place in the
    // map.
    items_[name] = item;
    item->toggled.connect([this](Gui::RadioButton*, bool checked) { onItemToggled(checked); });
}

void PreferencesGroupRadioButton::setItemsChecked(bool checked) {
    for (auto& item : items_) item.second->setChecked(checked, true);
}

void PreferencesGroupRadioButton::onItemToggled(bool checked) {
    // Checking any item checks the group; unchecking one leaves the group checked until
    // refreshState finds no item checked.
    if (checked && !checked_) setChecked(true, true);
    refreshState();
}

// ---- PreferencesItemRadioButton ----

PreferencesItemRadioButton::PreferencesItemRadioButton(Gui::Object* parent) : Gui::RadioButton(parent) {
    name_ = "FXR Preferences Item Radio Button";
    if (auto* w = mainWindowOf(this)) setImage(w->checkboxRadioImage());
    fitToContent();
}

PreferencesItemRadioButton::~PreferencesItemRadioButton() = default;

void PreferencesItemRadioButton::drawEvent() {
    Gui::BlendedDraw state;
    // A disabled button draws at half alpha.
    if (!isEnabled()) glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    Gui::Png* strip = image();
    // The image is a strip of two equal cells: the left one shows checked, the right one
    // unchecked.
    const int32_t cellWidth = strip != nullptr ? strip->width() / 2 : 0;
    if (strip != nullptr)
        strip->drawRegionAt(0, (height_ - strip->height()) / 2, checked_ ? 0 : cellWidth, 0, cellWidth,
                            strip->height());
    if (text().empty() || font() == nullptr) return;
    // Checked text is drawn in a fixed blue, unchecked text in the control's text colour.
    const int32_t colour = checked_ ? 0x0097F2FF : textColor();
    font()->drawTextWithShadow(cellWidth + 8, (height_ - font()->size()) / 2, text(), Gui::redOf(colour),
                               Gui::greenOf(colour), Gui::blueOf(colour));
}

// ---- PreferencesGroupSwitch ----

PreferencesGroupSwitch::PreferencesGroupSwitch(Gui::Object* parent, const std::string& theme)
        : Gui::Control(parent, -1), theme_(theme) {
    name_ = "FXR Preferences Group Switch";
    mark_ = std::make_unique<PreferencesGroupRadioButton>(this);
    mark_->fitToContent();
    arrow_ = std::make_unique<PreferencesArrow>(this);
    arrow_->toggled.connect([this](bool expanded) { expandToggled(theme_, expanded); });
    label_ = std::make_unique<Gui::Label>(this);
    label_->setText(theme);
    label_->fitToText();
}

PreferencesGroupSwitch::~PreferencesGroupSwitch() = default;

void PreferencesGroupSwitch::doResize(int32_t width, int32_t height) {
    Gui::Control::doResize(width, height);
    // Mark, arrow and label from the left, 5 and 2 pixels apart, each centred in the row's height.
    mark_->setPosition(0, (height_ - mark_->height()) / 2, false);
    arrow_->setPosition(mark_->x(false) + mark_->width() + 5, (height_ - arrow_->height()) / 2, false);
    label_->setPosition(arrow_->x(false) + arrow_->width() + 2, (height_ - label_->height()) / 2, false);
}

// ---- PreferencesMetadataItem ----

PreferencesMetadataItem::PreferencesMetadataItem(Gui::Object* parent, const std::string& entry)
        : Gui::Object(parent) {
    name_ = "FXR Preferences Metadata Item";
    spacer_ = std::make_unique<Gui::Label>(this);
    spacer_->fitToText();
    mark_ = std::make_unique<PreferencesGroupRadioButton>(this);
    mark_->setText(entry);
    mark_->fitToContent();
}

PreferencesMetadataItem::~PreferencesMetadataItem() = default;

void PreferencesMetadataItem::doResize(int32_t width, int32_t height) {
    Gui::Object::doResize(width, height);
    // The spacer sits at the indent (40 for entries), the mark 5 pixels after it, both centred
    // vertically.
    spacer_->setPosition(indent_, (height_ - spacer_->height()) / 2, false);
    mark_->setPosition(spacer_->x(false) + spacer_->width() + 5, (height_ - mark_->height()) / 2, false);
}

// ---- PreferencesPage ----

// A query of no names removes every entry the engine knows: the internal catalogue and "Look
// Live Grading Flags".
PreferencesPage::PreferencesPage(Gui::Object* parent)
        : Gui::Object(parent), known_(MetaDataExtractor::queryStripSet({})) {
    name_ = "FXR Preferences Page";
    container_ = std::make_unique<TableContainer>(this, 100, 60, false, 50, 100, 1000);
    TableCover& cover = *container_->topCover();
    cover.setTitleBoxVisible(false);
    if (Gui::Window* w = window()) cover.setFont(w->dialogTitleFont());  // "Font12"
    cover.setText("");
    container_->table()->setRowHeight(kRowHeight);

    // The locator lives on the table's top cover and is disabled: it shows the current file,
    // "default.xml" at first, and Save needs its path to be non-empty.
    locator_ = std::make_unique<Gui::FileLocator>(&cover);
    locator_->setMode(Gui::FileLocator::ChooseFile);
    locator_->setFilters({"xml"});
    locator_->setBrowseButton(false, false);
    locator_->fitToImage();
    locator_->setEnabled(false);
    locator_->setPath("default.xml");
    locator_->setVisible(true);

    // The catalogue is the same for both steps: read it once.
    const MetaData catalogue = MetaDataExtractor::getCatalogue(false);
    buildHeader(catalogue);
    buildRows(catalogue);

    saveAsButton_ = std::make_unique<Gui::Button>(this);
    saveAsButton_->setText("Save as...");
    saveAsButton_->fitToContent();
    saveAsButton_->clicked.connect([this](Gui::Control&) { saveAs(); });
    saveButton_ = std::make_unique<Gui::Button>(this);
    saveButton_->setText("Save");
    saveButton_->setHighlighted(true);
    saveButton_->fitToContent();
    // Save and Revert start disabled; updateSaveButtons enables them once the marks differ from
    // the baseline.
    saveButton_->setEnabled(false);
    saveButton_->clicked.connect([this](Gui::Control&) { save(); });
    revertButton_ = std::make_unique<Gui::Button>(this);
    revertButton_->setText("Revert");
    revertButton_->fitToContent();
    revertButton_->setEnabled(false);
    revertButton_->clicked.connect([this](Gui::Control&) { revert(); });

    // Every theme starts collapsed: its entry rows are hidden and the page is laid out again for
    // each theme.
    for (const auto& entry : rowsOfTheme_) onGroupExpanded(entry.first, false);
}

PreferencesPage::~PreferencesPage() {
    revertButton_.reset();
    saveButton_.reset();
    saveAsButton_.reset();
    locator_.reset();
    container_.reset();
}

void PreferencesPage::buildHeader(const MetaData& catalogue) {
    Table& table = *container_->table();
    table.setHeader({"Select the desired values for CSV export:", "TARVO", "MELDA"});
    table.header()->columnLabel(0)->setAlignment(0, 1);
    table.setColumnWidth(0, 30);
    table.setColumnWidth(1, 15);
    table.setColumnWidth(2, 15);
    table.setColumnAlignment(1, Table::kCentre);
    table.setColumnAlignment(2, Table::kCentre);
    // One row per theme plus one per entry, the count buildRows fills: themes of 3 and 4 entries
    // give 9 rows, and the cell below makes index 9 the empty last row.
    std::size_t rows = catalogue.size();
    for (const MetaDataTheme& theme : catalogue) rows += theme.entries.size();
    // One cell in a column without title grows the grid in one step; its row stays empty as
    // the table's last stripe.
    table.setCellText(static_cast<unsigned>(rows), 3, "", Table::kCentre);
}

// Rows follow buildHeader's count: each theme's row, then its entries' rows. The table owns every
// widget; groups_ and rowsOfTheme_ keep raw pointers and row indices into it.
void PreferencesPage::buildRows(const MetaData& catalogue) {
    Table& table = *container_->table();
    unsigned r = 0;
    for (const MetaDataTheme& theme : catalogue) {
        auto ownedGroup = std::make_unique<PreferencesGroupSwitch>(this, theme.name);
        PreferencesGroupSwitch* group = ownedGroup.get();
        group->expandToggled.connect(
            [this](const std::string& name, bool expanded) { onGroupExpanded(name, expanded); });
        // Every mark change, group or entry, re-checks the Save and Revert buttons.
        group->mark()->changed.connect([this] { updateSaveButtons(); });
        table.setCellWidget(r, 0, std::move(ownedGroup));
        groups_[theme.name] = group;
        ++r;
        std::set<unsigned> rows;
        for (const MetaDataEntry& entry : theme.entries) {
            auto ownedItem = std::make_unique<PreferencesMetadataItem>(this, entry.name);
            PreferencesMetadataItem* item = ownedItem.get();
            item->mark()->changed.connect([this] { updateSaveButtons(); });
            item->setIndent(kEntryIndent);
            table.setCellWidget(r, 0, std::move(ownedItem));
            // The entry's mark joins the group's items, which links checking in both directions.
            group->mark()->addItem(entry.name, item->mark());
            auto tarvo = std::make_unique<PreferencesItemRadioButton>(this);
            // The support marks only show the catalogue's attributes: they are not connected to
            // updateSaveButtons, and currentStripSet never reads them.
            tarvo->setChecked(supports(entry, "TARVO_SUPPORT"), true);
            table.setCellWidget(r, 1, std::move(tarvo));
            auto melda = std::make_unique<PreferencesItemRadioButton>(this);
            melda->setChecked(supports(entry, "MELDA_SUPPORT"), true);
            table.setCellWidget(r, 2, std::move(melda));
            rows.insert(r);
            ++r;
        }
        // The theme's entry rows, hidden and shown when its arrow toggles.
        rowsOfTheme_[theme.name] = std::move(rows);
    }
}

PreferencesGroupSwitch* PreferencesPage::group(const std::string& theme) const {
    const auto found = groups_.find(theme);
    return found == groups_.end() ? nullptr : found->second;
}

SelectionSet PreferencesPage::readSelectionFile(const std::string& path, bool& ok) {
    MetaDataExtractor extractor;
    // Only log messages of level 4 reach errorOccurred; the parse sets ok.
    extractor.logSignal.connect([this](uint32_t level, const std::string& text) {
        if (level == 4) errorOccurred(text);
    });
    return extractor.parseSelectionSetXml(path, true, &ok);
}

void PreferencesPage::applyStripSet(const SelectionSet& stripSet) {
    // Disabled at once: the marks about to be set become the baseline, so nothing differs.
    saveButton_->setEnabled(false);
    revertButton_->setEnabled(false);
    // Everything checked first, so a theme the set does not list keeps all its entries.
    setAllChecked(true);
    for (const auto& [name, group] : groups_) {
        PreferencesGroupRadioButton& mark = *group->mark();
        const auto listed = std::find_if(stripSet.begin(), stripSet.end(),
                                         [&name = name](const MetaDataTheme& theme) { return theme.name == name; });
        if (listed == stripSet.end()) {
            mark.setChecked(true, true);
            mark.setItemsChecked(true);
            mark.refreshState();
            continue;
        }
        // A theme listed without entries goes whole; one with entries loses only those the
        // catalogue has (entries it lacks take nothing away, as in the extraction).
        if (listed->entries.empty()) {
            mark.setChecked(false, true);
            mark.setItemsChecked(false);
        } else {
            for (const auto& [entryName, item] : mark.items()) {
                const bool remove =
                    std::any_of(listed->entries.begin(), listed->entries.end(),
                                [&entryName = entryName](const MetaDataEntry& e) { return e.name == entryName; });
                item->setChecked(!remove, true);
            }
        }
        // refreshState settles the group's image and unchecks the group when every entry went.
        mark.refreshState();
    }
    // The set as given, not as the marks read back, becomes the baseline for updateSaveButtons and
    // revert.
    lastApplied_ = stripSet;
}

// Worked case, a theme of 3 entries: 1 unchecked lists that entry, all 3 unchecked list the theme
// without entries (whole), none unchecked omits it. A theme without entries is always listed
// whole.
SelectionSet PreferencesPage::currentStripSet() const {
    SelectionSet out;
    for (const auto& [name, group] : groups_) {
        const auto& items = group->mark()->items();
        MetaDataTheme theme;
        theme.name = name;
        for (const auto& [entryName, item] : items)
            if (!item->isChecked()) theme.entries.emplace_back(entryName, "", "", "", MetaDataAttributes{});
        if (theme.entries.empty() && !items.empty()) continue;  // nothing removed
        if (theme.entries.size() == items.size()) theme.entries.clear();  // the whole theme
        out.push_back(std::move(theme));
    }
    return out;
}

SelectionSet PreferencesPage::customSelection() const {
    SelectionSet listed;
    for (const auto& [name, group] : groups_) {
        MetaDataTheme& theme = listed.emplace_back();
        theme.name = name;
        for (const auto& item : group->mark()->items())
            theme.entries.emplace_back(item.first, "", "", "", MetaDataAttributes{});
    }
    // listed holds every theme with all its shown entries; together with the baseline, the marks'
    // strip set and the engine's known entries it goes to customSelectionSet.
    return customSelectionSet(lastApplied_, currentStripSet(), listed, known_);
}

std::string PreferencesPage::stripSetToXml(const SelectionSet& stripSet) const {
    MainWindow* w = mainWindowOf(this);
    // The XML carries the main window's title text, or an empty one on any other window.
    return selectionSetToXml(stripSet, w != nullptr ? w->titleText() : std::string());
}

void PreferencesPage::updateSaveButtons() {
    // Compared as the engine strips: while the marks are those a file shows, they compare equal
    // also when its themes or entries are in another order or it names entries not listed.
    if (makeStripSet(customSelection()) != makeStripSet(lastApplied_)) {
        // Save needs a file to write to; Revert only needs a difference.
        if (!locator_->path().empty()) saveButton_->setEnabled(true);
        revertButton_->setEnabled(true);
    } else {
        saveButton_->setEnabled(false);
        revertButton_->setEnabled(false);
    }
    // Repaints only while the page is on a window.
    if (window() != nullptr) update();
}

void PreferencesPage::save() {
    const std::string path = locator_->path();
    if (path.empty()) return;
    const SelectionSet list = customSelection();
    // saveRequested answers with an optional: empty when nothing is connected, which changes
    // nothing, while true makes the saved selection the baseline and disables both buttons.
    const boost::optional<bool> written = saveRequested(stripSetToXml(list), path);
    // A failed write keeps both buttons enabled, so that the user can try again.
    if (written && *written) applyStripSet(list);
}

// Save as only hands out the XML; the marks and the baseline stay as they are.
void PreferencesPage::saveAs() { saveAsRequested(stripSetToXml(customSelection())); }

void PreferencesPage::forgetFile() {
    // While the path is empty updateSaveButtons keeps Save disabled; Revert keeps its state.
    locator_->setPath("");
    saveButton_->setEnabled(false);
    if (window() != nullptr) update();
}

void PreferencesPage::revert() {
    // A copy: applyStripSet assigns lastApplied_ at its end from the set it was given.
    const SelectionSet last = lastApplied_;
    applyStripSet(last);
}

void PreferencesPage::onGroupExpanded(const std::string& theme, bool expanded) {
    const auto found = rowsOfTheme_.find(theme);
    // An unknown theme hides nothing, but the page is laid out again all the same.
    if (found != rowsOfTheme_.end()) container_->table()->setRowsHidden(found->second, !expanded);
    doResize(width_, height_);
}

void PreferencesPage::setAllChecked(bool checked) {
    for (const auto& entry : groups_) {
        entry.second->mark()->setChecked(checked, true);
        entry.second->mark()->setItemsChecked(checked);
    }
}

void PreferencesPage::doResize(int32_t width, int32_t height) {
    Gui::Object::doResize(width, height);
    Table& table = *container_->table();
    locator_->setPosition(6, 10, false);
    // The locator spans the header's total width.
    locator_->setSize(table.header()->totalWidth(), locator_->height());
    container_->setPosition(30, -5, false);
    // The table sits 30 pixels in from each side and 5 above the page's top, as tall as the page.
    container_->setSize(width_ - 60, height_);
    // With the container at y -5, a top at its height puts the buttons 5 pixels below its bottom.
    const int32_t buttonsY = container_->height();
    // Example: page 800 wide, Revert 60 wide: 2.35 x 60 = 141, Revert at x 653; Save and Save as
    // follow to its left, 6 pixels apart.
    const int32_t revertX = width_ - static_cast<int32_t>(std::trunc(2.35 * revertButton_->width())) - 6;
    revertButton_->setPosition(revertX, buttonsY, false);
    const int32_t saveX = revertX - saveButton_->width() - 6;
    saveButton_->setPosition(saveX, buttonsY, false);
    saveAsButton_->setPosition(saveX - saveAsButton_->width() - 6, buttonsY, false);
}

}  // namespace FXR
