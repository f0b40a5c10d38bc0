/*
 * Creates text output files that never overwrite anything, and builds the copy names used when a
 * name is already taken. open asks CopyNumbers for the first free name and tries each candidate
 * with an exclusive create. It then wraps the descriptor in a large-buffered stream and records
 * the file as a CreatedFile. put is the single write path and keeps the first errno; close, or
 * destruction while the file is still open, removes a file that was not finished completely.
 */
#include "extraction/text_output.h"

#include "platform/system_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

// The highest copy number tried: a folder never holds that many copies of one output.
constexpr uint64_t kMaxCopyNames = 100000;

// Creates a new file for writing; -1 with errno set when the name is taken or the file
// cannot be made.
int createNew(const std::string& path) {
    // O_EXCL makes taking the name atomic, so racing writers never share a file. O_NOFOLLOW
    // refuses a link under the name, even one that points nowhere.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

namespace {

bool allDigits(std::string_view text) {
    // An empty digit run does not count, so the ".mxf..wav" and "_.xmp" forms fall through to the
    // last-dot rule.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where the whole suffix of a file name starts: ".asc.cdl", ".mxf.NN.wav" and "_N.xmp" are
// one suffix each (tools look for them whole); otherwise the last '.'; the end without one.
std::size_t suffixStart(std::string_view file) {
    if (file.ends_with(".asc.cdl")) return file.size() - 8;
    if (file.ends_with(".wav")) {
        const std::size_t mxf = file.rfind(".mxf.");
        // For "clip.mxf.00.wav" (size 15), mxf is 4, so the digits are substr(9, 15 - 4 - 9 = 2),
        // which is "00". The suffix is then ".mxf.00.wav".
        if (mxf != std::string_view::npos && allDigits(file.substr(mxf + 5, file.size() - 4 - (mxf + 5))))
            return mxf;
    }
    if (file.ends_with(".xmp")) {
        const std::size_t underscore = file.rfind('_');
        // For "A001_12.xmp", the underscore is at 4 and the digits are "12", so the suffix is
        // "_12.xmp". "A001_x.xmp" fails this test and takes ".xmp".
        if (underscore != std::string_view::npos && allDigits(file.substr(underscore + 1, file.size() - 4 - (underscore + 1))))
            return underscore;
    }
    const std::size_t dot = file.rfind('.');
    return dot == std::string_view::npos ? file.size() : dot;
}

}  // namespace

std::string copyFileName(const std::string& name, uint64_t n) {
    // Only the part after the last slash is searched, so dots in folder names such as "/a.b/" are
    // ignored.
    const std::size_t slash = name.rfind('/');
    const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t suffix = fileStart + suffixStart(std::string_view(name).substr(fileStart));
    return name.substr(0, suffix) + " copy (" + std::to_string(n) + ")" + name.substr(suffix);
}

// file_ is only still set when close was never reached, meaning the file was left unfinished.
CrLfTextFile::~CrLfTextFile() {
    if (!file_) return;
    file_.reset();
    created_.remove();
}

bool CrLfTextFile::open(const std::string& path) {
    foundation::CopyNumbers numbers;  // this file alone: the search starts at the name itself
    return open(path, numbers);
}

bool CrLfTextFile::open(const std::string& path, foundation::CopyNumbers& numbers) {
    error_ = 0;
    written_ = 0;
    file_.reset();
    created_ = {};
    int descriptor = -1;
    int failure = 0;
    // n == 0 tries the name itself. EEXIST is reported as Taken and every other errno as Failed,
    // so a missing folder ends with ENOENT instead of trying copy names.
    const std::optional<uint64_t> free = numbers.firstFree(path, kMaxCopyNames, [&](uint64_t n) {
        path_ = n == 0 ? path : copyFileName(path, n);
        descriptor = createNew(path_);
        if (descriptor >= 0) return foundation::NameTry::Free;
        failure = errno;
        return failure == EEXIST ? foundation::NameTry::Taken : foundation::NameTry::Failed;
    });
    if (!free) {
        // EIO covers the case where no attempt recorded an errno. path_ goes back to the asked
        // name so that failureMessage names it.
        error_ = failure != 0 ? failure : EIO;
        path_ = path;
        return false;
    }
    // The file is recorded before fdopen, so the failure branch can remove it.
    created_ = foundation::CreatedFile(path_, descriptor);
    file_.reset(::fdopen(descriptor, "wb"));
    if (!file_) {
        error_ = errno != 0 ? errno : EIO;
        ::close(descriptor);
        created_.remove();
        return false;
    }
    // The buffer is made once and reused by later opens. setvbuf must come before any I/O on the
    // stream.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kBufferBytes);
    return true;
}

void CrLfTextFile::put(std::string_view bytes) {
    // After the first error all writes are dropped, so error_ keeps the first errno.
    if (error_ != 0 || !file_ || bytes.empty()) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) error_ = errno != 0 ? errno : EIO;
    written_ += bytes.size();
}

void CrLfTextFile::writeLine(std::string_view text) {
    put(text);
    put("\r\n");
}

void CrLfTextFile::writeLines(std::string_view text) {
    // For example, "a\nb" becomes "a\r\nb\r\n". A trailing '\n' yields an empty last line, ending
    // in "\r\n\r\n".
    for (std::size_t lineFeed; (lineFeed = text.find('\n')) != std::string_view::npos;) {
        put(text.substr(0, lineFeed));
        put("\r\n");
        text.remove_prefix(lineFeed + 1);
    }
    put(text);
    put("\r\n");
}

bool CrLfTextFile::close() {
    if (!file_) return false;
    errno = 0;
    // release hands the stream to fclose, so the handle does not close it again and the destructor
    // no longer sees an unfinished file. An earlier write error takes precedence over a close
    // error.
    if (std::fclose(file_.release()) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    if (error_ == 0) return true;
    created_.remove();
    return false;
}

std::string CrLfTextFile::failureMessage() const {
    return "Could not write " + path_ + ": " + platform::systemErrorText(error_) + "\n";
}
