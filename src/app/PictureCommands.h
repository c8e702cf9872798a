#pragma once
#include "document/PictureDocument.h"

#include <QRect>
#include <QSize>
#include <string_view>

namespace tavrix {

class TForm1;

// The "Изображение" menu: the commands that change the picture's size or shape (a
// turn, a flip, the resize, the crop), the selection they take, and the crop
// dialog that stays open beside the window.
class TPictureCommands {
public:
    explicit TPictureCommands(TForm1& form);

    // An item of the "Изображение" menu that changes the picture: the crop takes the
    // selection, the resize asks its dialog first. Nothing without a picture.
    void RunPictureCommand(const TEffectCommand& command);
    // Keeps rect of the picture and drops the selection, as "Обрезать по выделению"
    // and the crop dialog's "Обрезать" do; nothing for an empty rect.
    void CropTo(const QRect& rect);
    // Shows the crop dialog beside the window with the selection, or the largest
    // rectangle of the aspect when there is none.
    void OpenCropDialog();
    void SelectAll();
    void SelectNone();

    // What a row of the window's own route runs, found by the row's control name;
    // nothing for a row this window does not know yet.
    using TWindowOperation = void (TPictureCommands::*)();
    static TWindowOperation WindowOperation(std::string_view control);

    // The crop dialog and the view show the same rectangle from now on: numbers typed
    // move it in the view, and a drag in the view changes the numbers.
    void FollowSelection();
    // The crop dialog's numbers belong to a picture of another size: it goes.
    void PictureResized();

private:
    QSize PictureSize() const;
    void PlaceCropDialog();
    // Runs a size-changing command on the worker as one undoable step.
    void Reshape(const TEffectCommand& command, const TEffectArgs& args);

    TForm1& form;
    TPictureDocument& document;
};

} // namespace tavrix
