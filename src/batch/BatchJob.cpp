/*
 * Turns step texts such as "crop=640x480+10+20" into commands with arguments and runs them over
 * one picture, from a file or standard input to a file or standard output. ParseBatchStep refuses
 * what it can without a picture; a resize by percent or by width alone waits in the step's Size
 * until ResolveResize is given the picture's current sides. RunBatchJob opens the picture, runs
 * the steps in order and writes the result, and failures leave it as exceptions. The command lists
 * and the error messages share ParamForm, so both show the same syntax.
 */
#include "BatchJob.h"

#include "document/PictureDocument.h"
#include "effects/Resize.h"
#include "formats/PictureFiles.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace tavrix {

namespace {

// The whole text has to be one number that fits an int. from_chars skips no spaces and takes no
// plus sign, so "12px", " 12" and "+12" are all refused, while "-12" is read.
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

const char* const CropForm = "crop=WxH+X+Y";
const char* const ResizeForm = "resize=WxH|W|N%[:lanczos|bilinear|nearest]";

std::string ParamForm(const TEffectCommand& c) {
    if (!c.BatchName.empty()) return std::string(c.BatchName) + "=" + std::string(c.BatchValue);
    // A Slider or Rgb row must carry a Dialog, since its Range is read here and again when the
    // step is parsed.
    switch (c.Param) {
    case TEffectParam::None:
        return std::string(c.Id);
    case TEffectParam::Slider:
        return std::string(c.Id) + "=POS (" + RangeText(c.Dialog->Range) + ")";
    case TEffectParam::Rgb:
        return std::string(c.Id) + "=R,G,B (" + RangeText(c.Dialog->Range) + " each)";
    case TEffectParam::Color:
        return std::string(c.Id) + "=RRGGBB";
    case TEffectParam::Crop:
        return CropForm;
    case TEffectParam::Resize:
        return ResizeForm;
    }
    return {};
}

// Reads a value such as "640x480+10+20" from the left: whole numbers and the
// characters between them.
class TValueReader {
public:
    explicit TValueReader(std::string_view text) : rest(text) {}
    // A failed read consumes nothing and leaves value as it was. A number too big for an int
    // fails; a minus sign is accepted, so callers check the sign themselves.
    bool Number(int& value) {
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc() || end == rest.data()) return false;
        rest.remove_prefix(std::size_t(end - rest.data()));
        return true;
    }
    // The fixed format reads no exponent: "12.5" is taken whole, but "1e3" gives 1 and leaves
    // "e3", which the caller's AtEnd test then refuses.
    bool Decimal(double& value) {
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value,
                                                  std::chars_format::fixed);
        if (error != std::errc() || end == rest.data()) return false;
        rest.remove_prefix(std::size_t(end - rest.data()));
        return true;
    }
    bool Skip(char c) {
        if (rest.empty() || rest.front() != c) return false;
        rest.remove_prefix(1);
        return true;
    }
    bool AtEnd() const { return rest.empty(); }

private:
    std::string_view rest;
};

TRect ParseCrop(std::string_view value, const std::string& text) {
    TValueReader in(value);
    int w = 0, h = 0, x = 0, y = 0;
    // The chain stops at the first part that does not match. "640x480+10+20" gives w 640, h 480, x
    // 10 and y 20; "+-5" does parse as a number, and the sign tests refuse it. Whether the
    // rectangle lies inside the picture shows only when the step runs.
    if (!(in.Number(w) && in.Skip('x') && in.Number(h) && in.Skip('+') && in.Number(x) &&
          in.Skip('+') && in.Number(y) && in.AtEnd()) ||
        w < 1 || h < 1 || x < 0 || y < 0)
        throw std::invalid_argument(text + ": expected " + CropForm +
                                    " (a size of at least 1x1, a corner of at least +0+0)");
    return Bounds(x, y, w, h);
}

void ParseResize(std::string_view value, const std::string& text, TBatchStep& step) {
    const std::size_t colon = value.find(':');
    // The resampling suffix is cut off first, so the rest can be read as a plain size. Without a
    // suffix the step keeps its default resampling.
    if (colon != std::string_view::npos) {
        const auto resampling = ResamplingFromName(value.substr(colon + 1));
        if (!resampling)
            throw std::invalid_argument(text + ": the resampling is lanczos, bilinear or nearest");
        step.Args.Resize.Resampling = *resampling;
        value = value.substr(0, colon);
    }
    TBatchSize& size = step.Size;
    const auto bad = [&] { return std::invalid_argument(text + ": expected " + ResizeForm); };
    if (value.ends_with('%')) {
        TValueReader in(value.substr(0, value.size() - 1));
        // Written as !(Percent > 0) so that NaN, which from_chars can read from "nan", is refused
        // along with zero and negatives.
        if (!in.Decimal(size.Percent) || !in.AtEnd() || !(size.Percent > 0)) throw bad();
        return;
    }
    TValueReader in(value);
    // "640" leaves Height at 0, which tells ResolveResize to keep the aspect. "640x" fails because
    // no number follows the x, and "640x0" is caught by the search for 'x', which tells a written
    // zero from an omitted height.
    if (!in.Number(size.Width) || (in.Skip('x') && !in.Number(size.Height)) || !in.AtEnd() ||
        size.Width < 1 || (size.Height < 1 && value.find('x') != std::string_view::npos))
        throw bad();
    // Both sides known here already: a size beyond the limit needs no picture to refuse.
    try {
        if (size.Height > 0) CheckResizeSize(size.Width, size.Height);
    } catch (const EOutOfResources& e) {
        throw std::invalid_argument(text + ": " + e.what());
    }
}

// The picture command NAME=VALUE names, or nullptr when no row has that name.
const TEffectCommand* FindBatchForm(std::string_view name, std::string_view value,
                                    const std::string& text) {
    // Collects the values that rows of this name accept. If the name is known but the value is
    // not, they go into the error as "name=a|b"; if nothing was collected, the caller goes on to
    // look the text up as a command id.
    std::string values;
    for (const TEffectCommand& c : PictureCommands()) {
        if (c.BatchName != name) continue;
        if (c.BatchValue == value) return &c;
        if (!values.empty()) values.push_back('|');
        values.append(c.BatchValue);
    }
    if (values.empty()) return nullptr;
    std::string message = text;
    message.append(": expected ").append(name).append("=").append(values);
    throw std::invalid_argument(message);
}

// The whole of standard input, as much as a picture file may be.
std::vector<std::uint8_t> ReadStandardInput() {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
    for (;;) {
        // Leaves at least 64 KiB free for each read and doubles a larger buffer: 65536 bytes at
        // first, then 131072 once those are full. The unused tail is cut off after the loop.
        if (bytes.size() - size < 65536) bytes.resize(size + (size < 65536 ? 65536 : size));
        const ssize_t got = ::read(STDIN_FILENO, bytes.data() + size, bytes.size() - size);
        if (got == 0) break;
        if (got < 0) {
            // A signal that interrupts the read before any data arrives is not an error, so the
            // read is tried again.
            if (errno == EINTR) continue;
            throw EInOutError(std::string("standard input: ") + std::strerror(errno));
        }
        size += std::size_t(got);
        // Tested after each read, so an endless input fails soon after passing the limit instead
        // of filling memory.
        if (std::int64_t(size) > MaxPictureFileSize)
            throw EInOutError("standard input: more than a picture file may hold");
    }
    bytes.resize(size);
    return bytes;
}

void WriteStandardOutput(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, as it can on a pipe, so the loop goes on with
        // what is left.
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
    // Only the name's extension decides; the file itself is not opened here.
    const auto format = FormatFromExtension(ExtensionOfPath(path));
    if (!format)
        throw std::invalid_argument(FailureText(TFailure::UnsupportedFormat,
                                                UnsupportedFormatArgs(path), TLanguage::English));
    return *format;
}

TBatchStep ParseBatchStep(const std::string& text) {
    // Only the first '=' splits the text. Without one, substr takes the whole text as the id.
    const std::size_t eq = text.find('=');
    const std::string id = text.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    const std::string_view value =
        hasValue ? std::string_view(text).substr(eq + 1) : std::string_view();
    // The NAME=VALUE rows are tried first because several of them may share one name, and only the
    // value tells them apart.
    if (const TEffectCommand* form = FindBatchForm(id, value, text)) return {form, {}};
    const TEffectCommand* command = FindCommandById(id);
    // The picture commands of a shared name are known by that name alone.
    if (!command || !command->BatchName.empty())
        throw std::invalid_argument("unknown command '" + id + "'");
    TBatchStep step{command, {}};
    // One comparison covers both mistakes: a value given to a command that takes none, and a value
    // missing where one is needed.
    if ((command->Param == TEffectParam::None) == hasValue)
        throw std::invalid_argument(text + ": expected " + ParamForm(*command));
    // Hands the number back so that it can wrap ParseInt directly in an assignment.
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
            // The first two numbers must be followed by a comma and the third must not. "10,20"
            // fails at the second number and "1,2,3,4" at the third.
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
        // Exactly six hex digits are needed. "0x12AB" has six characters, but reading stops at the
        // x, so the end test refuses it.
        if (value.size() != 6 || error != std::errc() || end != value.data() + value.size())
            throw std::invalid_argument(text + ": expected a colour as RRGGBB");
        // "FF8000" gives red 255, green 128 and blue 0.
        step.Args.Color = RGBColor(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
        break;
    }
    case TEffectParam::Crop:
        step.Args.Crop = ParseCrop(value, text);
        break;
    case TEffectParam::Resize:
        ParseResize(value, text, step);
        break;
    }
    return step;
}

TResizeArgs ResolveResize(const TBatchStep& step, int width, int height) {
    const TBatchSize& size = step.Size;
    TResizeArgs args = step.Args.Resize;
    // Held between 1 and 1e12 before the conversion, so a tiny factor still leaves one pixel and a
    // huge one cannot overflow the integer before CheckResizeSize sees it.
    const auto scaled = [](double side, double factor) {
        return std::int64_t(std::max(1.0, std::min(1e12, std::nearbyint(side * factor))));
    };
    std::int64_t w = size.Width, h = size.Height;
    // A percentage comes before any sides: 50% of 1600x1200 is 800x600. With a width of 640 alone,
    // the same picture gets a height of 1200 * 640 / 1600 = 480. Two given sides are used as they
    // stand, whatever the aspect.
    if (size.Percent > 0) {
        w = scaled(width, size.Percent / 100), h = scaled(height, size.Percent / 100);
    } else if (h == 0) {
        h = scaled(height, double(size.Width) / width);
    }
    try {
        CheckResizeSize(w, h);
    } catch (const EOutOfResources& e) {
        throw EUsage(std::string("resize: ") + e.what());
    }
    args.Width = int(w), args.Height = int(h);
    return args;
}

void RunBatchJob(const std::string& input, const std::string& output,
                 const std::vector<TBatchStep>& steps, std::optional<TPictureFormat> to,
                 const std::atomic<int>* stop, const TSaveChoices& save) {
    const auto checkStop = [stop] {
        if (stop && stop->load()) throw EBatchInterrupted();
    };
    // Settled before any input is read, so an unsupported output name fails before the work
    // starts. Standard output has no extension, so the caller must pass a format in to; value()
    // throws without one.
    const TPictureFormat outFormat = output == "-" ? to.value() : FormatOfPath(output);
    TPictureDocument document;
    if (input == "-") {
        const std::vector<std::uint8_t> bytes = ReadStandardInput();
        // Standard input has no file name, so the format is told from the leading bytes.
        const auto format = FormatFromSignature(bytes);
        if (!format)
            throw EInvalidGraphic("standard input: not a " +
                                  JoinChoices(KnownFormatNames(), TLanguage::English) + " picture");
        TPictureMetadata kept;
        document.Picture() = DecodePicture(*format, bytes, &kept);
        // Handed to the document so that the metadata is there when the result is written.
        document.SetMetadata(std::move(kept));
    } else {
        document.Open(FormatOfPath(input), input);
    }
    // No snapshots: nothing is undone here, and a chain of steps on a large
    // picture would otherwise hold a full copy per step. Unlike the menu, every
    // route reports its errors, so a failed step never passes for a success.
    for (const TBatchStep& step : steps) {
        // The flag is looked at between steps and once more before writing, so a stop seen by then
        // leaves the output untouched.
        checkStop();
        // Works on a copy, because the resolved size belongs to this picture and the steps are
        // const.
        TEffectArgs args = step.Args;
        // Uses the size the earlier steps have left: two steps of resize=50% take 800x600 to
        // 400x300 and then to 200x150.
        if (step.Command->Param == TEffectParam::Resize)
            args.Resize =
                ResolveResize(step, document.Picture().Width(), document.Picture().Height());
        try {
            document.RunRoutine(*step.Command, args);
        } catch (const std::out_of_range& e) {
            // Only a crop throws this: its rectangle asks for pixels the picture has not.
            throw EUsage(std::string(step.Command->Id) + ": " + e.what());
        }
    }
    checkStop();
    if (output == "-")
        WriteStandardOutput(
            EncodePicture(outFormat, document.Picture(), save, &document.Metadata()));
    else
        document.Save(outFormat, output, save);
}

namespace {

std::string CommandLines(std::span<const TEffectCommand> commands) {
    std::string list;
    for (const TEffectCommand& c : commands) {
        // Commands routed to a window are left out of the lists.
        if (c.Route == TEffectRoute::Window) continue;
        std::string form = ParamForm(c);
        // Pads the form to 28 characters to line up the captions; the max keeps resize from
        // cutting a longer one.
        form.resize(std::max<std::size_t>(form.size(), 28), ' ');
        list += form + "  " + std::string(c.Caption) + "\n";
    }
    return list;
}

} // namespace

std::string BatchEffectList() {
    return CommandLines(EffectCommands());
}

std::string BatchPictureList() {
    return CommandLines(PictureCommands());
}

std::string BatchCommandList() {
    return BatchEffectList() + "\n" + BatchPictureList();
}

} // namespace tavrix
