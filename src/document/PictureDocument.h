#pragma once
#include "EffectCommand.h"
#include "UndoHistory.h"
#include "formats/PictureFiles.h"
#include "platform/Bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
    // What the file the picture came from carried besides its pixels; empty for a
    // picture made otherwise. Effects keep it, undo brings back the one that went
    // with the picture it brings back.
    const TPictureMetadata& Metadata() const { return *metadata; }
    void SetMetadata(TPictureMetadata kept);

    // Replaces the picture with a file; on any error, and when the current work
    // control asks to stop, the picture stays as it was. The undo history is left
    // alone, so it spans files; the redo steps go once a picture is read.
    // firstLook, when given, may be called from another thread with a small picture
    // to show until the whole one is read (see ReadPictureFile).
    void Open(TPictureFormat format, const std::string& path, const TFirstLookSink& firstLook = {});
    void Save(TPictureFormat format, const std::string& path, const TSaveChoices& choices = {});
    // The writer's options for these choices, pointing into this document.
    TSaveOptions SaveOptions(const TSaveChoices& choices) const;
    // Replaces the picture with one that came from no file (the clipboard's): the
    // picture it replaces goes onto the undo history, so that an undo brings it
    // back; the file path and format are forgotten and the new picture counts as
    // not saved.
    void Paste(TBitmap pasted);
    // The file the picture was last opened from or saved to, and its format: where
    // the next save starts. Empty for a picture that never came from a file.
    const std::string& FilePath() const { return filePath; }
    std::optional<TPictureFormat> FileFormat() const { return fileFormat; }

    // Every state the picture passes through has an id of its own; undo brings an
    // earlier id back with its pixels. Modified: the picture is not in the state
    // last opened or saved.
    std::uint64_t State() const { return state; }
    bool Modified() const { return state != savedState; }
    void MarkSaved() { savedState = state; }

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
    // Called just before the picture goes into the history (the moment before every
    // change), on the thread that makes the change.
    std::function<void()> BeforeSnapshot;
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
    TUndoHistory::TMetadataPointer metadata;
    std::string filePath;
    std::optional<TPictureFormat> fileFormat;
    std::shared_ptr<TSnapshotStore> store;
    TUndoHistory history;
    TUndoHistory redoSteps;
    std::uint64_t redoBase = 0;
    std::uint64_t state = 0;
    std::uint64_t savedState = 0;
    std::uint64_t lastState = 0;
};

} // namespace tavrix
