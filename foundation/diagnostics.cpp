/*
 * Keeps one sink pointer per thread: each ScopedDiagnosticSink pushes its own sink and restores
 * the previous one when destroyed, so scopes must end in reverse order of creation;
 * printDiagnostic and forwardDiagnostic read the pointer.
 */
#include "foundation/diagnostics.h"

#include <cstdio>
#include <utility>

namespace foundation {

namespace {

thread_local const DiagnosticSink* tCurrentSink = nullptr;

}  // namespace

ScopedDiagnosticSink::ScopedDiagnosticSink(DiagnosticSink sink) : sink_(std::move(sink)), previous_(tCurrentSink) {
    tCurrentSink = &sink_;
}

ScopedDiagnosticSink::~ScopedDiagnosticSink() { tCurrentSink = previous_; }

void printDiagnostic(int32_t level, const std::string& text) {
    std::fputs(text.c_str(), stderr);
    forwardDiagnostic(level, text);
}

void forwardDiagnostic(int32_t level, const std::string& text) {
    const DiagnosticSink* sink = tCurrentSink;
    // Both a null pointer and an empty std::function mean no sink.
    if (sink != nullptr && *sink) (*sink)(level, text);
}

const DiagnosticSink* currentDiagnosticSink() { return tCurrentSink; }

}  // namespace foundation
