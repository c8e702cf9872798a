#include "PictureDocument.h"

#include "effects/Convolution.h"
#include "effects/TskBmp.h"
#include "platform/Errors.h"

namespace tavrix {

namespace {

std::shared_ptr<SnapshotStore> MakeStore(TSnapshotStoreOptions options,
                                         std::function<void()> onSpillUnavailable) {
    options.OnSpillUnavailable = std::move(onSpillUnavailable);
    return std::make_shared<SnapshotStore>(std::move(options));
}

} // namespace

PictureDocument::PictureDocument(TSnapshotStoreOptions options)
    : history(MakeStore(std::move(options), [this] {
          if (OnHistoryInMemory) OnHistoryInMemory();
      })) {}

void PictureDocument::Open(TPictureFormat format, const std::string& path) {
    LoadPictureFile(format, path, picture);
    NewState();
    MarkSaved();
    Changed();
}

void PictureDocument::Save(TPictureFormat format, const std::string& path) {
    WritePictureFile(format, picture, path);
    MarkSaved();
}

void PictureDocument::PushUndoSnapshot() {
    history.Push(picture, state);
}

void PictureDocument::DiscardSnapshot() {
    TBitmap unused;
    history.PopInto(unused);
}

void PictureDocument::RestoreState(TBitmap kept, std::uint64_t keptState) {
    picture.Swap(kept);
    state = keptState;
    Changed();
}

void PictureDocument::UndoLastEffect() {
    if (const std::optional<std::uint64_t> restored = history.PopInto(picture)) {
        state = *restored;
        Changed();
    }
}

void PictureDocument::Changed() {
    if (OnChanged) OnChanged();
}

bool PictureDocument::RunCommand(const TEffectCommand& command, const TEffectArgs& args) {
    return RunCommand(command, [&args]() -> std::optional<TEffectArgs> { return args; });
}

bool PictureDocument::RunCommand(const TEffectCommand& command, const ArgsQuestion& askArgs) {
    if (!HasPicture()) return false;
    // Run here, a dialog's routine reports every error: the dialog's own policy on
    // errors is not the menu route's.
    const bool dropErrors = command.Dialog == nullptr;
    if (dropErrors && command.Route == TEffectRoute::Convolution) {
        // Everything here, the snapshot included, drops its errors.
        try {
            PushUndoSnapshot();
            RunCancellable(command, askArgs ? askArgs().value_or(TEffectArgs{}) : TEffectArgs{});
        } catch (const ECancelled&) {
            throw;
        } catch (...) {
        }
        Changed();
        return true;
    }
    PushUndoSnapshot();
    std::optional<TEffectArgs> args = askArgs ? askArgs() : TEffectArgs{};
    if (!args) return true; // the question was cancelled: the snapshot stays, nothing else
    if (dropErrors && command.Route == TEffectRoute::Copy) {
        try {
            RunCancellable(command, *args);
        } catch (const ECancelled&) {
            throw;
        } catch (...) {
        }
        Changed();
        return true;
    }
    try {
        RunCancellable(command, *args);
    } catch (const ECancelled&) {
        throw;
    } catch (...) {
        Changed(); // the picture may hold part of the effect
        throw;
    }
    Changed();
    return true;
}

void PictureDocument::RunCancellable(const TEffectCommand& command, const TEffectArgs& args) {
    try {
        RunRoutine(command, args);
    } catch (const ECancelled&) {
        // A stop asked for by the user is no failure: the command leaves nothing,
        // neither pixels nor its snapshot on the history, nor a new state. The
        // routine has left the picture and its state alone already.
        DiscardSnapshot();
        throw;
    }
}

void PictureDocument::RunRoutine(const TEffectCommand& command, const TEffectArgs& args) {
    // Before the work: a routine that fails half-way may still have changed pixels.
    const std::uint64_t before = state;
    NewState();
    try {
        RunRoute(command, args);
    } catch (const ECancelled&) {
        state = before;
        throw;
    }
}

void PictureDocument::RunRoute(const TEffectCommand& command, const TEffectArgs& args) {
    switch (command.Route) {
    case TEffectRoute::WorkingBitmap: {
        // The unique_ptr releases the working bitmap also when the effect throws.
        std::unique_ptr<TskBmp> working = TskBmp::CreateFromBitmap(picture);
        command.Working(*working, args);
        working->DrawTo(picture.Canvas(), 0, 0);
        break;
    }
    case TEffectRoute::Picture: {
        // On a copy, so that a stop half-way leaves the picture whole; a failure
        // still leaves what the routine had done, as if it had worked in place.
        TBitmap work(picture);
        try {
            command.Bitmap(work, args);
        } catch (const ECancelled&) {
            throw;
        } catch (...) {
            picture.Swap(work);
            throw;
        }
        picture.Swap(work);
        break;
    }
    case TEffectRoute::Copy: {
        TBitmap copy(picture);
        command.Bitmap(copy, args);
        picture.Swap(copy);
        break;
    }
    case TEffectRoute::Convolution: {
        TBitmap copy;
        CopyGraphicTo24Bit(copy, picture);
        command.Bitmap(copy, args);
        picture.Swap(copy);
        break;
    }
    }
}

} // namespace tavrix
