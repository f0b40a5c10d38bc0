// Start, Stop, the worker thread and the single-file table of the extraction page.
#include "app/main_page.h"

#include "app/common_radio_button.h"
#include "app/extraction_progress.h"
#include "app/log_history.h"
#include "app/log_window.h"
#include "app/message_list.h"
#include "extraction/builtin_selection_sets.h"
#include "extraction/csv_reader.h"
#include "extraction/metadata_extractor.h"
#include "foundation/diagnostics.h"
#include "gui/core/window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/radio_button.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <system_error>

namespace FXR {

// One Start: the arguments copied on the GUI thread, and the progress the worker reports.
struct ExtractionRun {
    std::weak_ptr<MainPage*> page;
    std::string input;
    std::string output;
    std::string selectionXml;
    std::string separator;
    bool lookExport = true;
    bool quicktimeKeys = false;
    bool verbose = false;
    bool crc = false;
    bool audio = false;
    bool xmpPerFrame = false;
    bool custom = false;
    // The custom selection file shown on the page (empty: none) and, when the editor holds
    // that file (or none), the set its Save would write.
    std::string customSetFile;
    bool customSetTaken = false;
    SelectionSet customSet;
    std::function<void(MetaDataExtractor&)> hook;

    // Worker only.
    std::chrono::steady_clock::time_point lastFramePost{};
    int32_t totalFrames = 0;
    int32_t framesInSequence = 0;
    int64_t framesDone = 0;
    // Sequences the scan found that no sequence report has begun yet.
    std::atomic<int32_t> sequencesLeft{0};

    // The progress waiting for the GUI thread: the milestones (scan, sequences) that must
    // each be shown, in order, then the latest frame's state, which a later frame replaces.
    // One post is on its way while `pending` is set.
    std::mutex mutex;
    std::vector<std::pair<std::string, double>> milestones;
    // The latest frame: its number (from 1) in a sequence of `frameCount`, waiting while
    // `frameWaiting` is set; its text is made on the GUI thread.
    bool frameWaiting = false;
    int32_t frameNumber = 0;
    int32_t frameCount = 0;
    double frameFraction = 0.0;
    bool pending = false;
    // The engine's log lines waiting for the GUI thread, in order; one post is on its way
    // while `logPending` is set.
    std::vector<std::pair<uint32_t, std::string>> logLines;
    bool logPending = false;

    // Written by the worker, read on the GUI thread after the worker was joined: the frames
    // the run reached, the table it wrote, and, once its body ended without a Stop, its end.
    int64_t framesReached = 0;
    bool gaveTable = false;
    MainPage::PreviewSource table;
    std::string endText;
    std::atomic<bool> finished{false};
    // GUI thread: the filling of the run's table began.
    bool tableFillStarted = false;
};

// The preview's table being filled from its file on the GUI thread, a part each turn: the
// file is read record by record, never held whole.
struct TableFill {
    explicit TableFill(const MainPage::PreviewSource& source)
            : file(source.file), reader(source.file, source.separator),
              step(source.lines > 0 ? 1.0 / source.lines : 0.0) {}
    std::string file;
    CsvReader reader;
    double step;
    CsvRecord record;
    bool headerRead = false;
    bool haveRecord = false;  // `record` is a line whose cells are being put
    std::size_t column = 0;   // its next cell
    std::size_t line = 0;     // the lines after the header put so far
    std::vector<unsigned> widths;
    std::string cell;  // the cell being put
    // A refill: what the bar showed before, shown again when it ends.
    bool refill = false;
    std::string barText;
    double barFraction = 0.0;
};

namespace {

double boundedFraction(double value) {
    if (!(value > 0.0)) return 0.0;
    return value > 1.0 ? 1.0 : value;
}

unsigned characterCount(const std::string& text) {
    unsigned count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0u) != 0x80u) ++count;
    return count;
}

// A long table is filled over several turns of the GUI thread, with a frame drawn between
// them: each turn fills cells until the page's turn budget has gone (the clock is read every
// few cells: a cell of the first page makes a label, which costs far more than a stored
// text), so the window keeps drawing while the table grows.
constexpr std::size_t kCellsPerClockRead = 16;

std::string stoppedText(int sequencesLeft) {
    return sequencesLeft < 1 ? "Export stopped"
                             : "Export stopped (" + std::to_string(sequencesLeft) + " sequences dropped).";
}

// Each post of progress asks the window for a frame, and a frame of the whole window costs far
// more than reading a frame file: a frame's progress is posted at most this often (about 30
// updates a second); a later report, a milestone or the run's end shows the latest state.
constexpr std::chrono::milliseconds kFramePostInterval{30};

}  // namespace

void MainPage::startExtraction() {
    const std::string input = inputLocator->path();
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(input), error);
    if (error || status.type() == std::filesystem::file_type::not_found) {
        const std::string reason = error ? error.message() : std::generic_category().message(ENOENT);
        showBox("Extraction source & destination", "Invalid input path: " + input + "\nError: " + reason + "\n");
        return;
    }
    const std::string output = outputLocator->path();
    const auto isFolder = [&output] {
        std::error_code e;
        return std::filesystem::is_directory(std::filesystem::path(output), e);
    };
    if (!isFolder()) {
        pendingOutputDirectory_ = output;
        createOutputDirectory();
        if (!isFolder()) {
            // Nothing of this run happened: the bar shows this run, not the last one's end.
            stopExtraction();
            sequencesLeft_ = 0;
            showProgress(stoppedText(0), 0.0);
            return;
        }
    }
    std::string xml;
    if (allRadio->isChecked() || customRadio->isChecked()) xml = allMetadataStripSetXml;
    else if (basicRadio->isChecked()) xml = basicMetadataStripSetXml;

    // What changes on screen from here on is the bar, the message list and Start and Stop.
    const auto showStart = [this] {
        const MessagesLayout before = messagesLayout();
        const bool listModeChanges = messageList->mode() != 0;
        stopExtraction();
        showProgress("Starting ...", 0.0);
        messageList->setMode(0);
        messageList->clear();
        doResize(width(), height());
        startButton->setEnabled(false);
        stopButton->setEnabled(true);
        progressBar->nameChangedArea();
        // The last run's rows go; the list in another mode is drawn anew.
        if (listModeChanges)
            nameMessagesArea();
        else
            nameMessagesChangedSince(before);
        nameButtonsArea();
    };
    if (window_ != nullptr)
        window_->runDisplayWork(showStart);
    else
        showStart();

    auto run = std::make_shared<ExtractionRun>();
    run->page = alive_;
    run->input = input;
    run->output = output;
    run->selectionXml = std::move(xml);
    run->separator = separator_;
    run->lookExport = true;
    run->quicktimeKeys = quicktimeKeys_;
    run->verbose = verbose_;
    run->crc = crcToggle->isChecked();
    run->audio = audioToggle->isChecked();
    run->xmpPerFrame = xmpToggle->isChecked();
    run->custom = customRadio->isChecked();
    if (run->custom) {
        run->customSetFile = customLocator->path();
        // A stored file that did not read at start is not the editor's: the run reads it as
        // the console's -x does.
        if (selectionPage_ != nullptr && selectionPage_->pathLocator()->path() == run->customSetFile) {
            run->customSetTaken = true;
            run->customSet = selectionPage_->customSelection();
        }
    }
    run->hook = engineHook_;
    run_ = run;
    sequencesLeft_ = 0;
    extracting_ = true;
    workerThread_ = std::make_unique<boost::thread>([this, run] { extractionWorker(run); });
}

void MainPage::stopExtraction() {
    const bool fillEnded = fill_ != nullptr;
    if (fillEnded) abandonTableFill();
    deferredEndText_.clear();
    if (run_) {
        joinWorker();
        if (run_->finished.load()) {
            // The engine had ended before the Stop: the run ends as it would have, its table
            // filled first unless this Stop ended that filling.
            if (!fillEnded && run_->gaveTable && !run_->tableFillStarted) {
                run_->tableFillStarted = true;
                deferredEndText_ = run_->endText;
                startTableFill(run_->table, true);
                return;
            }
            const std::string endText = run_->endText;
            onRunEnded(*run_, endText);
            return;
        }
        const std::shared_ptr<ExtractionRun> run = std::move(run_);
        sequencesLeft_ = run->sequencesLeft.load();
        // Where this run stopped: the share of its frames read.
        showProgress(stoppedText(sequencesLeft_),
                     run->totalFrames > 0 ? static_cast<double>(run->framesReached) / run->totalFrames : 0.0);
        setIdle();
        return;
    }
    // A refill stopped shows what the bar showed before it; with nothing running, the last
    // stop's text stays.
    if (!fillEnded) showProgress(stoppedText(sequencesLeft_), progressBar->fraction());
    setIdle();
}

void MainPage::setIdle() {
    startButton->setEnabled(true);
    stopButton->setEnabled(false);
    messageList->setMode(0);
    update();
}

void MainPage::joinWorker() {
    if (workerThread_) {
        workerThread_->interrupt();
        workerThread_->join();
        workerThread_.reset();
    }
    extracting_ = false;
}

void MainPage::showProgress(const std::string& text, double fraction) {
    progressBar->setText(text);
    progressBar->setFraction(boundedFraction(fraction));
    progressShown(text, progressBar->fraction());
}

void MainPage::postForRun(const std::shared_ptr<ExtractionRun>& run, std::function<void(MainPage&)> function,
                          Posted kind) {
    std::function<void()> work = [run, function = std::move(function)] {
        const auto page = run->page.lock();
        if (!page || (*page)->run_ != run) return;
        function(**page);
    };
    if (kind == Posted::Display)
        window_->postDisplayWork(std::move(work));
    else
        window_->postToGuiThread(std::move(work));
}

void MainPage::applyProgress(ExtractionRun& run) {
    std::vector<std::pair<std::string, double>> states;
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        states.swap(run.milestones);
        if (run.frameWaiting)
            states.emplace_back(
                "Processing " + std::to_string(run.frameNumber) + " / " + std::to_string(run.frameCount),
                run.frameFraction);
        run.frameWaiting = false;
        run.pending = false;
    }
    for (const auto& [text, fraction] : states) showProgress(text, fraction);
    // Posted as display work: only the bar changed.
    progressBar->nameChangedArea();
}

void MainPage::applyLogLines(ExtractionRun& run) {
    std::vector<std::pair<uint32_t, std::string>> lines;
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        lines.swap(run.logLines);
        run.logPending = false;
    }
    // Lines of a run no longer current are still logged.
    const auto page = run.page.lock();
    if (!page || (*page)->run_.get() != &run) {
        for (const auto& [level, text] : lines)
            for (const std::string& line : splitMessageLines(text))
                LogHistory::instance().log(static_cast<int>(level), "%s", line.c_str());
        return;
    }
    // Display work: the lines change the message list alone (the log icon's attention comes
    // as work of its own), unless the log window shows the history: then nothing is named and
    // the whole window is drawn.
    MainPage& current = **page;
    const MessagesLayout before = current.messagesLayout();
    bool added = false;
    for (const auto& [level, text] : lines) added = current.addMessageLines(static_cast<int>(level), text) || added;
    if (added) current.doResize(current.width(), current.height());
    const ::Dialog* logWindow = LogHistory::instance().store().window();
    if (logWindow == nullptr || !logWindow->isVisible()) current.nameMessagesChangedSince(before);
}

void MainPage::onRunEnded(ExtractionRun& run, const std::string& text) {
    if (fill_) {
        deferredEndText_ = text;
        return;
    }
    joinWorker();
    sequencesLeft_ = run.sequencesLeft.load();
    run_.reset();
    const bool listModeChanges = messageList->mode() != 0;
    showProgress(text, 1.0);
    setIdle();
    // Posted as display work: it changed the bar, Start and Stop, and the message list when
    // it left another mode.
    progressBar->nameChangedArea();
    nameButtonsArea();
    if (listModeChanges) nameMessagesArea();
    // The user waits for this frame: it is not held back to the frame interval.
    window_->askPromptFrame();
}

void MainPage::extractionWorker(std::shared_ptr<ExtractionRun> run) {
    struct ClearFlag {
        std::atomic<bool>& flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{extracting_};

    // Progress: each milestone text is kept; frame updates only replace the latest state, and
    // cost the worker no text.
    const auto postProgress = [this, run] {
        postForRun(run, [run](MainPage& page) { page.applyProgress(*run); }, Posted::Display);
    };
    const auto report = [run, postProgress](std::string text, double fraction) {
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            run->frameWaiting = false;
            run->milestones.emplace_back(std::move(text), fraction);
            post = !run->pending;
            run->pending = true;
        }
        if (post) postProgress();
    };
    const auto reportFrame = [run, postProgress](int32_t number, int32_t count, double fraction) {
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            run->frameWaiting = true;
            run->frameNumber = number;
            run->frameCount = count;
            run->frameFraction = fraction;
            if (!run->pending) {
                const auto now = std::chrono::steady_clock::now();
                post = now - run->lastFramePost >= kFramePostInterval;
                if (post) {
                    run->lastFramePost = now;
                    run->pending = true;
                }
            }
        }
        if (post) postProgress();
    };
    // Log lines are gathered as progress is: one post takes every line logged until it runs.
    const auto postLog = [this, run](uint32_t level, std::string text) {
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            run->logLines.emplace_back(level, std::move(text));
            post = !run->logPending;
            run->logPending = true;
        }
        if (post) window_->postDisplayWork([run] { applyLogLines(*run); });
    };

    std::string endText = "Extraction finished";
    try {
        MetaDataExtractor engine;
        // No path conversion: file names are bytes, and the engine opens the frame names it
        // builds from what it found on disk as they are, as the console does, whatever the
        // locale.
        engine.scanStartedSignal.connect([&] { report("Scanning for sequences ...", 0.0); });
        engine.scanFinishedSignal.connect([&](const int32_t& sequences, const int32_t& frames) {
            run->sequencesLeft = sequences;
            run->totalFrames = frames;
            report("Processing " + std::to_string(sequences) + " sequences with a total of " + std::to_string(frames) +
                       " frames.",
                   0.0);
        });
        engine.clipFrameCountSignal.connect([&](const int32_t& frames) {
            run->framesReached = run->framesDone;
            run->framesDone += frames;
            run->sequencesLeft -= 1;
            run->framesInSequence = frames;
            const double share =
                run->totalFrames > 0 ? static_cast<double>(run->framesDone) / run->totalFrames : 0.0;
            report("Processing next " + std::to_string(frames) + " frames", share);
        });
        engine.frameIndexSignal.connect([&](const int32_t& index) {
            const double share = run->framesInSequence > 0 ? static_cast<double>(index) / run->framesInSequence : 0.0;
            run->framesReached = std::clamp<int64_t>(run->framesDone - run->framesInSequence + index + 1, 0,
                                                     run->framesDone);
            reportFrame(index + 1, run->framesInSequence, share);
        });
        engine.logSignal.connect([&](uint32_t level, const std::string& text) { postLog(level, text); });
        engine.csvWrittenSignal.connect([&](const std::string& file, int32_t lines, int32_t, char separator) {
            // The GUI thread reads the table from its file while the preview's table fills.
            const PreviewSource source{file, lines, separator};
            run->gaveTable = true;
            run->table = source;
            // Display work, as the run's end is: while a file dialog waits for the user only
            // display work runs, and the end must not come first and drop the table.
            postForRun(run, [run, source](MainPage& page) {
                if (run->tableFillStarted) return;
                run->tableFillStarted = true;
                page.startTableFill(source, true);
            }, Posted::Display);
        });
        engine.clipRowsDoneSignal.connect([] {});

        engine.setShowQuickTimeKeys(run->quicktimeKeys);
        engine.setOutputDirectory(run->output);
        if (!run->selectionXml.empty())
            engine.addSelectionSet("Primary", engine.readSelectionSetXml(run->selectionXml, false));
        if (run->custom) {
            // The editor's set, else the page's file as the console's -x reads it.
            const bool readFile = !run->customSetTaken && !run->customSetFile.empty();
            engine.addSelectionSet("Custom",
                                   readFile ? engine.readSelectionSetXml(run->customSetFile, true) : run->customSet);
        } else {
            engine.removeSelectionSet("Custom");
        }
        engine.addSelectionSet("UnwantedForMelda", engine.readSelectionSetXml(unwantedForMeldaStripSetXml, false));
        engine.addSelectionSet("UnwantedForTarvoDuvo",
                               engine.readSelectionSetXml(unwantedForTarvoDuvoStripSetXml, false));
        engine.setStripSet(engine.getSelectionSet("Primary"));
        if (!run->separator.empty()) engine.setSeparator(run->separator);
        engine.setLookExport(run->lookExport);
        engine.setDebug(run->verbose);
        engine.setWqnLagRealignment(true);
        engine.setCrcCheck(run->crc);
        engine.setAudioExport(run->audio);
        engine.setXmpExport(true);
        engine.setXmpFirstFrameOnly(!run->xmpPerFrame);
        if (run->hook) run->hook(engine);

        // What readers below the engine print for a console user alone reaches the log too.
        const foundation::ScopedDiagnosticSink diagnostics(
            [&engine](int32_t level, const std::string& text) { engine.log(level, text); });
        const ErrorValue scanned = engine.scanInput(run->input);
        if (scanned.isError) postLog(4, "Error: " + scanned.message);
        engine.run();
        const bool noFrameRead = engine.framesReadCount() == 0 && engine.framesUnreadCount() != 0;
        if (scanned.isError || engine.outputFailureCount() != 0 || engine.skippedEntryCount() != 0 ||
            engine.failedInputCount() != 0 || noFrameRead)
            endText = "Extraction finished with errors";
    } catch (const ErrorValue& e) {
        postLog(4, "Error: " + e.message);
        endText = "Extraction failed";
    } catch (const std::exception& e) {
        postLog(4, std::string("Error: ") + e.what());
        endText = "Extraction failed";
    }
    // A Stop (thread_interrupted) leaves above without reaching this.
    run->endText = endText;
    run->finished = true;
    postForRun(run, [run, endText](MainPage& page) { page.onRunEnded(*run, endText); }, Posted::Display);
}

bool MainPage::refillPreviewTable() {
    if (run_ || fill_ || previewSource_.file.empty()) return false;
    startTableFill(previewSource_, false);
    return true;
}

void MainPage::startTableFill(const PreviewSource& source, bool forRun) {
    auto fill = std::make_shared<TableFill>(source);
    if (forRun) {
        previewSource_ = source;
    } else {
        fill->refill = true;
        fill->barText = progressBar->text();
        fill->barFraction = progressBar->fraction();
    }
    fill_ = fill;
    startButton->setEnabled(false);
    stopButton->setEnabled(true);
    showProgress("Generating the table ...", 0.0);
    if (table_ != nullptr) table_->clear();
    fillTable(fill);
}

void MainPage::fillTable(const std::shared_ptr<TableFill>& fill) {
    if (fill != fill_) return;
    TableFill& f = *fill;
    const auto started = std::chrono::steady_clock::now();
    std::size_t sinceClockRead = 0;
    const auto turnOver = [&] {
        if (++sinceClockRead < kCellsPerClockRead) return false;
        sinceClockRead = 0;
        return std::chrono::steady_clock::now() - started >= tableTurnBudget_;
    };
    for (;;) {
        if (!f.haveRecord) {
            if (!f.reader.next(f.record)) break;
            if (!f.headerRead) {
                f.headerRead = true;
                std::vector<std::string> titles;
                for (std::size_t j = 0; j < f.record.size(); ++j) {
                    titles.emplace_back(f.record[j]);
                    f.widths.push_back(characterCount(titles.back()));
                }
                if (table_ != nullptr) table_->setHeader(titles);
                continue;
            }
            f.haveRecord = true;
            // A blank line puts no cell; it still counts as a line.
            f.column = f.record.isBlank() ? f.record.size() : 0;
        }
        bool later = false;
        while (f.column < f.record.size() && !later) {
            f.cell.assign(f.record[f.column]);
            if (f.widths.size() <= f.column) f.widths.resize(f.column + 1, 0);
            f.widths[f.column] = std::max(f.widths[f.column], characterCount(f.cell));
            if (table_ != nullptr)
                table_->setCellText(static_cast<unsigned>(f.line), static_cast<unsigned>(f.column), f.cell, 0);
            ++f.column;
            later = turnOver();
        }
        if (f.column >= f.record.size()) {
            f.haveRecord = false;
            ++f.line;
            tableProgress(boundedFraction(static_cast<double>(f.line) * f.step));
            later = later || turnOver();
        }
        if (later) {
            // Functions posted during a turn run in that same turn: the next cells wait for the
            // next drawn frame, then are posted.
            tableFrameLink_ = window_->frameDrawn.connect([this, fill, weak = std::weak_ptr<MainPage*>(alive_)] {
                window_->postToGuiThread([weak, fill] {
                    if (auto page = weak.lock()) (*page)->fillTable(fill);
                });
                tableFrameLink_.disconnect();
            });
            return;
        }
    }
    if (f.reader.failed())
        LogHistory::instance().log(3, "%s", ("Preview of " + f.file + ": " + f.reader.error()).c_str());
    finishTable();
}

void MainPage::finishTable() {
    const std::shared_ptr<TableFill> fill = std::move(fill_);
    tableFrameLink_.disconnect();
    if (table_ != nullptr) {
        for (std::size_t j = 0; j < fill->widths.size(); ++j)
            table_->setColumnWidth(static_cast<unsigned>(j), fill->widths[j]);
        table_->setPage(0);
        table_->refreshVisibility();
    }
    if (fill->refill) showProgress(fill->barText, fill->barFraction);
    previewRequested(fill->file);
    startButton->setEnabled(run_ == nullptr);
    stopButton->setEnabled(run_ != nullptr);
    if (!deferredEndText_.empty() && run_) {
        const std::string text = std::move(deferredEndText_);
        deferredEndText_.clear();
        onRunEnded(*run_, text);
    }
}

void MainPage::abandonTableFill() {
    const std::shared_ptr<TableFill> fill = std::move(fill_);
    tableFrameLink_.disconnect();
    // The preview does not open: the table's memory goes back.
    if (table_ != nullptr) table_->clear();
    if (fill->refill) showProgress(fill->barText, fill->barFraction);
}

}  // namespace FXR
