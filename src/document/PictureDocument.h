#pragma once
#include "DocumentIdentity.h"
#include "EffectCommand.h"
#include "UndoHistory.h"
#include "formats/PictureFiles.h"
#include "platform/Bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrix {

// The one picture of the editor, its undo history, and the effect routes. No
// widgets: the main window and the batch tool drive the same code.
class TPictureDocument {
public:
    // The undo history's store takes its budget and spill folder from options.
    explicit TPictureDocument(TSnapshotStoreOptions options = {});
    TPictureDocument(const TPictureDocument&) = delete;
    TPictureDocument& operator=(const TPictureDocument&) = delete;

    TBitmap& Picture() { return picture; }
    const TBitmap& Picture() const { return picture; }
    bool HasPicture() const { return !picture.Empty(); }
    // The document the picture belongs to (see TDocumentIdentity): undo and redo
    // bring back the one that went with the picture they bring back.
    const TDocumentIdentity& Identity() const { return *identity; }
    // What the file the picture came from carried besides its pixels; empty for a
    // picture made otherwise. Its way back to a JPEG's blocks (Moves) is taken out
    // and kept for the picture in its present state.
    const TPictureMetadata& Metadata() const { return identity->Metadata; }
    void SetMetadata(TPictureMetadata kept);

    // Replaces the picture with a file; on any error, and when the current work
    // control asks to stop, the picture stays as it was. The undo history is left
    // alone, so it spans files; the redo steps go once a picture is read.
    // firstLook, when given, may be called from another thread with a small picture
    // to show until the whole one is read (see ReadPictureFile).
    void Open(TPictureFormat format, const std::string& path, const TFirstLookSink& firstLook = {});
    void Save(TPictureFormat format, const std::string& path, const TSaveChoices& choices = {});
    // The file Save would write. A JPEG only turned, flipped or cropped since it was
    // read from a JPEG moves that file's blocks when the choices allow it.
    std::vector<std::uint8_t> Encoded(TPictureFormat format, const TSaveChoices& choices) const;
    // Whether, and how exactly, the picture can be written as a JPEG by moving blocks.
    std::optional<TJpegMoves::TPlan> LosslessPlan() const;
    // crop with its left and top on the source JPEG's block grid, when the picture
    // can still be written by moving blocks; crop itself otherwise.
    TRect OnJpegBlockGrid(const TRect& crop) const {
        const TJpegMoves* moves = Moves();
        return moves ? moves->OnBlockGrid(crop) : crop;
    }
    // Replaces the picture with one that came from no file (the clipboard's): the
    // picture it replaces goes onto the undo history, so that an undo brings it
    // back with its document; the new picture is a document of its own, without a
    // file or metadata, and counts as not saved.
    void Paste(TBitmap pasted);
    // The file the picture was last opened from or saved to, and its format: where
    // the next save starts. Empty for a picture that never came from a file.
    const std::string& FilePath() const { return identity->FilePath; }
    std::optional<TPictureFormat> FileFormat() const { return identity->FileFormat; }

    // Every state the picture passes through has an id of its own; undo brings an
    // earlier id back with its pixels. Modified: the picture is not in the state
    // its document was last opened or saved in.
    std::uint64_t State() const { return state; }
    bool Modified() const { return identity->SavedState != state; }
    void MarkSaved() { identity->SavedState = state; }

    // The picture as its document was opened or pasted, for comparing with: there is
    // one once a picture was opened or pasted. While the picture is in that state it
    // is its own original; from its first change on the original is kept packed.
    bool HasOriginal() const;
    bool IsOriginal() const { return HasPicture() && identity->OpenedState == state; }
    // The original unpacked into picture; for a picture that HasOriginal and is not
    // its own.
    void UnpackOriginal(TBitmap& into) const;
    // The same, shared: while the original is not packed yet, the copy itself.
    std::shared_ptr<const TBitmap> OriginalPicture() const;
    // The original is copied at the first change and packed a moment later, off the
    // change's path; this says whether it is packed by now.
    bool OriginalPacked() const;

    const TUndoHistory& History() const { return history; }
    TUndoHistory& History() { return history; }
    void PushUndoSnapshot();
    // Takes the newest snapshot off the history without bringing it back: for a
    // command the user stopped before it had changed the picture.
    void DiscardSnapshot();
    // Puts back a picture kept earlier together with the state it was in; for work
    // the user stopped after it had taken that picture away.
    void RestoreState(TBitmap kept, std::uint64_t keptState);
    // Brings the newest snapshot back into the picture; nothing when there is none.
    // The picture as it was becomes the newest redo step. A snapshot that cannot
    // be brought back throws EStepLost; it is dropped and the picture, its state
    // and the redo steps stay as they were. Stopped by the current work control
    // while the step is unpacked (ECancelled), it leaves everything as it was.
    void UndoLastEffect();
    // The other way: the newest redo step comes back and the picture as it was
    // goes onto the undo history. Nothing when CanRedo is false.
    void RedoEffect();
    // The dialogs' taking back of a preview or of the snapshot they opened with: an
    // undo that leaves no redo step.
    void TakeBackLastEffect();

    // The states that undo took the picture away from, newest last. They share the
    // undo history's store and budget. They follow on from the state the last undo
    // or redo left, and count only while the picture is in that state: a preview
    // taken back, or an effect the user stopped, keeps them; a finished effect or
    // a newly opened picture forgets them.
    const TUndoHistory& RedoSteps() const { return redoSteps; }
    bool CanRedo() const { return !redoSteps.Empty() && state == redoBase; }

    // Runs a menu command the way the menu does, except that a dialog command runs
    // its routine at once with args instead of opening its dialog.
    // askArgs, when given, is called after the snapshot is pushed (the colour choice
    // of a tint); returning nothing stops the command there. Returns false when
    // there is no picture, and for a row the window handles alone. Errors of the
    // working-bitmap, picture, reshape and dialog routes propagate; the all-or-nothing
    // routes drop theirs. A failed reshape, like a stopped routine, leaves no trace.
    // A routine stopped by its work control (ECancelled, which always propagates)
    // leaves the picture, its state and the history as they were before the command.
    using ArgsQuestion = std::function<std::optional<TEffectArgs>()>;
    bool RunCommand(const TEffectCommand& command, const TEffectArgs& args = {});
    bool RunCommand(const TEffectCommand& command, const ArgsQuestion& askArgs);

    // Runs the command's routine on its target, without a snapshot; errors
    // propagate. The dialogs call this for their preview and apply. Where the
    // picture's own rows give the bytes a working bitmap or a copy would, the routine
    // runs on them; a failure there brings the picture back from the newest step when
    // that holds it (the menu and the dialogs push one first). A routine stopped by
    // its work control (ECancelled) leaves the picture and its state as they were,
    // given that newest step.
    void RunRoutine(const TEffectCommand& command, const TEffectArgs& args);

    // Called whenever the picture has changed and the view should repaint.
    std::function<void()> OnChanged;
    // Called once, from any thread, when the history's temporary file cannot be
    // made or written and the history stays in memory. Set it before the first
    // effect.
    std::function<void()> OnHistoryInMemory;

private:
    void Changed();
    // Runs a command's work and tells of the change, also after a failure, which is
    // dropped or passed on; a stop by the user always passes on, untold.
    void RunWithFailurePolicy(bool dropErrors, const std::function<void()>& work);
    // RunRoutine after this command's snapshot was pushed; a cancelled routine
    // takes the snapshot off again.
    void RunCancellable(const TEffectCommand& command, const TEffectArgs& args);
    void RunRoute(const TEffectCommand& command, const TEffectArgs& args, std::uint64_t before);
    static bool HoldsWorkingRows(TBitmap& picture);
    void RunInPlace(std::uint64_t before, const std::function<void()>& routine);
    // The picture from the newest step, when that step holds the state before.
    void BringBack(std::uint64_t before);
    void NewState() { state = ++lastState; }
    // After a command took the picture from state before to this one: the way back
    // to the source JPEG's blocks follows a turn, a flip or a crop; after anything
    // else the new state has none.
    void FollowMoves(const TEffectCommand& command, const TEffectArgs& args, std::uint64_t before);
    // The way back to the source JPEG's blocks from the picture in its present state.
    const TJpegMoves* Moves() const;
    // Takes the reader's way back to the file's blocks out of the metadata, as the
    // present state's (none when the metadata has none).
    void KeepMoves();
    bool MovesBlocks(TPictureFormat format, const TSaveChoices& choices) const;
    // Keeps the picture as its document's original when it is about to leave the
    // state it was opened or pasted in for the first time.
    void KeepOriginal();
    // Moves the picture one step: the newest step of from, which must have one,
    // comes back, the picture as it was goes onto to. Neither copies pixels. The
    // callers tell of the change once their own bookkeeping is done.
    void Step(TUndoHistory& from, TUndoHistory* to);
    void StepByMove(TUndoHistory& from, TUndoHistory* to, TPixelMove back);
    // A turn or a flip keeps the move back instead of the picture, where that gives
    // the picture back byte for byte; any other command keeps a snapshot.
    void PushUndoStep(const TEffectCommand& command);
    // Lets the redo steps go once the picture has left the state they follow on.
    void ForgetStaleRedo();
    TBitmap picture;
    TIdentityPointer identity;
    std::shared_ptr<TSnapshotStore> store;
    TUndoHistory history;
    TUndoHistory redoSteps;
    std::uint64_t redoBase = 0;
    std::uint64_t state = 0;
    std::uint64_t lastState = 0;
};

} // namespace tavrix
