/*
 * Turns a failure and its arguments into a sentence for the user, in English or Russian.
 * FailureText picks a row of the table by the failure's number, chooses one of the row's texts,
 * and replaces the fields in braces one after another. System errors and lists of choices are
 * worded by their own functions first and then put in as field values. The tables are constant, so
 * no state is kept between calls.
 */
#include "Failures.h"

#include "Bitmap.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace tavrix {

namespace {

using F = TFailure;

// Each row holds the failure, its English text, its Russian text and, for some, a Russian text for
// when no file is known. Rows must stand in the order of TFailure, because FailureText uses the
// enum value as the index and does not look at the first column. A field in braces that
// FailureText does not fill would reach the user as it stands.
constexpr TFailureText Texts[] = {
    {F::FileNotOpened, "Cannot open file {path}: {error}",
     "Не удалось открыть файл «{name}»: {error}"},
    {F::FileNotWritten, "Cannot write file {path}: {error}",
     "Не удалось записать файл «{name}»: {error}"},
    {F::NotRegularFile, "Cannot open file {path}: not a regular file",
     "Не удалось открыть файл «{name}»: это не обычный файл"},
    {F::FileOverLimit, "Cannot open file {path}: the file is larger than 1 GiB",
     "Не удалось открыть файл «{name}»: файл больше 1 ГиБ"},
    {F::NotOfFormat, "{format} image is not valid: {detail}",
     "Файл «{name}» — не картинка {format}"},
    // The one reader's text the user has always read in English.
    {F::InvalidBitmap, "Bitmap image is not valid", "Bitmap image is not valid"},
    {F::Damaged, "{format} image is not valid: {detail}",
     "Файл «{name}» повреждён: картинку {format} не удалось прочитать"},
    {F::EndsEarly, "{format} image is not valid: the file ends before the picture does",
     "Файл «{name}» обрывается раньше, чем картинка"},
    {F::MemoryClaim,
     "{format} image is not valid: the file asks for more memory than a picture of its size "
     "needs",
     "Файл «{name}» просит больше памяти, чем нужно картинке его размера"},
    {F::TooManyScans, "{format} image is not valid: too many scans",
     "В файле «{name}» слишком много проходов картинки {format}"},
    {F::NoImage, "{format} image is not valid: the file holds no image",
     "В файле «{name}» нет картинки"},
    {F::UnsupportedKind, "{format} image is not supported: {detail}",
     "Картинки {format} такого вида, как в файле «{name}», не поддерживаются"},
    {F::MissingColour, "{format} image is not valid: a pixel refers to a colour the palette lacks",
     "В картинке из файла «{name}» есть точка с цветом, которого нет в палитре"},
    {F::PictureTooLarge, "Picture too large: {size} pixels, the largest has {largest}",
     "Картинка в файле «{name}» слишком велика: {size} точек, наибольшая — {largest} точек",
     "Картинка слишком велика: {size} точек, наибольшая — {largest} точек"},
    {F::SizeOverLimit,
     "Cannot make a picture of {detail} pixels: a side has 1 to 65535 pixels, and a picture at "
     "most 268435456",
     "Нельзя сделать картинку {detail} точек: в стороне от 1 до 65535 точек, во всей картинке не "
     "больше 268435456",
     "Нельзя сделать картинку {detail} точек: в стороне от 1 до 65535 точек, во всей картинке не "
     "больше 268435456"},
    {F::NoMemoryToRead, "Not enough memory to read a {format} image",
     "Недостаточно памяти, чтобы прочитать картинку {format} из файла «{name}»"},
    {F::NoMemoryToWrite, "Not enough memory to write a {format} image",
     "Недостаточно памяти, чтобы записать картинку {format} в файл «{name}»"},
    {F::NoMemoryToShow, "Not enough memory to show the picture",
     "Недостаточно памяти, чтобы показать картинку",
     "Недостаточно памяти, чтобы показать картинку"},
    {F::NotEncoded, "Cannot encode {format}: {detail}",
     "Не удалось записать картинку {format} в файл «{name}»"},
    {F::EmptyPicture, "An empty picture cannot be saved", "Пустую картинку нельзя сохранить",
     "Пустую картинку нельзя сохранить"},
    {F::FileNotFound, "File not found: {path}", "Файл не найден: {fullpath}"},
    {F::NoHeifDecoder,
     "{format} image cannot be decoded: libheif has no decoder for it (install the Debian "
     "package {detail})",
     "Картинку {format} из файла «{name}» нечем прочитать: в libheif нет декодера для неё "
     "(установите пакет Debian {detail})"},
    // The window names the formats, the batch tool the extensions it takes.
    {F::UnsupportedFormat, "{fullpath}: unknown picture type (use {detail})",
     "Неподдерживаемый формат файла «{name}». Откройте картинку {formats}.",
     "Неподдерживаемый формат файла. Откройте картинку {formats}."},
};

struct TSystemReason {
    int Error;
    std::string_view Russian;
};

// Searched from the top by errno value, so the order is free. Two errors may share a wording, as
// EMFILE and ENFILE do.
constexpr TSystemReason SystemReasons[] = {
    {ENOENT, "нет такого файла"},
    {EACCES, "нет доступа"},
    {EPERM, "действие не разрешено"},
    {EISDIR, "это папка"},
    {ENOTDIR, "часть пути — не папка"},
    {ENOSPC, "на диске нет места"},
    {EDQUOT, "исчерпана квота на диске"},
    {EROFS, "диск только для чтения"},
    {ENAMETOOLONG, "слишком длинное имя"},
    {ELOOP, "слишком много символических ссылок"},
    {EIO, "ошибка ввода-вывода"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "открыто слишком много файлов"},
    {EBUSY, "файл занят"},
    {ETXTBSY, "файл занят"},
    {EFBIG, "файл слишком велик"},
    {EXDEV, "файл на другом диске"},
};

// A path without a slash is returned whole, and one that ends in a slash gives an empty name.
std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Replaces each occurrence of field. The search goes on behind the inserted value, so a value that
// contains the field itself is not expanded again and the loop ends. The braces are part of field,
// which keeps "{format}" from matching inside "{formats}".
void Fill(std::string& text, std::string_view field, const std::string& value) {
    for (std::size_t at = text.find(field); at != std::string::npos;
         at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

} // namespace

// Checks the number of rows, not their order. It counts on UnsupportedFormat being the last
// enumerator, so a failure added after it needs this line changed too.
static_assert(std::size(Texts) == std::size_t(TFailure::UnsupportedFormat) + 1,
              "every failure has its row");
static_assert(MaxBitmapSide == 65535 && MaxBitmapPixels == 268435456,
              "SizeOverLimit states the limits");

std::span<const TFailureText> FailureTexts() {
    return Texts;
}

// English takes the C library's wording. Russian uses the table above, and an error it does not
// list is told by its number: 22 gives "системная ошибка 22".
std::string SystemErrorText(int error, TLanguage language) {
    if (language == TLanguage::English) return std::strerror(error);
    for (const TSystemReason& reason : SystemReasons)
        if (reason.Error == error) return std::string(reason.Russian);
    return "системная ошибка " + std::to_string(error);
}

std::string JoinChoices(std::span<const std::string> choices, TLanguage language) {
    std::string text;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The separator goes before each choice but the first, and the last one gets the word
        // instead of the comma: A, B, C become "A, B or C", and A, B become "A or B". One choice
        // stands alone, and an empty list gives an empty text.
        if (i > 0)
            text += i + 1 < choices.size()           ? ", "
                    : language == TLanguage::English ? " or "
                                                     : " или ";
        text += choices[i];
    }
    return text;
}

std::string FailureText(TFailure failure, const TFailureArgs& args, TLanguage language) {
    const TFailureText& row = Texts[std::size_t(failure)];
    const bool english = language == TLanguage::English;
    // The text without a file is taken only in Russian, with an empty path and a row that has one;
    // otherwise the row's ordinary Russian text is used. As EFailure::Text calls this anew each
    // time, a path given later through SetPath switches PictureTooLarge from "Картинка слишком
    // велика" to the text that names the file.
    std::string text(english                                                ? row.English
                     : args.Path.empty() && !row.RussianWithoutFile.empty() ? row.RussianWithoutFile
                                                                            : row.Russian);
    // The fields given by the user's files come last, so that a name holding
    // "{detail}" stays a name.
    Fill(text, "{format}", args.Format);
    Fill(text, "{formats}", JoinChoices(args.Formats, language));
    Fill(text, "{detail}", args.Detail);
    Fill(text, "{size}", args.Size);
    Fill(text, "{largest}", args.Largest);
    Fill(text, "{error}", SystemErrorText(args.SystemError, language));
    // For the path /home/a.png, {path} becomes the whole path in double quotes, {name} just a.png,
    // and {fullpath} the whole path without quotes.
    Fill(text, "{path}", "\"" + args.Path + "\"");
    Fill(text, "{name}", FileName(args.Path));
    Fill(text, "{fullpath}", args.Path);
    return text;
}

} // namespace tavrix
