#include "PictureDocument.h"

#include "effects/Convolution.h"
#include "effects/TskBmp.h"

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
            RunRoutine(command, askArgs ? askArgs().value_or(TEffectArgs{}) : TEffectArgs{});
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
            RunRoutine(command, *args);
        } catch (...) {
        }
        Changed();
        return true;
    }
    try {
        RunRoutine(command, *args);
    } catch (...) {
        Changed(); // the picture may hold part of the effect
        throw;
    }
    Changed();
    return true;
}

void PictureDocument::RunRoutine(const TEffectCommand& command, const TEffectArgs& args) {
    // Before the work: a routine that fails half-way may still have changed pixels.
    NewState();
    switch (command.Route) {
    case TEffectRoute::WorkingBitmap: {
        // The unique_ptr releases the working bitmap also when the effect throws.
        std::unique_ptr<TskBmp> working = TskBmp::CreateFromBitmap(picture);
        command.Working(*working, args);
        working->DrawTo(picture.Canvas(), 0, 0);
        break;
    }
    case TEffectRoute::Picture:
        command.Bitmap(picture, args);
        break;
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
