#pragma once
#include "document/EffectCommand.h"
#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrix {

// One step of a batch chain: a command of the effects table and its values.
struct TBatchStep {
    const TEffectCommand* Command = nullptr;
    TEffectArgs Args;
};

// Parses "invert", "blur=12", "rgb=100,50,150", "tint=ff0000". Throws
// std::invalid_argument with a one-line message for an unknown id or a bad value.
TBatchStep ParseBatchStep(const std::string& text);

// The format a file name's extension names; std::invalid_argument for any other.
TPictureFormat FormatOfPath(const std::string& path);

// A job stopped by a signal before its output was written.
class EBatchInterrupted : public std::runtime_error {
public:
    EBatchInterrupted() : std::runtime_error("interrupted") {}
};

// Opens input, runs the steps through the same document code as the menu, and
// writes output in the format its extension names. Nothing is left at output if
// any step fails. Input "-" is standard input, its format found from its content;
// output "-" is standard output in the format to. A non-zero stop (a signal
// number, set from a signal handler) ends the job with EBatchInterrupted at the
// next step, and at the latest before the output is written. The input's metadata
// goes to the output as the editor's save writes it, unless save says otherwise.
void RunBatchJob(const std::string& input, const std::string& output,
                 const std::vector<TBatchStep>& steps, std::optional<TPictureFormat> to = {},
                 const std::atomic<int>* stop = nullptr, const TSaveChoices& save = {});

// One line per command: id, parameter form, caption.
std::string BatchCommandList();

} // namespace tavrix
