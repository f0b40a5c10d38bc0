// Diagnostics of readers below the engine that have no log of their own (a WAV file that
// cannot be written, a read callback called wrongly, a camera name not in the table, the MXF
// library's own lines): each is printed where it always was, and also handed to the sink
// the calling thread has installed, if any.
//
// A program that shows the engine's log elsewhere than on its console (the GUI) installs a
// sink on the thread that runs the engine, for the run's length; a thread without a sink
// (the console program, a browser's probe) only prints. Levels are the engine's: 4 for a
// failure, 1 for a line meant for verbose runs.
//
//   foundation::ScopedDiagnosticSink sink([&](int32_t level, const std::string& text) { ... });
//   foundation::printDiagnostic(4, "could not open .wav file " + name + " for writing\n");
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace foundation {

using DiagnosticSink = std::function<void(int32_t level, const std::string& text)>;

// Installs the sink for the calling thread while the object lives; the sink that was
// installed before comes back when it goes. The sink runs on that thread, synchronously.
class ScopedDiagnosticSink {
public:
    explicit ScopedDiagnosticSink(DiagnosticSink sink);
    ~ScopedDiagnosticSink();
    ScopedDiagnosticSink(const ScopedDiagnosticSink&) = delete;
    ScopedDiagnosticSink& operator=(const ScopedDiagnosticSink&) = delete;

private:
    DiagnosticSink sink_;
    const DiagnosticSink* previous_;
};

// Writes the text to standard error as it is (no line end added), then hands it to the
// calling thread's sink.
void printDiagnostic(int32_t level, const std::string& text);

// Hands the text to the calling thread's sink only: for a caller that printed it its own way.
void forwardDiagnostic(int32_t level, const std::string& text);

// The sink installed on the calling thread (null: none), for a sink that is installed over it
// and hands every text on to it.
const DiagnosticSink* currentDiagnosticSink();

}  // namespace foundation
