#include "extraction/csv_reader.h"

#include "extraction/limits.h"
#include "platform/system_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

CsvReader::CsvReader(const std::string& path, char separator, std::size_t blockBytes)
    : separator_(separator), blockBytes_(blockBytes == 0 ? 1 : blockBytes) {
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) fail("Could not open " + path + ": " + platform::systemErrorText(errno));
}

CsvReader CsvReader::fromText(std::string text, char separator) {
    CsvReader reader(separator);
    reader.bytesRead_ = text.size();
    reader.buffer_ = std::move(text);
    reader.end_ = true;
    return reader;
}

void CsvReader::fail(std::string reason) {
    error_ = std::move(reason);
    file_.reset();
    buffer_.clear();
    at_ = 0;
    end_ = true;
}

bool CsvReader::refill() {
    if (end_ || !file_) {
        end_ = true;
        return false;
    }
    buffer_.resize(blockBytes_);
    const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
    buffer_.resize(n);
    at_ = 0;
    bytesRead_ += n;
    if (n > 0) return true;
    if (std::ferror(file_.get()) != 0) {
        fail("Could not read the table: " + platform::systemErrorText(errno != 0 ? errno : EIO));
        return false;
    }
    end_ = true;
    file_.reset();
    return false;
}

bool CsvReader::next(CsvRecord& record) {
    record.clear();
    if (failed()) return false;
    // Where the current cell stands: at its start, in an unquoted text, inside quotes, just
    // after a quote inside quotes (a doubled one, or the closing one), or after its quotes.
    enum class State { CellStart, Unquoted, Quoted, QuoteSeen, AfterQuotes };
    State state = State::CellStart;
    std::string& text = record.text_;
    // The cell's text from here on was not quoted: a CR at its end before the line feed is the
    // line end's.
    std::size_t unquotedFrom = 0;
    bool any = false;
    const auto endCell = [&] {
        if (record.ends_.size() >= extraction_limits::kMaxCsvRecordCells) {
            fail("A table row has more than " + std::to_string(extraction_limits::kMaxCsvRecordCells) + " cells");
            return false;
        }
        record.ends_.push_back(text.size());
        return true;
    };
    const auto tooLong = [&] {
        if (text.size() <= extraction_limits::kMaxCsvRecordBytes) return false;
        fail("A table row is longer than " + std::to_string(extraction_limits::kMaxCsvRecordBytes) + " bytes");
        return true;
    };
    for (;;) {
        if (tooLong()) return false;
        if (at_ == buffer_.size() && !refill()) {
            if (failed() || !any) return false;
            // The last line had no line end (or a quoted cell was cut): it is a record.
            return !tooLong() && endCell();
        }
        any = true;
        const char* const begin = buffer_.data() + at_;
        const char* const end = buffer_.data() + buffer_.size();
        switch (state) {
        case State::CellStart:
            if (*begin == '"') {
                ++at_;
                state = State::Quoted;
            } else {
                unquotedFrom = text.size();
                state = State::Unquoted;
            }
            break;
        case State::Quoted: {
            const void* quote = std::memchr(begin, '"', static_cast<std::size_t>(end - begin));
            const char* stop = quote != nullptr ? static_cast<const char*>(quote) : end;
            text.append(begin, stop);
            if (stop == end) {
                at_ += static_cast<std::size_t>(stop - begin);
                break;
            }
            // A run of quotes at once: each pair is one quote of the cell, and an odd one
            // left over closes the cell or, at the end of the bytes read, may be the first
            // of a pair that the next block completes.
            const char* past = stop;
            while (past != end && *past == '"') ++past;
            const auto run = static_cast<std::size_t>(past - stop);
            text.append(run / 2, '"');
            at_ += static_cast<std::size_t>(past - begin);
            if (run % 2 == 1) state = State::QuoteSeen;
            break;
        }
        case State::QuoteSeen:
            if (*begin == '"') {
                text += '"';
                ++at_;
                state = State::Quoted;
            } else {
                unquotedFrom = text.size();
                state = State::AfterQuotes;
            }
            break;
        case State::Unquoted:
        case State::AfterQuotes: {
            const char* stop = begin;
            while (stop != end && *stop != separator_ && *stop != '\n') ++stop;
            text.append(begin, stop);
            at_ += static_cast<std::size_t>(stop - begin);
            if (stop == end) break;
            ++at_;
            if (*stop == separator_) {
                if (!endCell()) return false;
                state = State::CellStart;
                break;
            }
            if (text.size() > unquotedFrom && text.back() == '\r') text.pop_back();
            return !tooLong() && endCell();
        }
        }
    }
}
