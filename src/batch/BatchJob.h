#pragma once
#include "document/EffectCommand.h"
#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrix {

// A command line that asks for nothing sensible: exit status 2. A crop or a size
// that does not fit the picture it meets is one too.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The size a resize asks for: both sides, the width with the height in proportion
// (Height 0), or a percentage of the picture's sides (Percent > 0).
struct TBatchSize {
    int Width = 0, Height = 0;
    double Percent = 0;
};

// One step of a batch chain: a command of the command table and its values.
struct TBatchStep {
    const TEffectCommand* Command = nullptr;
    TEffectArgs Args;
    // A resize's size as asked; the pixels follow from each picture's own size.
    TBatchSize Size;
};

// Parses "invert", "blur=12", "rgb=100,50,150", "tint=ff0000", "rotate=90",
// "flip=vertical", "crop=640x480+10+20", "resize=50%:bilinear". Throws
// std::invalid_argument with a one-line message for an unknown id or a bad value.
TBatchStep ParseBatchStep(const std::string& text);

// The pixels a resize step asks of a picture of width x height; EUsage, stating the
// limit, when they are more than a picture may have.
TResizeArgs ResolveResize(const TBatchStep& step, int width, int height);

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

// One line per command: id, parameter form, caption. The effects first, in the order
// of their menu, then after an empty line the picture commands, then after another
// the corrections.
std::string BatchCommandList();
std::string BatchEffectList();
std::string BatchPictureList();
std::string BatchCorrectionList();

} // namespace tavrix
