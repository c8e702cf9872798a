#pragma once
#include "document/EffectCommand.h"

#include <cstdint>
#include <optional>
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

// Opens input, runs the steps through the same document code as the menu, and
// writes output in the format its extension names. Nothing is left at output if
// any step fails.
void RunBatchJob(const std::string& input, const std::string& output,
                 const std::vector<TBatchStep>& steps);

// One line per command: id, parameter form, caption.
std::string BatchCommandList();

} // namespace tavrix
