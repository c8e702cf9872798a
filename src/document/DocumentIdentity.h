#pragma once
#include "KeptOriginal.h"
#include "formats/JpegLossless.h"
#include "formats/Metadata.h"
#include "formats/PictureFiles.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tavrix {

// Which document a picture belongs to: the file it was opened from or saved to and
// what came with it. The undo history spans files, so every step carries the
// identity of its picture: undo and redo across an open or a paste bring back the
// name in the title, the file and format a save starts from, the folder of the next
// and previous pictures, the metadata written back and the unsaved mark, all of the
// picture on screen. Whatever else a picture brings from its file belongs here too.
//
// The steps of one document share one identity, so that a save marks and names the
// whole document: after saving over the file, undo shows the picture as changed
// since, and redo back to what was saved shows it unchanged.
struct TDocumentIdentity {
    // The file last opened or saved and its format; empty for a picture that came
    // from no file (the clipboard's).
    std::string FilePath;
    std::optional<TPictureFormat> FileFormat;
    // The picture came from the clipboard; it keeps that name until saved.
    bool Pasted = false;
    // What the file carried besides its pixels, the colour profile among it; effects
    // keep it, a save writes it back.
    TPictureMetadata Metadata;
    // The state of the picture its file holds; nothing while no file holds one.
    std::optional<std::uint64_t> SavedState;
    // What the comparison shows: the state the picture was opened or pasted in, and
    // that picture kept from its first change on (until then the picture in that
    // state is its own original). No state for a picture given otherwise.
    std::optional<std::uint64_t> OpenedState;
    std::shared_ptr<const TKeptOriginal> Original;
    // For each state of the picture reached from the JPEG it was read from by turns,
    // flips and crops alone, the way back to that file's blocks (which the entries
    // share): a JPEG save can then move them instead of encoding anew. Any other
    // change leads to a state not listed; undo back to a listed one brings it back.
    std::map<std::uint64_t, std::shared_ptr<const TJpegMoves>> JpegMoves;

    // The file's name without its folder; empty without a file.
    std::string FileName() const {
        const std::size_t slash = FilePath.rfind('/');
        return slash == std::string::npos ? FilePath : FilePath.substr(slash + 1);
    }
};

using TIdentityPointer = std::shared_ptr<TDocumentIdentity>;

} // namespace tavrix
