#include "PictureDocument.h"

#include "effects/Convolution.h"
#include "effects/TskBmp.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

namespace tavrix {

namespace {

std::shared_ptr<TSnapshotStore> MakeStore(TSnapshotStoreOptions options,
                                          std::function<void()> onSpillUnavailable) {
    options.OnSpillUnavailable = std::move(onSpillUnavailable);
    return std::make_shared<TSnapshotStore>(std::move(options));
}

} // namespace

TPictureDocument::TPictureDocument(TSnapshotStoreOptions options)
    : store(MakeStore(std::move(options),
                      [this] {
                          if (OnHistoryInMemory) OnHistoryInMemory();
                      })),
      history(store), redoSteps(store) {
    // Nothing yet, which counts as saved.
    identity = std::make_shared<TDocumentIdentity>(TDocumentIdentity{.SavedState = state});
}

void TPictureDocument::Open(TPictureFormat format, const std::string& path,
                            const TFirstLookSink& firstLook) {
    TPictureMetadata kept;
    TBitmap loaded = ReadPictureFile(format, path, &kept, firstLook);
    // Stopped while the file was read: the picture stays the one the user had.
    CheckCancelled();
    auto opened = std::make_shared<TDocumentIdentity>(
        TDocumentIdentity{.FilePath = path, .FileFormat = format, .Metadata = std::move(kept)});
    {
        // The steps of turns and flips lead back from the picture that leaves now.
        // Its own rows are not the opening's progress, and a stop comes too late here.
        const TWorkScope quiet(nullptr);
        history.Settle(picture);
    }
    picture.Swap(loaded);
    identity = std::move(opened);
    redoSteps.Clear();
    NewState();
    MarkSaved();
    identity->OpenedState = state;
    KeepMoves();
    Changed();
}

void TPictureDocument::SetMetadata(TPictureMetadata kept) {
    identity->Metadata = std::move(kept);
    KeepMoves();
}

void TPictureDocument::KeepMoves() {
    // The reader's way back to the file's blocks holds for the picture as read; new
    // metadata without one says the picture came from no JPEG.
    if (identity->Metadata.Moves)
        identity->JpegMoves[state] = std::move(identity->Metadata.Moves);
    else
        identity->JpegMoves.erase(state);
    identity->Metadata.Moves.reset();
}

const TJpegMoves* TPictureDocument::Moves() const {
    const auto found = identity->JpegMoves.find(state);
    return found == identity->JpegMoves.end() ? nullptr : found->second.get();
}

std::optional<TJpegMoves::TPlan> TPictureDocument::LosslessPlan() const {
    const TJpegMoves* moves = Moves();
    if (!moves || !HasPicture()) return std::nullopt;
    return moves->Plan();
}

bool TPictureDocument::MovesBlocks(TPictureFormat format, const TSaveChoices& choices) const {
    const auto plan = LosslessPlan();
    return format == TPictureFormat::Jpeg && plan && choices.Lossless != TLossless::Never &&
           (plan->Exact || choices.Lossless == TLossless::Trim);
}

std::vector<std::uint8_t> TPictureDocument::Encoded(TPictureFormat format,
                                                    const TSaveChoices& choices) const {
    if (MovesBlocks(format, choices)) {
        try {
            return Moves()->Write(choices.Lossless == TLossless::Trim,
                                  choices.KeepMetadata ? &identity->Metadata : nullptr,
                                  choices.StripGps);
        } catch (const EInvalidGraphic&) {
            // A file the transform cannot move (arithmetic coding, say) is encoded
            // anew, as it would be without the choice, unless a trim was asked for.
            if (choices.Lossless == TLossless::Trim) throw;
        }
    }
    return EncodePicture(format, picture, choices, &identity->Metadata);
}

void TPictureDocument::Save(TPictureFormat format, const std::string& path,
                            const TSaveChoices& choices) {
    if (MovesBlocks(format, choices)) {
        ExpectRows(picture.Height());
        try {
            WriteFileAtomically(path, Encoded(format, choices), picture.Height());
        } catch (EFailure& failure) {
            failure.SetPath(path);
            throw;
        }
    } else {
        WritePictureFile(format, picture, path, choices, &identity->Metadata);
    }
    identity->FilePath = path;
    identity->FileFormat = format;
    MarkSaved();
}

void TPictureDocument::Paste(TBitmap pasted) {
    auto pastedIdentity = std::make_shared<TDocumentIdentity>(TDocumentIdentity{.Pasted = true});
    if (HasPicture()) {
        // Not packed as an original even when unchanged: only an undo brings the
        // picture back, in the state it leaves in, where it is its own original.
        ForgetStaleRedo();
        history.Push(picture, state, identity);
    }
    picture.Swap(pasted);
    // What the clipboard gives carries no date, camera or profile.
    identity = std::move(pastedIdentity);
    redoSteps.Clear();
    NewState();
    identity->OpenedState = state;
    Changed();
}

void TPictureDocument::PushUndoSnapshot() {
    KeepOriginal();
    ForgetStaleRedo();
    history.Push(picture, state, identity);
}

void TPictureDocument::KeepOriginal() {
    if (!IsOriginal() || identity->Original) return;
    identity->Original = std::make_shared<const TKeptOriginal>(picture, store->WorksInBackground());
}

bool TPictureDocument::HasOriginal() const {
    return IsOriginal() || (HasPicture() && identity->Original);
}

void TPictureDocument::UnpackOriginal(TBitmap& into) const {
    identity->Original->CopyInto(into);
}

std::shared_ptr<const TBitmap> TPictureDocument::OriginalPicture() const {
    return identity->Original->Picture();
}

bool TPictureDocument::OriginalPacked() const {
    return identity->Original && identity->Original->Packed();
}

void TPictureDocument::PushUndoStep(const TEffectCommand& command) {
    if (!command.Move || !MovesBackExactly(picture)) {
        PushUndoSnapshot();
        return;
    }
    KeepOriginal();
    ForgetStaleRedo();
    history.PushMove(Inverse(*command.Move), state, identity);
}

void TPictureDocument::DiscardSnapshot() {
    history.DropNewest();
}

void TPictureDocument::RestoreState(TBitmap kept, std::uint64_t keptState) {
    picture.Swap(kept);
    state = keptState;
    Changed();
}

void TPictureDocument::UndoLastEffect() {
    if (history.Empty()) return;
    // Steps that followed on from another state would redo into the wrong line.
    ForgetStaleRedo();
    Step(history, &redoSteps);
    redoBase = state;
    Changed();
}

void TPictureDocument::RedoEffect() {
    if (!CanRedo()) return;
    Step(redoSteps, &history);
    redoBase = state;
    Changed();
}

void TPictureDocument::TakeBackLastEffect() {
    if (history.Empty()) return;
    Step(history, nullptr);
    Changed();
}

void TPictureDocument::Step(TUndoHistory& from, TUndoHistory* to) {
    if (const std::optional<TPixelMove> back = from.NewestMove()) {
        StepByMove(from, to, *back);
        return;
    }
    TBitmap other;
    TIdentityPointer otherIdentity = from.NewestIdentity();
    const std::uint64_t restored = *from.PopInto(other);
    // Only the unpacking may be stopped: what follows keeps the two lists whole.
    const TWorkScope unstoppable(nullptr);
    if (to) {
        try {
            to->Push(std::move(picture), state, identity);
        } catch (...) {
            // Out of memory for the step's bookkeeping: the step goes back where it
            // was, and the picture, still here, is left as it was.
            from.Push(std::move(other), restored, std::move(otherIdentity));
            throw;
        }
    }
    picture.Swap(other);
    state = restored;
    // A step pushed without an identity (by a caller outside the document) stays in
    // the document it is in.
    if (otherIdentity) identity = std::move(otherIdentity);
}

void TPictureDocument::StepByMove(TUndoHistory& from, TUndoHistory* to, TPixelMove back) {
    // Only the move may be stopped, and it leaves the picture alone until it is whole.
    TBitmap other = Moved(picture, back);
    const TWorkScope unstoppable(nullptr);
    TIdentityPointer otherIdentity = from.NewestIdentity();
    const std::uint64_t restored = *from.NewestState();
    // The way back from here is the move undone.
    if (to) to->PushMove(Inverse(back), state, identity);
    from.DropNewest();
    picture.Swap(other);
    state = restored;
    if (otherIdentity) identity = std::move(otherIdentity);
}

void TPictureDocument::ForgetStaleRedo() {
    if (state != redoBase) redoSteps.Clear();
}

void TPictureDocument::Changed() {
    if (OnChanged) OnChanged();
}

bool TPictureDocument::RunCommand(const TEffectCommand& command, const TEffectArgs& args) {
    return RunCommand(command, [&args]() -> std::optional<TEffectArgs> { return args; });
}

bool TPictureDocument::RunCommand(const TEffectCommand& command, const ArgsQuestion& askArgs) {
    if (!HasPicture() || command.Route == TEffectRoute::Window) return false;
    // Run here, a dialog's routine reports every error: the dialog's own policy on
    // errors is not the menu route's.
    const bool dropErrors = command.Dialog == nullptr;
    if (dropErrors && command.Route == TEffectRoute::AllOrNothing24Bit) {
        // Everything here, the snapshot included, drops its errors.
        RunWithFailurePolicy(true, [&] {
            PushUndoStep(command);
            RunCancellable(command, askArgs ? askArgs().value_or(TEffectArgs{}) : TEffectArgs{});
        });
        return true;
    }
    PushUndoStep(command);
    const std::optional<TEffectArgs> args = askArgs ? askArgs() : TEffectArgs{};
    if (!args) return true; // the question was cancelled: the snapshot stays, nothing else
    RunWithFailurePolicy(dropErrors && command.Route == TEffectRoute::AllOrNothing,
                         [&] { RunCancellable(command, *args); });
    return true;
}

void TPictureDocument::RunWithFailurePolicy(bool dropErrors, const std::function<void()>& work) {
    try {
        work();
    } catch (const ECancelled&) {
        // A stop leaves nothing behind, so there is no change to tell of.
        throw;
    } catch (...) {
        Changed(); // the picture may hold part of the effect
        if (!dropErrors) throw;
        return;
    }
    Changed();
}

void TPictureDocument::RunCancellable(const TEffectCommand& command, const TEffectArgs& args) {
    try {
        RunRoutine(command, args);
    } catch (const ECancelled&) {
        // A stop asked for by the user is no failure: the command leaves nothing,
        // neither pixels nor its snapshot on the history, nor a new state. The
        // routine has left the picture and its state alone already.
        DiscardSnapshot();
        throw;
    } catch (...) {
        // A reshape fails before it replaces the picture: like a stop, it leaves
        // nothing behind, not even a step that would undo to the same picture.
        if (command.Route == TEffectRoute::Reshape) {
            DiscardSnapshot();
            throw;
        }
        // Failed half-way, the effect has still taken the picture somewhere new.
        ForgetStaleRedo();
        throw;
    }
    // A new effect starts a new line of states: what undo had taken away is gone.
    ForgetStaleRedo();
}

void TPictureDocument::RunRoutine(const TEffectCommand& command, const TEffectArgs& args) {
    const std::uint64_t before = state;
    // Before the work: a routine that fails half-way may still have changed pixels.
    NewState();
    try {
        RunRoute(command, args, before);
    } catch (const ECancelled&) {
        // The picture is as it was before (see RunRoute), and so is its state.
        state = before;
        throw;
    } catch (...) {
        // A failed effect leaves a state of its own, which no JPEG's blocks give.
        if (command.Route == TEffectRoute::Reshape) state = before; // nothing was replaced
        throw;
    }
    FollowMoves(command, args, before);
}

void TPictureDocument::FollowMoves(const TEffectCommand& command, const TEffectArgs& args,
                                   std::uint64_t before) {
    const auto from = identity->JpegMoves.find(before);
    if (from == identity->JpegMoves.end() || !command.JpegStep) return;
    TJpegMoves moved = from->second->Then(*command.JpegStep, args.Crop);
    if (moved.Possible() && moved.Width() == picture.Width() && moved.Height() == picture.Height())
        identity->JpegMoves[state] = std::make_shared<const TJpegMoves>(std::move(moved));
}

void TPictureDocument::RunRoute(const TEffectCommand& command, const TEffectArgs& args,
                                std::uint64_t before) {
    switch (command.Route) {
    case TEffectRoute::WorkingBitmap:
        if (HoldsWorkingRows(picture)) {
            RunInPlace(before, [&] { command.Working(*TskBmp::CreateOver(picture), args); });
        } else {
            // The unique_ptr releases the working bitmap also when the effect throws.
            std::unique_ptr<TskBmp> working = TskBmp::CreateFromBitmap(picture);
            command.Working(*working, args);
            working->DrawTo(picture.Canvas(), 0, 0);
        }
        break;
    case TEffectRoute::Picture:
        try {
            command.Bitmap(picture, args);
        } catch (const ECancelled&) {
            // Unlike a failure, which leaves what the routine had done, a stop by
            // the user leaves nothing.
            BringBack(before);
            throw;
        }
        break;
    case TEffectRoute::AllOrNothing:
        // No copy: on a failure the picture comes back from the newest step.
        RunInPlace(before, [&] { command.Bitmap(picture, args); });
        break;
    case TEffectRoute::AllOrNothing24Bit:
        if (picture.PixelFormat() == pf24bit) {
            // Drawn into a 24-bit bitmap, a 24-bit picture is its own copy.
            RunInPlace(before, [&] { command.Bitmap(picture, args); });
        } else {
            TBitmap copy;
            CopyGraphicTo24Bit(copy, picture);
            command.Bitmap(copy, args);
            picture.Swap(copy);
        }
        break;
    case TEffectRoute::Reshape: {
        TBitmap reshaped =
            command.Move ? Moved(picture, *command.Move) : command.Reshape(picture, args);
        picture.Swap(reshaped);
        break;
    }
    case TEffectRoute::Window:
        break;
    }
}

bool TPictureDocument::HoldsWorkingRows(TBitmap& picture) {
    // A 24-bit picture's rows are laid out as a working bitmap's, and its canvas
    // takes the rows back unchanged unless something clips it.
    return picture.PixelFormat() == pf24bit &&
           picture.Canvas().ClipRect() == Bounds(0, 0, picture.Width(), picture.Height());
}

void TPictureDocument::RunInPlace(std::uint64_t before, const std::function<void()>& routine) {
    try {
        routine();
    } catch (...) {
        // A failed effect of these routes leaves the picture as it was. The menu and
        // the dialogs push the picture before they run a routine, so the newest step
        // holds it; the batch tool keeps no history and drops the picture on a failure.
        BringBack(before);
        throw;
    }
}

void TPictureDocument::BringBack(std::uint64_t before) {
    // Outside the routine's work control: after a stop, the bands that unpack the
    // step would stop too.
    const TWorkScope outside(nullptr);
    if (history.NewestState() == before && !history.NewestMove()) picture = history.Newest();
}

} // namespace tavrix
