/*
 * Turns the argument list into a checked TBatchOptions and builds the help and version texts.
 * ReadCommandLine makes one pass that sorts arguments into options, positional ones and those
 * after "--"; only then does a non-empty OutDir decide whether ManyFilesForm or OneFileForm gives
 * the leftovers their meaning. That split lets options stand before or after the names they
 * affect. Bad input leaves as EUsage, with std::invalid_argument from the step and path parsers
 * converted on the way. The format names in messages and help come from the format table.
 */
#include "BatchOptions.h"

#include "formats/PictureFiles.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace tavrix {

namespace {

// A plain char pointer, so a concatenation needs a std::string on one side of it; that is why some
// callers wrap it or the text before it.
const char* const HelpHint = " (see tavrix-batch --help)";

// Zero is refused because Threads and Jobs use 0 for "not given".
int PositiveNumber(const std::string& option, const std::string& text) {
    int value = 0;
    // from_chars stops at the first character that is no digit, so the end must be checked too:
    // "8" passes, while "8x" stops after the 8 and is refused. It takes no leading space or plus
    // sign, and a number too large for int comes back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > 1024)
        throw EUsage(option + " needs a whole number from 1 to 1024, not '" + text + "'");
    return value;
}

// Takes the whole unsigned 32-bit range, 0 included, since Seed is an optional and a seed of 0
// differs from none. "-1" and 4294967296 are both refused rather than wrapped.
std::uint32_t SeedNumber(const std::string& text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw EUsage("--seed needs a number, not '" + text + "'");
    return value;
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) {
        // The separator goes before each item once there is text, so "a" and "b" with ", " give
        // "a, b", and an empty list gives an empty string.
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

std::string Choices(const std::vector<std::string>& items) {
    // The messages here are in English, so the language is fixed instead of following any setting.
    return JoinChoices(items, TLanguage::English);
}

// The names users know the formats only read by: "HEIC", "AVIF".
std::vector<std::string> ReadOnlyNames() {
    std::vector<std::string> names;
    for (const TPictureFormatRow& row : PictureFormats()) {
        if (row.CanWrite()) continue;
        // One row can add several names, so the result may be longer than the number of read-only
        // formats.
        const std::vector<std::string> known = KnownNames(row);
        names.insert(names.end(), known.begin(), known.end());
    }
    return names;
}

// The formats whose rows say something of them: "JPEG", "WebP".
template <class Has> std::vector<std::string> WrittenNames(Has has) {
    std::vector<std::string> names;
    for (const TPictureFormatRow& row : PictureFormats())
        if (row.CanWrite() && has(row)) names.emplace_back(row.Name);
    return names;
}

// Its --to name, or any of its extensions.
TPictureFormat FormatName(const std::string& text) {
    // The dot is added because the lookup expects an extension as it stands in a file name.
    std::optional<TPictureFormat> format = FormatFromExtension("." + text);
    for (const TPictureFormatRow& row : PictureFormats())
        if (row.BatchName == text) format = row.Format;
    const std::string names = Choices(BatchFormatNames());
    if (!format) throw EUsage("--to takes " + names + ", not '" + text + "'");
    // A known format that cannot be written gets its own message, so the user is not told that the
    // name is unknown.
    if (!CanSave(*format))
        throw EUsage("--to: " + text + " pictures are read, never written; take " + names);
    return *format;
}

// The names of a --from file: one a line, or ended by NUL bytes; empty ones skipped.
std::vector<std::string> ReadNames(const std::string& from, bool nulSeparated) {
    std::string text;
    if (from == "-") {
        // Stream buffer iterators copy every byte, white space included, so the separators are
        // still there for the split below.
        text.assign(std::istreambuf_iterator<char>(std::cin.rdbuf()), {});
    } else {
        std::ifstream file(from, std::ios::binary);
        if (!file) throw EUsage("--from: cannot read " + from);
        text.assign(std::istreambuf_iterator<char>(file), {});
    }
    std::vector<std::string> names;
    std::istringstream in(text);
    // The last name counts even without a separator after it, and a separator at the very end adds
    // no further name. With NUL as the separator, a newline inside a file name survives.
    for (std::string name; std::getline(in, name, nulSeparated ? '\0' : '\n');)
        if (!name.empty()) names.push_back(name);
    return names;
}

std::string Indented(const std::string& lines) {
    std::string out;
    std::istringstream in(lines);
    // Each line comes out ending in a newline, even if the last one had none, so the help text can
    // go on directly after it.
    for (std::string line; std::getline(in, line);)
        out += "  " + line + "\n";
    return out;
}

using TMode = TBatchOptions::TMode;

// The options and the other arguments, before it is known which form they make.
struct TCommandLine {
    TBatchOptions Options;
    // Only noted here, because -0 may come before or after --from; the file is read once the whole
    // line is known.
    bool NulSeparated = false;
    std::optional<std::string> From;
    std::vector<std::string> Positional;
    std::vector<std::string> AfterSeparator; // what follows "--"
};

TCommandLine ReadCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    TBatchOptions& o = line.Options;
    bool afterDashes = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is a name for standard input or output, not an option. Once "--" has been
        // seen everything goes to AfterSeparator, even arguments that begin with a dash.
        if (afterDashes || a == "-" || a.empty() || a[0] != '-') {
            (afterDashes ? line.AfterSeparator : line.Positional).push_back(a);
            continue;
        }
        if (a == "--") {
            afterDashes = true;
            continue;
        }
        // "--name=value" and "-jN" as well as the value in the next argument.
        std::string name = a, value;
        bool hasValue = false;
        // Only the first "=" splits, so "--out-dir=a=b" gives the value "a=b". A command such as
        // "blur=12" has no leading dash and never gets here.
        if (const std::size_t eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            name = a.substr(0, eq), value = a.substr(eq + 1), hasValue = true;
        } else if (a.starts_with("-j") && a.size() > 2) {
            // "-j8" becomes the name "-j" with the value "8"; a bare "-j" is left for takeValue to
            // complete from the next argument.
            name = "-j", value = a.substr(2), hasValue = true;
        }
        // Call it at most once per option: without an attached value it moves i forward, so the
        // loop does not see that argument again. It takes the next argument whatever it looks
        // like, even one that begins with a dash.
        const auto takeValue = [&] {
            if (hasValue) return value;
            if (i + 1 >= args.size()) throw EUsage(name + " needs a value" + HelpHint);
            return args[++i];
        };
        if (name == "--help") {
            // Reading goes on after this, so a later bad option still throws, and the last of
            // --help, --version and --list decides the mode.
            o.Mode = TMode::Help;
        } else if (name == "--version") {
            o.Mode = TMode::Version;
        } else if (name == "--list") {
            o.Mode = TMode::List;
        } else if (name == "--seed") {
            o.Seed = SeedNumber(takeValue());
        } else if (name == "--keep-orientation") {
            o.KeepOrientation = true;
        } else if (name == "--quality") {
            const std::string text = takeValue();
            int quality = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), quality);
            // The same whole-text check as in PositiveNumber, with 100 as the upper limit. Zero is
            // refused because Save.Quality is 0 when no quality was asked for.
            if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
                quality < 1 || quality > 100)
                throw EUsage("--quality needs a whole number from 1 to 100, not '" + text + "'");
            o.Save.Quality = quality;
        } else if (name == "--strip-metadata") {
            o.Save.KeepMetadata = false;
        } else if (name == "--strip-gps") {
            o.Save.StripGps = true;
        } else if (name == "--threads") {
            o.Threads = PositiveNumber(name, takeValue());
        } else if (name == "-j" || name == "--jobs") {
            o.Jobs = PositiveNumber(name, takeValue());
        } else if (name == "--out-dir") {
            o.OutDir = takeValue();
            // An empty folder must not get through: ParseBatchOptions takes an empty OutDir to
            // mean the one-file form.
            if (o.OutDir.empty()) throw EUsage("--out-dir needs a folder");
        } else if (name == "--from") {
            line.From = takeValue();
        } else if (name == "-0" || name == "--null") {
            line.NulSeparated = true;
        } else if (name == "--to") {
            o.To = FormatName(takeValue());
        } else {
            // Quotes the argument as typed, with any "=value" part, rather than the name cut from
            // it.
            throw EUsage("unknown option '" + a + "'" + HelpHint);
        }
        // These options never call takeValue, so without this check "--strip-gps=no" would be
        // accepted and its value silently dropped. "-0" is not listed because only names beginning
        // with "--" are split at "=".
        if (hasValue && (name == "--help" || name == "--version" || name == "--list" ||
                         name == "--keep-orientation" || name == "--null" ||
                         name == "--strip-metadata" || name == "--strip-gps"))
            throw EUsage(name + " takes no value");
    }
    return line;
}

// Appends in the order given, which is the order the steps are applied in.
void AddSteps(TBatchOptions& o, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
        try {
            o.Steps.push_back(ParseBatchStep(t));
        } catch (const std::invalid_argument& e) {
            // Converted so that a bad command counts as a usage error; as std::invalid_argument it
            // would reach main's general handler and exit with 1 instead of 2.
            throw EUsage(e.what() + std::string(HelpHint));
        }
    }
}

// tavrix-batch [OPTION]... --out-dir DIR [INPUT]... [-- COMMAND...]
TBatchOptions ManyFilesForm(TCommandLine line) {
    TBatchOptions& o = line.Options;
    o.Mode = TMode::Many;
    if (o.To) throw EUsage("--to goes with - as the output, not with --out-dir");
    o.Inputs = std::move(line.Positional);
    // Done before the --from names are read, so a mistyped command fails without first waiting for
    // standard input to end.
    AddSteps(o, line.AfterSeparator);
    for (const std::string& input : o.Inputs)
        if (input == "-") throw EUsage("- (standard input) is an input of the one-file form only");
    if (line.From) {
        if (*line.From == "-" && std::find(o.Inputs.begin(), o.Inputs.end(), "-") != o.Inputs.end())
            throw EUsage("--from - and - as an input both read standard input");
        const std::vector<std::string> names = ReadNames(*line.From, line.NulSeparated);
        // Names from the file follow those of the command line, and this order is the one the jobs
        // are planned in.
        o.Inputs.insert(o.Inputs.end(), names.begin(), names.end());
    }
    // Tested only after both sources are joined, since either alone is enough. An empty --from
    // file with no other names ends here.
    if (o.Inputs.empty()) throw EUsage("no input files" + std::string(HelpHint));
    // The explicit move is needed: a member of a parameter is not moved from implicitly on return,
    // so the vectors would be copied.
    return std::move(line.Options);
}

// tavrix-batch [OPTION]... INPUT OUTPUT [COMMAND]...
TBatchOptions OneFileForm(TCommandLine line) {
    TBatchOptions& o = line.Options;
    o.Mode = TMode::One;
    if (line.From) throw EUsage("--from goes with --out-dir");
    // PositiveNumber never returns 0, so a non-zero value means that -j was given.
    if (o.Jobs) throw EUsage("-j goes with --out-dir");
    // "--" has no meaning in the one-file form; whatever follows it is still a command.
    std::vector<std::string>& positional = line.Positional;
    // Appended behind the other positional arguments, so "a.png b.png -- invert" reads the same as
    // "a.png b.png invert".
    positional.insert(positional.end(), line.AfterSeparator.begin(), line.AfterSeparator.end());
    if (positional.size() < 2)
        throw EUsage("an INPUT and an OUTPUT are needed" + std::string(HelpHint));
    o.Inputs = {positional[0]};
    o.Output = positional[1];
    // From the third argument on everything is a command: "a.png b.jpg blur=12" opens a.png,
    // writes b.jpg and has one step. With exactly two arguments the range is empty and the job
    // only converts.
    AddSteps(o, {positional.begin() + 2, positional.end()});
    if (o.Output == "-") {
        // Standard output has no extension to take the format from, so --to must name it; a named
        // file does have one, so there --to is refused below.
        if (!o.To) throw EUsage("- as the output needs --to " + Joined(BatchFormatNames(), "|"));
    } else {
        if (o.To) throw EUsage("--to goes with - as the output");
        TPictureFormat format{};
        try {
            format = FormatOfPath(o.Output);
        } catch (const std::invalid_argument& e) {
            throw EUsage(e.what());
        }
        // Found out here, before the input is opened, so no work is spent on a picture that could
        // not be written.
        if (!CanSave(format))
            throw EUsage(o.Output + ": " + std::string(ExtensionOfPath(o.Output)) +
                         " pictures are read, never written; take " + Choices(WrittenExtensions()));
    }
    return std::move(line.Options);
}

} // namespace

TBatchOptions ParseBatchOptions(const std::vector<std::string>& args) {
    TCommandLine line = ReadCommandLine(args);
    const TMode mode = line.Options.Mode;
    // Returns before either form is checked, so "tavrix-batch --help" does not complain about a
    // missing INPUT.
    if (mode == TMode::Help || mode == TMode::Version || mode == TMode::List) return line.Options;
    // Only one branch of the conditional runs, so line is moved from once, after OutDir has been
    // tested.
    return line.Options.OutDir.empty() ? OneFileForm(std::move(line))
                                       : ManyFilesForm(std::move(line));
}

std::string BatchVersion() {
    // TAVRIX_VERSION has to be a string literal, as it is joined to its neighbours by the
    // preprocessor's literal concatenation and not by an operator.
    return "tavrix-batch (Tavrix) " TAVRIX_VERSION "\n";
}

std::string BatchHelp() {
    // Formats and commands are filled in from the tables the parser uses, so a new row shows up
    // here by itself. The option descriptions are plain text and must be kept in step with
    // ReadCommandLine by hand.
    return "Usage: tavrix-batch [OPTION]... INPUT OUTPUT [COMMAND]...\n"
           "  or:  tavrix-batch [OPTION]... --out-dir DIR [INPUT]... [-- COMMAND...]\n"
           "Runs the effects of the Tavrix editor without a window: opens INPUT, applies\n"
           "each COMMAND in order and writes OUTPUT in the format its extension names\n"
           "(" +
           Joined(WrittenExtensions(), ", ") +
           "). With no COMMAND it only converts.\n"
           "\n"
           "  -                       as INPUT, read the picture from standard input (its\n"
           "                          format found from its content); as OUTPUT, write it\n"
           "                          to standard output in the format --to names\n"
           "      --out-dir DIR       write each INPUT to DIR/<its file name>, making DIR\n"
           "                          (a " +
           Choices(ReadOnlyNames()) + " INPUT as DIR/<its name>" + ExtensionOf(ReadOnlyFallback) +
           ")\n"
           "      --from FILE         read more INPUT names from FILE, one a line\n"
           "                          (FILE - is standard input); with --out-dir\n"
           "  -0, --null              the names in --from's FILE end with NUL, not newline\n"
           "  -j, --jobs N            treat N files at once with --out-dir (default: one\n"
           "                          per core)\n"
           "      --threads N         threads for the effects (default: one per core),\n"
           "                          shared out among the jobs\n"
           "      --to FORMAT         " +
           Choices(BatchFormatNames()) +
           ": the format of\n"
           "                          OUTPUT -\n"
           "      --seed N            seed the random effects: every picture starts from\n"
           "                          the same seed, so each run gives the same pictures\n"
           "      --keep-orientation  take a JPEG's or TIFF's pixels as stored, ignoring\n"
           "                          its orientation tag\n"
           "      --quality N         " +
           Choices(WrittenNames([](const TPictureFormatRow& row) { return row.TakesQuality(); })) +
           " quality of OUTPUT, 1 to 100 (default:\n"
           "                          100; for WebP 100 is lossless)\n"
           "      --strip-metadata    write no metadata; by default an OUTPUT keeps the\n"
           "                          date, camera, place, author, keywords and colour\n"
           "                          profile of its INPUT, where its format carries them\n"
           "                          (" +
           Choices(WrittenNames([](const TPictureFormatRow& row) { return row.Carries.Any(); })) +
           ")\n"
           "      --strip-gps         keep the metadata but not the place (GPS)\n"
           "      --list              list the commands and exit\n"
           "      --help              display this help and exit\n"
           "      --version           output version information and exit\n"
           "\n"
           "Commands, in the order of the editor's \"Эффекты\" menu (POS is the position\n"
           "of the effect's dialog slider):\n" +
           Indented(BatchEffectList()) +
           "\n"
           "Commands of the editor's \"Изображение\" menu, which turn, mirror, crop or\n"
           "resize the whole picture (a crop keeps W x H pixels from the corner X, Y and\n"
           "must lie inside the picture; resize=W keeps the proportions, N% scales both\n"
           "sides; lanczos is the default resampling, and a resized picture is 24-bit):\n" +
           Indented(BatchPictureList()) +
           "\n"
           "With --out-dir, one line \"[n/N] INPUT -> OUTPUT\" is printed as each file\n"
           "is finished; failures go to standard error. When standard error is a\n"
           "terminal, a progress line is kept up to date there.\n"
           "\n"
           "Exit status:\n"
           "  0    every picture was written\n"
           "  1    some picture failed (the others were still done)\n"
           "  2    the command line was wrong, or a crop or size did not fit a picture\n"
           "  130  interrupted (SIGINT); 143: terminated (SIGTERM)\n";
}

} // namespace tavrix
