#include "BatchJob.h"

#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"
#include "platform/Errors.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace tavrix {

namespace {

int ParseInt(std::string_view text, const std::string& step) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw std::invalid_argument(step + ": '" + std::string(text) + "' is not a whole number");
    return value;
}

std::string RangeText(const TSliderRange& range) {
    return std::to_string(range.Min) + ".." + std::to_string(range.Max);
}

std::string ParamForm(const TEffectCommand& c) {
    switch (c.Param) {
    case TEffectParam::None:
        return std::string(c.Id);
    case TEffectParam::Slider:
        return std::string(c.Id) + "=POS (" + RangeText(c.Dialog->Range) + ")";
    case TEffectParam::Rgb:
        return std::string(c.Id) + "=R,G,B (" + RangeText(c.Dialog->Range) + " each)";
    case TEffectParam::Color:
        return std::string(c.Id) + "=RRGGBB";
    }
    return {};
}

// The whole of standard input, as much as a picture file may be.
std::vector<std::uint8_t> ReadStandardInput() {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
    for (;;) {
        if (bytes.size() - size < 65536) bytes.resize(size + (size < 65536 ? 65536 : size));
        const ssize_t got = ::read(STDIN_FILENO, bytes.data() + size, bytes.size() - size);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(std::string("standard input: ") + std::strerror(errno));
        }
        size += std::size_t(got);
        if (std::int64_t(size) > MaxPictureFileSize)
            throw EInOutError("standard input: more than a picture file may hold");
    }
    bytes.resize(size);
    return bytes;
}

void WriteStandardOutput(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(std::string("standard output: ") + std::strerror(errno));
        }
        bytes = bytes.subspan(std::size_t(put));
    }
}

} // namespace

TPictureFormat FormatOfPath(const std::string& path) {
    const auto format = FormatFromExtension(ExtensionOfPath(path));
    if (!format)
        throw std::invalid_argument(path +
                                    ": unknown picture type (use .bmp, .jpg, .jpeg, .gif or .png)");
    return *format;
}

TBatchStep ParseBatchStep(const std::string& text) {
    const std::size_t eq = text.find('=');
    const std::string id = text.substr(0, eq);
    const TEffectCommand* command = FindCommandById(id);
    if (!command) throw std::invalid_argument("unknown command '" + id + "'");
    TBatchStep step{command, {}};
    const bool hasValue = eq != std::string::npos;
    const std::string_view value =
        hasValue ? std::string_view(text).substr(eq + 1) : std::string_view();
    if ((command->Param == TEffectParam::None) == hasValue)
        throw std::invalid_argument(text + ": expected " + ParamForm(*command));
    auto checkRange = [&](int v) {
        const TSliderRange& range = command->Dialog->Range;
        if (v < range.Min || v > range.Max)
            throw std::invalid_argument(text + ": " + std::to_string(v) + " is outside " +
                                        RangeText(range));
        return v;
    };
    switch (command->Param) {
    case TEffectParam::None:
        break;
    case TEffectParam::Slider:
        step.Args.Positions[0] = checkRange(ParseInt(value, text));
        break;
    case TEffectParam::Rgb: {
        std::string_view rest = value;
        for (int i = 0; i < 3; ++i) {
            const std::size_t comma = rest.find(',');
            if ((i < 2) == (comma == std::string_view::npos))
                throw std::invalid_argument(text + ": expected " + ParamForm(*command));
            step.Args.Positions[std::size_t(i)] = checkRange(ParseInt(rest.substr(0, comma), text));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        break;
    }
    case TEffectParam::Color: {
        unsigned rgb = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), rgb, 16);
        if (value.size() != 6 || error != std::errc() || end != value.data() + value.size())
            throw std::invalid_argument(text + ": expected a colour as RRGGBB");
        step.Args.Color = RGBColor(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
        break;
    }
    }
    return step;
}

void RunBatchJob(const std::string& input, const std::string& output,
                 const std::vector<TBatchStep>& steps, std::optional<TPictureFormat> to,
                 const std::atomic<int>* stop, const TSaveChoices& save) {
    const auto checkStop = [stop] {
        if (stop && stop->load()) throw EBatchInterrupted();
    };
    const TPictureFormat outFormat = output == "-" ? to.value() : FormatOfPath(output);
    TPictureDocument document;
    if (input == "-") {
        const std::vector<std::uint8_t> bytes = ReadStandardInput();
        const auto format = FormatFromSignature(bytes);
        if (!format) throw EInvalidGraphic("standard input: not a BMP, JPEG, GIF or PNG picture");
        TPictureMetadata kept;
        document.Picture() = DecodePicture(*format, bytes, &kept);
        document.SetMetadata(std::move(kept));
    } else {
        document.Open(FormatOfPath(input), input);
    }
    // No snapshots: nothing is undone here, and a chain of steps on a large
    // picture would otherwise hold a full copy per step. Unlike the menu, every
    // route reports its errors, so a failed step never passes for a success.
    for (const TBatchStep& step : steps) {
        checkStop();
        document.RunRoutine(*step.Command, step.Args);
    }
    checkStop();
    if (output == "-")
        WriteStandardOutput(
            EncodePicture(outFormat, document.Picture(), document.SaveOptions(save)));
    else
        document.Save(outFormat, output, save);
}

std::string BatchCommandList() {
    std::string list;
    for (const TEffectCommand& c : EffectCommands()) {
        std::string form = ParamForm(c);
        form.resize(std::max<std::size_t>(form.size(), 28), ' ');
        list += form + "  " + std::string(c.Caption) + "\n";
    }
    return list;
}

} // namespace tavrix
